/*
 * Reads, cuts and ties the link between a shape and the one it uses, keeping the pointers and
 * flags on both sides in step with the document's link map. Unlink clears the pointers, so a
 * caller that means to tie the link again must hold on to both shapes itself.
 */
#include "undo/undoshapelinks.h"

#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/textshape.h"

namespace UndoShapeLinks {

Shape* UsedShapeOf(const Shape* user)
{
    if (!user || !user->usesOther)
        return nullptr;
    if (user->GetType() == ShapeType::Text)
        return static_cast<const TextShape*>(user)->followPath;
    if (user->GetType() == ShapeType::Bitmap)
        return static_cast<const BitmapShape*>(user)->cropShape;
    // Other types give null even when their uses bit is set.
    return nullptr;
}

Shape* UserOf(const Shape* used)
{
    return used && used->usedByOther ? used->usedBy : nullptr;
}

// The shape must not be null; Unlink and Link test it before they call.
void MarkChanged(Shape* shape)
{
    shape->SetCacheBits(Shape::ContentChangeBits);
    shape->MarkChanged();
    shape->NotifyParents();
}

void Unlink(Document* document, Shape* user, Shape* used)
{
    if (!user || !used)
        return;
    if (user->GetType() == ShapeType::Text)
        static_cast<TextShape*>(user)->followPath = nullptr;
    else if (user->GetType() == ShapeType::Bitmap)
        static_cast<BitmapShape*>(user)->ClearCropShape();
    // The flags go with the pointers, because UsedShapeOf and UserOf test the flag before they
    // read a pointer.
    user->usesOther = 0;
    used->usedBy = nullptr;
    used->usedByOther = 0;
    if (document)
        document->RemoveShapeLink(used);
    MarkChanged(user);
}

void Link(Document* document, Shape* user, Shape* used)
{
    if (!user || !used)
        return;
    const bool bitmap = user->GetType() == ShapeType::Bitmap;
    if (user->GetType() == ShapeType::Text)
        static_cast<TextShape*>(user)->followPath = used;
    else if (bitmap) {
        auto* image = static_cast<BitmapShape*>(user);
        image->cropShape = used;
        // The picture is cut by the crop outline: every stage after the tone
        // step has to run again.
        image->cropStale = true;
        image->enhanceStale = true;
        image->displayStale = true;
    }
    user->usesOther = 1;
    used->usedBy = user;
    used->usedByOther = 1;
    if (document)
        document->LinkShapes(user, used);
    // A bitmap gets the geometry mark on top of the changed mark; a text gets only the latter.
    if (bitmap)
        user->MarkGeometryDirty();
    MarkChanged(user);
}

} // namespace UndoShapeLinks
