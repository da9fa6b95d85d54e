/*
 * Splits a path at one vertex by giving it a second copy there. A canonical loop is rotated so
 * that the vertex comes first and last, and Undo rotates it back from the current lists. Any other
 * path is restored from copies saved before the first Redo. An index outside the vertex list makes
 * the record inert.
 */
#include "undo/undobreakpath.h"

#include <QHash>

#include "foundation/laserevent.h"
#include "undo/undopathedit.h"

namespace {

// True when there are as many vertices as prims, prim i runs from i to i + 1 and the last returns
// to 0, as in 0-1, 1-2, 2-0. Undo can rebuild the numbering from this rule alone, so no copies are
// saved for it.
bool IsCanonicalLoop(const PathShape& path)
{
    const int m = path.prims.Size();
    if (m == 0 || path.verts.Size() != m)
        return false;
    for (int i = 0; i < m; ++i)
        if (path.prims[i].p0 != i || path.prims[i].p1 != (i + 1) % m)
            return false;
    return true;
}

} // namespace

UndoBreakPath::UndoBreakPath(PathShape* broken, int at)
    : path(broken)
    , vertex(at)
{
    valid = vertex >= 0 && vertex < path->verts.Size();
    if (!valid)
        return;
    savedStartVertex = path->startVertex;
    canonicalLoop = IsCanonicalLoop(*path);
    if (!canonicalLoop) {
        savedVertices = path->verts;
        savedPrims = path->prims;
    }
    Redo();
}

UndoBreakPath::~UndoBreakPath() = default;

QString UndoBreakPath::GetName() const
{
    return QStringLiteral("Break path");
}

void UndoBreakPath::Redo()
{
    if (!valid)
        return;
    const int n = path->verts.Size();
    const int m = path->prims.Size();
    QHash<int, int> renumbered;  // old vertex index to new, for the start vertex
    if (canonicalLoop) {
        const QVector<PathVertex> oldVerts = path->verts.Items();
        const QVector<PathPrim> oldPrims = path->prims.Items();
        QVector<PathVertex> verts;
        for (int i = 0; i < n; ++i) {
            // With four vertices broken at 1 the order becomes 1, 2, 3, 0 and then 1 again, joined
            // by prims 0-1 to 3-4. Old vertex 0 is renumbered to 3.
            verts.append(oldVerts[(i + vertex) % n]);
            renumbered.insert((i + vertex) % n, i);
        }
        verts.append(verts.first());
        QVector<PathPrim> prims;
        for (int i = 0; i < m; ++i)
            prims.append({oldPrims[(i + vertex) % m].type, i, i + 1});
        path->verts.Edit() = verts;
        path->prims.Edit() = prims;
    } else {
        QVector<PathVertex> verts = path->verts.Items();
        QVector<PathPrim> prims = path->prims.Items();
        // Only the first prim ending at the vertex moves to the copy. If none ends there, nothing
        // is split, but the renumbering below still runs.
        for (PathPrim& p : prims) {
            if (p.p1 == vertex) {
                verts.append(verts[vertex]);
                p.p1 = verts.size() - 1;
                break;
            }
        }
        QVector<PathVertex> used;
        // Gives an old index its new number on first use and rewrites it in place. The chain 0-1,
        // 1-2 broken at 1 becomes 0-3, 1-2 and then 0-1, 2-3. Vertices no prim uses are dropped.
        auto use = [&](qint32& index) {
            auto it = renumbered.constFind(index);
            if (it == renumbered.cend()) {
                it = renumbered.insert(index, used.size());
                used.append(verts[index]);
            }
            index = it.value();
        };
        for (PathPrim& p : prims) {
            use(p.p0);
            use(p.p1);
        }
        path->verts.Edit() = used;
        path->prims.Edit() = prims;
    }
    // A start vertex that was unset or dropped becomes -1.
    path->startVertex = renumbered.value(path->startVertex, -1);
    UndoPathEdit::MarkChanged(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoBreakPath::Undo()
{
    if (!valid)
        return;
    if (canonicalLoop) {
        // Leaves out the closing copy, so the modulo below runs over the original count: with four
        // vertices broken at 1, entry 3 returns to index 0.
        const int n = path->verts.Size() - 1;
        const int m = path->prims.Size();
        const QVector<PathVertex> broken = path->verts.Items();
        const QVector<PathPrim> brokenPrims = path->prims.Items();
        QVector<PathVertex> verts(n);
        for (int c = 0; c < n; ++c)
            verts[(c + vertex) % n] = broken[c];
        QVector<PathPrim> prims(m);
        for (int j = 0; j < m; ++j)
            prims[(j + vertex) % m] = {brokenPrims[j].type, (j + vertex) % m, (j + vertex + 1) % m};
        path->verts.Edit() = verts;
        path->prims.Edit() = prims;
    } else {
        path->verts = savedVertices;
        path->prims = savedPrims;
    }
    path->startVertex = savedStartVertex;
    UndoPathEdit::MarkChanged(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}
