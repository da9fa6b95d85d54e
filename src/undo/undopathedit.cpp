/*
 * Keeps prim indices in step with a path's vertex list when it is rotated or renumbered, and marks
 * shapes and bounds as changed.
 */
#include "undo/undopathedit.h"

#include "document/pathshape.h"
#include "undo/undoshapelinks.h"

namespace UndoPathEdit {

void MarkChanged(Shape* shape)
{
    UndoShapeLinks::MarkChanged(shape);
}

void RebuildBounds(PathShape* path)
{
    // The stale bits go in first, so that GetBounds has to compute afresh.
    path->SetCacheBits(Shape::BoundsStale | Shape::PathBoundsStale);
    path->GetBounds();
}

void RotateVertices(PathShape* path, int amount)
{
    const int count = path->verts.Size();
    if (count == 0 || amount % count == 0)
        return;
    // In C++ the inner remainder can be negative, hence the added count: with count 4 and amount
    // -1, index 0 gives -1 and then 3.
    auto to = [count, amount](int i) { return ((i + amount) % count + count) % count; };
    const QVector<PathVertex> old = path->verts.Items();
    QVector<PathVertex> moved;
    moved.reserve(count);
    // New index j holds the vertex that moves there, old index j - amount.
    for (int j = 0; j < count; ++j)
        moved.append(old[((j - amount) % count + count) % count]);
    path->verts.Edit() = moved;
    for (PathPrim& p : path->prims.Edit()) {
        p.p0 = to(p.p0);
        p.p1 = to(p.p1);
    }
}

void ShiftPrimIndices(PathShape* path, int from, int delta)
{
    for (PathPrim& p : path->prims.Edit()) {
        // Each end is tested by itself: from 3 with delta 1 turns prim 2-3 into 2-4.
        if (p.p0 >= from)
            p.p0 += delta;
        if (p.p1 >= from)
            p.p1 += delta;
    }
}

} // namespace UndoPathEdit
