/*
 * Replaces selected shapes by one picture of them. The selection is widened by the arrays its
 * shapes belong to, rendered, encoded as PNG in memory and loaded into a new BitmapShape, which is
 * then moved over the rendered area. The undo list is touched only once that bitmap exists, so a
 * failure on the way records nothing.
 */
#include "editing/shapestobitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/shaperasterizer.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

// An array follows the first of its selected sources: selecting A and B, both owned by array R,
// gives A, R, B. Null entries are skipped.
QList<Shape*> CollectShapesForBitmap(const QVector<Shape*>& selection)
{
    QList<Shape*> list;
    for (Shape* shape : selection) {
        // An array selected after one of its own sources is already listed;
        // a second copy would cancel the first under the odd-even fill.
        if (!shape || list.contains(shape))
            continue;
        list.append(shape);
        ArrayShape* array = shape->arrayOwner;
        if (array && !list.contains(array))
            list.append(array);
    }
    return list;
}

std::unique_ptr<BitmapShape> CreateBitmapFromShapes(ShapeRasterizer& rasterizer, const QList<Shape*>& shapes,
                                                    const LayerEntry* layer)
{
    const QImage image = rasterizer.RenderBitmap(shapes);
    if (image.isNull())
        return nullptr;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            qDebug() << "Convert to Bitmap: the picture could not be encoded";
            return nullptr;
        }
    }
    auto bitmap = std::make_unique<BitmapShape>();
    bitmap->layer = GetCutSetting(layer ? layer->index : 0, true);
    bitmap->SetKeepOwnImage(true, false);
    QString error;
    if (!bitmap->LoadFromData(png, true, &error)) {
        qDebug() << "Convert to Bitmap: the picture could not be loaded:" << error;
        return nullptr;
    }
    // Only the offset between the two minimum corners is applied. A bitmap loaded at (0, 0) for
    // shapes starting at (30, 40) moves by (30, 40).
    const Rect2 placed = bitmap->GetBounds();
    bitmap->Translate(rasterizer.documentBounds.Min() - placed.Min());
    return bitmap;
}

bool ReplaceShapesByBitmap(ShapeRasterizer& rasterizer, const QVector<Shape*>& selection, const LayerEntry* layer,
                           Document* document, UndoList& undo)
{
    const QList<Shape*> shapes = CollectShapesForBitmap(selection);
    std::unique_ptr<BitmapShape> bitmap = CreateBitmapFromShapes(rasterizer, shapes, layer);
    if (!bitmap) {
        qDebug() << "Error generating bitmap, see log.";
        return false;
    }
    // Has to come before the push below, which moves the bitmap away and leaves this pointer null.
    if (document)
        bitmap->PoolImage();
    undo.BeginGroup();
    undo.SetGroupName(QCoreApplication::translate("MainWindow", "Convert shapes to bitmap"));
    undo.Push(std::make_unique<UndoAddNewShapes>(std::move(bitmap), nullptr));
    // Takes the selection, not the rendered list, so an array added only for rendering is not
    // handed over for deletion.
    undo.Push(std::make_unique<UndoDeleteShapes>(selection, false));
    undo.EndGroup();
    return true;
}
