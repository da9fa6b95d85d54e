/*
 * Links a crop shape to a bitmap and unlinks it again through UndoCropLink, sending the same two
 * events either way. The constructor performs the first crop itself.
 */
#include "undo/undoapplycroptoimage.h"

#include <QCoreApplication>

#include "document/bitmapshape.h"
#include "foundation/laserevent.h"
#include "undo/undocroplink.h"

UndoApplyCropToImage::UndoApplyCropToImage(BitmapShape* target, Shape* cropShape) : bitmap(target), crop(cropShape)
{
    // Must be read before Redo attaches the crop, because Detach hands this transform back to the
    // bitmap.
    if (bitmap)
        savedTransform = bitmap->transform;
    Redo();
}

UndoApplyCropToImage::~UndoApplyCropToImage() = default;

QString UndoApplyCropToImage::GetName() const
{
    return QCoreApplication::translate("UndoApplyCropToImage", "Apply Crop to Image", "undo name for 'Apply Crop to Image'");
}

void UndoApplyCropToImage::Attach()
{
    UndoCropLink::Attach(bitmap, crop);
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoApplyCropToImage::Detach()
{
    UndoCropLink::Detach(bitmap, crop, savedTransform);
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoApplyCropToImage::Redo()
{
    Attach();
}

void UndoApplyCropToImage::Undo()
{
    Detach();
}
