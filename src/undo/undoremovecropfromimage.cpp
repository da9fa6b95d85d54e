/*
 * Detaches a crop shape from its bitmap through UndoCropLink and attaches it again on undo,
 * sending the same two events either way. The constructor performs the first detach itself through
 * Redo.
 */
#include "undo/undoremovecropfromimage.h"

#include <QCoreApplication>

#include "document/bitmapshape.h"
#include "foundation/laserevent.h"
#include "undo/undocroplink.h"

UndoRemoveCropFromImage::UndoRemoveCropFromImage(BitmapShape* target, Shape* cropShape) : bitmap(target), crop(cropShape)
{
    // Read while the crop is still attached; Detach passes this same transform on at every redo.
    if (bitmap)
        savedTransform = bitmap->transform;
    Redo();
}

UndoRemoveCropFromImage::~UndoRemoveCropFromImage() = default;

QString UndoRemoveCropFromImage::GetName() const
{
    return QCoreApplication::translate("UndoRemoveCropFromImage", "Remove Crop from Image", "undo name for 'Remove Crop from Image'");
}

void UndoRemoveCropFromImage::Attach()
{
    UndoCropLink::Attach(bitmap, crop);
    // Sent after the link has changed, so that receivers meet the new state.
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoRemoveCropFromImage::Detach()
{
    UndoCropLink::Detach(bitmap, crop, savedTransform);
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoRemoveCropFromImage::Redo()
{
    Detach();
}

void UndoRemoveCropFromImage::Undo()
{
    Attach();
}
