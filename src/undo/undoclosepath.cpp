/*
 * Closes the gaps in a path by adding line prims, or by merging one end vertex into another. Scan
 * runs once, in the constructor, and changes the path while it records the joins; a merge is only
 * noted there and made by ApplyMerge. Redo replays the recorded joins and merge without scanning
 * again, and Undo reverses them in the opposite order.
 */
#include "undo/undoclosepath.h"

#include <cmath>

#include "foundation/laserevent.h"
#include "undo/undopathedit.h"

UndoClosePath::UndoClosePath(PathShape* closed, float maxGap)
    : path(closed)
    , distance(maxGap)
{
    savedStartVertex = path->startVertex;
    Scan();
    // The scan put the joins in already; only a merge is left to make.
    if (merged)
        ApplyMerge();
    UndoPathEdit::MarkChanged(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}

UndoClosePath::~UndoClosePath() = default;

QString UndoClosePath::GetName() const
{
    return QStringLiteral("Close path");
}

double UndoClosePath::WorldDistance(int a, int b) const
{
    const Matrix2x3 world = path->GetWorldMatrix();
    const Point2 pa = world.Map(path->verts[a].Pos());
    const Point2 pb = world.Map(path->verts[b].Pos());
    return std::hypot(double(pa.x) - double(pb.x), double(pa.y) - double(pb.y));
}

void UndoClosePath::Scan()
{
    int count = path->prims.Size();
    if (count < 2)
        return;
    int chainStart = path->prims[0].p0;
    // The bound follows count as joins are added, and j % count pairs the last prim with the
    // first. With 3 prims, j = 3 compares prim 2 with prim 0.
    for (int j = 1; j - 1 < count; ++j) {
        const PathPrim p = path->prims[j - 1];
        const PathPrim q = path->prims[j % count];
        if (p.p1 == q.p0)
            continue;
        // This piece already ends on its own start, so the next prim begins a new piece.
        if (p.p1 == chainStart) {
            chainStart = q.p0;
            continue;
        }
        const double gap = WorldDistance(p.p1, q.p0);
        const double back = WorldDistance(p.p1, chainStart);
        if (gap < MergeDistance || back < MergeDistance) {
            merged = true;
            changedPrim = j - 1;
            mergedIndex = p.p1;
            targetIndex = gap < MergeDistance ? q.p0 : chainStart;
            oldPrim = p;
            newPrim = p;
            newPrim.p1 = targetIndex;
            mergedVertex = path->verts[mergedIndex];
            targetVertex = path->verts[targetIndex];
            return;
        }
        int to = -1;
        if (gap <= double(distance))
            to = q.p0;
        else if (back <= double(distance))
            to = chainStart;
        if (to < 0)
            continue;
        // The line goes between the two prims just compared. The next round starts from it and
        // finds its end either on the next start or on the piece's start, so no second join is
        // made there.
        const Join join{{PathPrim::LineType, p.p1, to}, j};
        path->prims.Edit().insert(j, join.prim);
        joins.append(join);
        ++count;
        UndoPathEdit::MarkChanged(path);
    }
}

void UndoClosePath::ApplyMerge()
{
    QVector<PathPrim>& prims = path->prims.Edit();
    prims[changedPrim] = newPrim;
    // The curve into the merged end keeps its shape.
    path->verts.Edit(targetIndex).SetC1(mergedVertex.C1());
    // Must follow the writes above, which use the numbering from before the removal. With vertex 4
    // merged into 7, the prim is first given 7 and the shift makes that 6.
    UndoPathEdit::ShiftPrimIndices(path, mergedIndex + 1, -1);
    path->verts.Edit().remove(mergedIndex);
    if (path->startVertex == mergedIndex)
        path->startVertex = -1;
    else if (path->startVertex > mergedIndex)
        --path->startVertex;
}

void UndoClosePath::Redo()
{
    // Ascending order is needed, as each index was recorded with the earlier joins in place;
    // changedPrim counts them too, so the merge comes last.
    for (const Join& join : joins)
        path->prims.Edit().insert(join.index, join.prim);
    if (merged)
        ApplyMerge();
    UndoPathEdit::MarkChanged(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoClosePath::Undo()
{
    if (merged) {
        // Makes room for the vertex before it returns. The old prim and target vertex are written
        // after that, because they hold the original numbering.
        UndoPathEdit::ShiftPrimIndices(path, mergedIndex, +1);
        path->verts.Edit().insert(mergedIndex, mergedVertex);
        path->prims.Edit(changedPrim) = oldPrim;
        path->verts.Edit(targetIndex) = targetVertex;
    }
    // Backwards, so that each remaining index still fits the list.
    for (int i = joins.size() - 1; i >= 0; --i)
        path->prims.Edit().remove(joins[i].index);
    path->startVertex = savedStartVertex;
    UndoPathEdit::MarkChanged(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}
