/*
 * Ties and unties a bitmap and its crop shape by changing both ends together: first the pointers
 * and bits, then the document's link, then the change marks and the processed image.
 */
#include "undo/undocroplink.h"

#include "document/bitmapshape.h"
#include "document/document.h"
#include "undo/undocontext.h"
#include "undo/undoshapemarks.h"

namespace UndoCropLink {

void Attach(BitmapShape* bitmap, Shape* crop)
{
    if (!bitmap || !crop)
        return;
    bitmap->cropShape = crop;
    bitmap->usesOther = 1;
    crop->usedBy = bitmap;
    crop->usedByOther = 1;
    if (Document* doc = UndoContext::CurrentDocument())
        doc->LinkShapes(bitmap, crop);
    crop->MarkGeometryDirty();
    UndoShapeMarks::MarkChanged(bitmap);
    bitmap->ResetProcessedImage();
}

void Detach(BitmapShape* bitmap, Shape* crop, const Matrix2x3& transform)
{
    if (!bitmap)
        return;
    bitmap->ClearCropShape();
    // A null crop skips only the shape's side; the bitmap is still detached and gets its
    // transform.
    if (crop) {
        crop->usedByOther = 0;
        crop->usedBy = nullptr;
    }
    if (Document* doc = UndoContext::CurrentDocument())
        doc->RemoveShapeLink(bitmap);
    bitmap->SetTransform(transform);
    if (crop)
        crop->MarkGeometryDirty();
    UndoShapeMarks::MarkChanged(bitmap);
    bitmap->ResetProcessedImage();
}

} // namespace UndoCropLink
