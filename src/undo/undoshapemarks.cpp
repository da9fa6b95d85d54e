/*
 * Marks an edited shape and tells its parents; a resize sets the geometry mark first, and null is
 * ignored.
 */
#include "undo/undoshapemarks.h"

#include "document/shape.h"

namespace UndoShapeMarks {

void MarkChanged(Shape* shape)
{
    if (!shape)
        return;
    shape->SetCacheBits(Shape::ContentChangeBits);
    shape->MarkChanged();
    shape->NotifyParents();
}

void MarkResized(Shape* shape)
{
    if (!shape)
        return;
    shape->MarkGeometryDirty();
    MarkChanged(shape);
}

} // namespace UndoShapeMarks
