/*
 * Renders a bitmap through its crop shape, puts the result in the bitmap and deletes the crop
 * shape, keeping what is needed to reverse this. Redo saves the old picture, transform and size
 * only after rendering succeeds, then sets applied; Undo does nothing without that flag. Each redo
 * renders again and builds a fresh deletion record, which Undo runs backwards and drops.
 */
#include "undo/undoflattenimagecrop.h"

#include <QCoreApplication>
#include <QDebug>

#include "document/bitmapmaskrenderer.h"
#include "document/bitmapshape.h"
#include "foundation/laserevent.h"
#include "undo/undocroplink.h"
#include "undo/undodeleteshapes.h"

namespace {

Point2 Centre(Shape* s)
{
    const Rect2 b = s->GetBounds();
    return Point2(b.x + b.w / 2.0f, b.y + b.h / 2.0f);
}

} // namespace

UndoFlattenImageCrop::UndoFlattenImageCrop(BitmapShape* target)
    : bitmap(target), crop(target && target->usesOther ? target->cropShape : nullptr)
{
    Redo();
}

UndoFlattenImageCrop::~UndoFlattenImageCrop() = default;

QString UndoFlattenImageCrop::GetName() const
{
    return QCoreApplication::translate("UndoFlattenImageCrop", "Flatten Image Mask",
                                       "undo name for 'Flatten Image Mask'");
}

void UndoFlattenImageCrop::Redo()
{
    if (!bitmap || !crop)
        return;
    // Both centres must be read before the picture and the link change. Centres at (30, 20) for
    // the crop and (25, 20) for the bitmap give a shift of (5, 0).
    const Point2 offset = Centre(crop) - Centre(bitmap);
    QImage rendered;
    if (!BitmapMaskRenderer(bitmap->sourceImage, crop, bitmap, 254.0f).Render(rendered, true)) {
        qDebug().noquote() << QStringLiteral("Flatten Image Mask: the crop shape covers no part of the image");
        return;
    }
    savedImage = bitmap->sourceImage;
    savedTransform = bitmap->transform;
    savedSize[0] = bitmap->halfWidth;
    savedSize[1] = bitmap->halfHeight;
    savedSize[2] = bitmap->imageWidthMM;
    savedSize[3] = bitmap->imageHeightMM;

    // The link goes before the crop shape it points to is deleted.
    bitmap->ClearCropShape();
    bitmap->ReplaceImage(rendered, 1.0f, 1.0f, true, false, false, false);
    Matrix2x3 m = bitmap->transform;
    m.Translate(offset);
    bitmap->SetTransform(m);
    deleteCrop = std::make_unique<UndoDeleteShapes>(crop);
    bitmap->MarkChanged();
    bitmap->ResetProcessedImage();
    bitmap->fileData.clear();
    bitmap->fileDataKept = false;
    applied = true;
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoFlattenImageCrop::Undo()
{
    if (!applied)
        return;
    // The crop shape has to be back in the document before the link to it is made again below.
    deleteCrop->Undo();
    deleteCrop.reset();
    bitmap->ReplaceImage(savedImage, 1.0f, 1.0f, true, false, false, false);
    // The picture sizes the bitmap from its own pixels; the size it had goes
    // back as it was.
    bitmap->halfWidth = savedSize[0];
    bitmap->halfHeight = savedSize[1];
    bitmap->imageWidthMM = savedSize[2];
    bitmap->imageHeightMM = savedSize[3];
    bitmap->SetTransform(savedTransform);
    UndoCropLink::Attach(bitmap, crop);
    // The bytes of the source file stay dropped: the picture no longer comes
    // from it unchanged.
    applied = false;
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}
