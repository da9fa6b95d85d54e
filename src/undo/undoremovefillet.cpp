/*
 * Extends two prims to the point where their lines cross, joins them there and removes the prims
 * between. The constructor does this once and keeps whole copies of the vertices, prims and start
 * vertex from before and after. Undo and Redo only put those copies back through Set, so the
 * crossing is never computed again. When the indices are equal or out of range, or no crossing is
 * found, both copies are alike.
 */
#include "undo/undoremovefillet.h"

#include "foundation/intersections.h"
#include "foundation/laserevent.h"
#include "foundation/vec2d.h"

namespace {

Vec2d World(const Matrix2x3& m, const PathVertex& v)
{
    // In double precision, as the crossing is.
    return Vec2d(double(m.m11) * v.x + double(m.m21) * v.y + m.dx, double(m.m12) * v.x + double(m.m22) * v.y + m.dy);
}

} // namespace

UndoRemoveFillet::UndoRemoveFillet(PathShape* edited, int a, int b)
    : path(edited)
{
    oldVertices = path->verts;
    oldPrims = path->prims;
    oldStart = path->startVertex;
    const int count = path->prims.Size();
    if (a >= 0 && a < count && b >= 0 && b < count && a != b) {
        const Matrix2x3 world = path->GetWorldMatrix();
        // Held by value, so the vertex indices stay usable while the lists are edited below.
        const PathPrim pa = path->prims[a];
        const PathPrim pb = path->prims[b];
        Vec2d crossing;
        if (IntersectLinesD(World(world, path->verts[pa.p0]), World(world, path->verts[pa.p1]),
                            World(world, path->verts[pb.p0]), World(world, path->verts[pb.p1]), crossing)) {
            // The crossing is in world coordinates but vertices are stored in the path's own,
            // hence the inverse.
            const Point2 local = world.Inverted().Map(Point2(float(crossing.x), float(crossing.y)));
            path->verts.Edit().replace(pa.p1, PathVertex::Line(local));
            path->prims.Edit(b).p0 = pa.p1;
            // The prims strictly between a and b, forward from a + 1 and
            // wrapping past the last; removed from the highest index down.
            QVector<int> between;
            // With 4 prims, a = 3 and b = 1 collect only 0, while a = 0 and b = 3 collect 1 and 2.
            for (int i = (a + 1) % count; i != b; i = (i + 1) % count)
                between.append(i);
            // Wrapping collects out of order: with 6 prims, a = 4 and b = 1 give 5, 0. Removing 0
            // first would shift prim 5 to index 4.
            std::sort(between.begin(), between.end());
            for (int i = between.size() - 1; i >= 0; --i)
                path->prims.Edit().remove(between[i]);
            path->Compact();
        }
    }
    newVertices = path->verts;
    newPrims = path->prims;
    newStart = path->startVertex;
    path->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::ShapesModified);
}

UndoRemoveFillet::~UndoRemoveFillet() = default;

QString UndoRemoveFillet::GetName() const
{
    return QStringLiteral("Remove Radiused Corner");
}

void UndoRemoveFillet::Set(const PooledList<PathVertex>& verts, const PooledList<PathPrim>& prims, qint32 start)
{
    path->verts = verts;
    path->prims = prims;
    path->startVertex = start;
    path->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoRemoveFillet::Redo()
{
    Set(newVertices, newPrims, newStart);
}

void UndoRemoveFillet::Undo()
{
    Set(oldVertices, oldPrims, oldStart);
}
