/*
 * Removes one prim and renumbers what is left so that a simple loop or chain keeps its prims and
 * vertices in step. The constructor picks the method once: for canonical paths Redo and Undo apply
 * opposite rotations and shifts, while other paths are compacted and restored from full copies.
 */
#include "undo/undodeleteprim.h"

#include "foundation/laserevent.h"
#include "undo/undopathedit.h"

namespace {

// Prim i runs from vertex i to vertex i + 1 (a loop: modulo the count).
bool IsCanonical(const PathShape& path, bool loop)
{
    const int m = path.prims.Size();
    const int n = path.verts.Size();
    if (m == 0 || n == 0)
        return false;
    for (int i = 0; i < m; ++i) {
        const PathPrim& p = path.prims[i];
        const int end = loop ? (i + 1) % n : i + 1;
        if (p.p0 != i || p.p1 != end)
            return false;
    }
    return true;
}

int CountUses(const PathShape& path, int vertex, int skipPrim)
{
    int uses = 0;
    for (int i = 0; i < path.prims.Size(); ++i)
        if (i != skipPrim)
            uses += int(path.prims[i].p0 == vertex) + int(path.prims[i].p1 == vertex);
    return uses;
}

} // namespace

UndoDeletePrim::UndoDeletePrim(PathShape* edited, int index, int startVertex)
    : path(edited)
    , prim(index)
    , callerStartVertex(startVertex)
{
    // The index -1 turns Redo and Undo into no-ops.
    if (prim < 0 || prim >= path->prims.Size()) {
        prim = -1;
        return;
    }
    savedPrim = path->prims[prim];
    wasClosed = path->IsClosed();
    if (wasClosed && IsCanonical(*path, true)) {
        fast = true;
        // Deleting prim 1 (vertex 1 to 2) of a four-vertex loop gives -2, so that old vertex 2
        // becomes vertex 0.
        vertexRotation = -savedPrim.p1;
    } else if (!wasClosed && IsCanonical(*path, false)) {
        fast = true;
        // An end vertex that no other prim uses would be left stray. In a chain of three prims,
        // deleting prim 0 frees vertex 0, deleting prim 2 frees vertex 3, and deleting prim 1
        // frees neither.
        if (CountUses(*path, savedPrim.p0, prim) > 0)
            looseVertex = CountUses(*path, savedPrim.p1, prim) > 0 ? -1 : savedPrim.p1;
        else
            looseVertex = savedPrim.p0;
    } else {
        savedPrims = path->prims;
        savedVertices = path->verts;
    }
    Redo();
}

UndoDeletePrim::~UndoDeletePrim() = default;

QString UndoDeletePrim::GetName() const
{
    return QStringLiteral("Delete Line");
}

void UndoDeletePrim::SendEvents()
{
    if (looseVertex >= 0)
        SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoDeletePrim::Redo()
{
    if (prim < 0)
        return;
    path->prims.Edit().remove(prim);
    const int count = path->prims.Size();
    primRotation = 0;
    // The prims after the gap come first. With 3 prims left and prim 1 deleted, the list turns by
    // 1 here and by 2 in Undo, a full turn.
    if (prim != 0 && prim != count) {
        path->RotatePrims(prim);
        primRotation = count - prim;
    }
    if (looseVertex >= 0) {
        savedLoose = path->verts[looseVertex];
        path->verts.Edit().remove(looseVertex);
        UndoPathEdit::ShiftPrimIndices(path, looseVertex + 1, -1);
        path->MarkGeometryDirty();
    }
    if (fast)
        UndoPathEdit::RotateVertices(path, vertexRotation);
    else
        path->Compact();
    // The old index may now name another vertex.
    path->startVertex = -1;
    UndoPathEdit::MarkChanged(path);
    SendEvents();
}

void UndoDeletePrim::Undo()
{
    if (prim < 0)
        return;
    if (fast) {
        if (looseVertex >= 0) {
            UndoPathEdit::ShiftPrimIndices(path, looseVertex, +1);
            path->verts.Edit().insert(looseVertex, savedLoose);
            path->MarkGeometryDirty();
        }
        path->RotatePrims(primRotation);
        UndoPathEdit::RotateVertices(path, -vertexRotation);
        // The saved prim has its original vertex numbers, so it goes in after the renumbering.
        path->prims.Edit().insert(prim, savedPrim);
    } else {
        path->prims = savedPrims;
        path->verts = savedVertices;
    }
    path->startVertex = callerStartVertex;
    UndoPathEdit::MarkChanged(path);
    SendEvents();
}
