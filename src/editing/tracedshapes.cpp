/*
 * Turns outlines given in image pixels into one group lying over the bitmap they came from. The
 * placement is worked out first, then the document is changed inside a single undo group.
 */
#include "editing/tracedshapes.h"

#include <QCoreApplication>
#include <memory>

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"

GroupShape* AddTracedShapes(BitmapShape& bitmap, const QList<Shape*>& traced, CutSetting* layer, bool deleteBitmap,
                            UndoList& undo)
{
    // Returns before the undo group opens, so an empty trace leaves no step.
    if (traced.isEmpty())
        return nullptr;
    // Must be the same choice of image the trace used, as its pixel size sets the scale.
    const QImage& image = bitmap.sourceImage.isNull() ? bitmap.processedImage : bitmap.sourceImage;
    const float iw = float(std::max(image.width(), 1));
    const float ih = float(std::max(image.height(), 1));
    auto group = std::make_unique<GroupShape>();
    for (Shape* shape : traced) {
        shape->layer = layer;
        group->AddChild(std::unique_ptr<Shape>(shape), false);
    }
    // Image pixels onto the bitmap's rectangle, centred, then the bitmap's place.
    Matrix2x3 m = Matrix2x3::FromTranslation(Point2(-iw * 0.5f, -ih * 0.5f));
    // For a 200 by 100 image with half sizes 50 and 25, pixel (0, 0) moves to (-100, -50) and
    // scales by 0.5 to (-50, -25), the rectangle's corner.
    m.ScaleXY(bitmap.halfWidth * 2.0f / iw, bitmap.halfHeight * 2.0f / ih);
    group->SetTransform(m.Multiply(bitmap.transform));
    // Kept because the unique_ptr is moved away below.
    GroupShape* added = group.get();
    undo.BeginGroup();
    undo.SetGroupName(QCoreApplication::translate("MainWindow", "Trace Bitmap"));
    if (deleteBitmap)
        undo.Push(std::make_unique<UndoDeleteShapes>(&bitmap));
    undo.Push(std::make_unique<UndoImportShape>(std::unique_ptr<Shape>(std::move(group)),
                                                QCoreApplication::translate("MainWindow", "Trace Bitmap"), nullptr));
    undo.Push(std::make_unique<UndoChangeSelection>(static_cast<Shape*>(added)));
    undo.EndGroup();
    return added;
}
