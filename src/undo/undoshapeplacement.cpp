/*
 * Copies a shape's transform and bounds, plus the transform of a text's backup outline if it has
 * one, and writes them back on request.
 */
#include "undo/undoshapeplacement.h"

#include "document/textshape.h"

namespace {

PathShape* BackupOutline(Shape* shape)
{
    if (shape->GetType() != ShapeType::Text)
        return nullptr;
    return static_cast<TextShape*>(shape)->backupOutline.get();
}

} // namespace

UndoShapePlacement UndoShapePlacement::Save(Shape* shape)
{
    UndoShapePlacement p;
    p.transform = shape->transform;
    p.bounds = shape->bounds;
    if (PathShape* backup = BackupOutline(shape))
        p.backupTransform = backup->transform;
    return p;
}

void UndoShapePlacement::Restore(Shape* shape) const
{
    // The fields are written directly, not through SetTransform, so the geometry marks have to
    // follow by hand.
    shape->transform = transform;
    shape->bounds = bounds;
    if (PathShape* backup = BackupOutline(shape)) {
        backup->transform = backupTransform;
        backup->MarkGeometryDirty();
    }
    shape->MarkGeometryDirty();
}
