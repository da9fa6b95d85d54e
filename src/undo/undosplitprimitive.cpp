/*
 * Splits one prim of a path in two at a new vertex and joins it again. The constructor saves the
 * prim, its end vertices and the start vertex index, and Redo computes from these copies, so
 * repeating it gives the same split. With an index out of range, both directions do nothing.
 */
#include "undo/undosplitprimitive.h"

#include "foundation/laserevent.h"
#include "undo/undopathedit.h"

namespace {

Point2 Lerp(const Point2& a, const Point2& b, double t)
{
    return Point2(float(a.x + (b.x - a.x) * t), float(a.y + (b.y - a.y) * t));
}

} // namespace

UndoSplitPrimitive::UndoSplitPrimitive(PathShape* edited, int index, double at)
    : path(edited)
    , prim(index)
    , t(at)
{
    valid = prim >= 0 && prim < path->prims.Size();
    if (!valid)
        return;
    savedPrim = path->prims[prim];
    savedStart = path->verts[savedPrim.p0];
    savedEnd = path->verts[savedPrim.p1];
    savedStartVertex = path->startVertex;
    Redo();
}

UndoSplitPrimitive::~UndoSplitPrimitive() = default;

QString UndoSplitPrimitive::GetName() const
{
    return QStringLiteral("Insert shape vertex");
}

void UndoSplitPrimitive::Redo()
{
    if (!valid)
        return;
    const int s = savedPrim.p0;
    const int e = savedPrim.p1;
    PathVertex split;
    if (savedPrim.IsBezier()) {
        // In one dimension, points 0, 2, 4, 8 at t = 0.5 give q = 1, 3, 6, then r = 2, 4.5 and the
        // split at 3.25. The first half gets the handles q0 and r0, the second r1 and q2.
        const Point2 p0 = savedStart.Pos(), p1 = savedStart.C0(), p2 = savedEnd.C1(), p3 = savedEnd.Pos();
        const Point2 q0 = Lerp(p0, p1, t), q1 = Lerp(p1, p2, t), q2 = Lerp(p2, p3, t);
        const Point2 r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t);
        split.SetPos(Lerp(r0, r1, t));
        split.SetC0(r1);
        split.SetC1(r0);
        split.sm = 1;
        // Must precede InsertVertex, as s and e are indices from before the insertion.
        path->verts.Edit(s).SetC0(q0);
        path->verts.Edit(e).SetC1(q2);
    } else {
        split = savedStart;
        split.SetPos(Lerp(savedStart.Pos(), savedEnd.Pos(), t));
    }
    newVertex = e;
    // Takes e's place; the start vertex index follows the vertex it names.
    path->InsertVertex(newVertex, split);
    QVector<PathPrim>& prims = path->prims.Edit();
    // The prim's end is already shifted by the insertion and is read before being overwritten. A
    // closing prim 3 to 0 has become 4 to 1; it ends as 4 to 0, followed by 0 to 1.
    const PathPrim tail{savedPrim.type, newVertex, prims[prim].p1};
    prims[prim].p1 = newVertex;
    prims.insert(prim + 1, tail);
    path->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoSplitPrimitive::Undo()
{
    if (!valid)
        return;
    path->prims.Edit().remove(prim + 1);
    path->prims.Edit(prim) = savedPrim;
    // savedPrim already names the old indices; shift only the other prims.
    QVector<PathPrim>& prims = path->prims.Edit();
    for (int i = 0; i < prims.size(); ++i) {
        if (i == prim)
            continue;
        if (prims[i].p0 > newVertex)
            --prims[i].p0;
        if (prims[i].p1 > newVertex)
            --prims[i].p1;
    }
    // The saved vertices are written only after this removal, since savedPrim's indices fit the
    // list without the new vertex.
    path->verts.Edit().remove(newVertex);
    path->verts.Edit(savedPrim.p0) = savedStart;
    path->verts.Edit(savedPrim.p1) = savedEnd;
    path->startVertex = savedStartVertex;
    path->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::ShapesModified);
}
