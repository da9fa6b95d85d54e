// Prolonging an open end of a path to the nearest outline (the node edit
// tool's E key): a straight end segment is lengthened, a curved end gets a
// new straight segment on a copy of the path that replaces it.
#include "canvas/nodeedittool.h"

#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/laserevent.h"
#include "geometry/pathtrimmer.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undoeditverts.h"

#include <QDebug>

namespace {

// Measured in the path's own units, because the ray end is scaled before it is mapped to the page:
// on a path drawn at twice its size the ray covers 20000 page units.
constexpr float RayLength = 10000.0f;
// Crossings this near the start of the ray (about 0.1 mm) are the end itself.
constexpr double NearestRayParameter = 1e-5;
constexpr float DegenerateSegment = 0.001f;

}  // namespace

// Casts a ray from the end vertex away from its segment, takes the nearest crossing with a visible
// shape, and moves the vertex there or adds a line on a clone. Each null return comes before the
// first push, so an empty record list tells the caller that nothing changed.
PathShape* NodeEditTool::ExtendPathEnd(PathShape* path, int vertex, std::vector<std::unique_ptr<UndoNode>>& records)
{
    AppState* app = AppState::Current();
    Document* doc = app ? app->document.get() : nullptr;
    if (!path || !doc || vertex < 0 || vertex >= path->verts.Size() || path->prims.IsEmpty())
        return nullptr;
    int endPrim = -1;
    if (!path->FindOpenEndPrim(vertex, endPrim) || endPrim < 0 || endPrim >= path->prims.Size()) {
        qDebug() << "Invalid vert!";
        return nullptr;
    }
    const PathPrim prim = path->prims[endPrim];
    const PathVertex& v = path->verts[vertex];
    const Point2 at = v.Pos();
    Point2 from;
    const bool curve = prim.IsBezier();
    if (prim.p0 != vertex && prim.p1 != vertex) {
        qDebug() << "vert != p0 || p1";
        return nullptr;
    }
    // A curve leaves its end along the handle there, c0 if the segment starts at the vertex and c1
    // if it ends there; a line leaves along itself, away from its other vertex.
    if (curve)
        from = prim.p0 == vertex ? v.C0() : v.C1();
    else
        from = path->verts[prim.p0 == vertex ? prim.p1 : prim.p0].Pos();
    const Point2 direction = at - from;
    const float length = direction.Length();
    // A handle lying on its vertex gives no direction, and the length is a divisor below. The
    // negated test also turns away a NaN length.
    if (!(length > 1e-6f))
        return nullptr;
    const Matrix2x3 m = path->GetWorldMatrix();
    const Point2 rayStart = m.Map(at);
    const Point2 rayEnd = m.Map(at + direction * (RayLength / length));

    // The ray as a path of one line, placed in page coordinates.
    PathShape ray;
    ray.AddVertex(PathVertex::Line(rayStart));
    ray.AddVertex(PathVertex::Line(rayEnd));
    ray.AddPrim(PathPrim::LineType, 0, 1);
    PathTrimmer trimmer;
    trimmer.tolerance = 0.05f;
    TrimHitMap hits;
    // The path itself is not skipped, so another of its segments can stop the ray.
    for (Shape* s = doc->GetFirstShape(); s; s = s->Next())
        if (!s->IsLayerHidden() && SegmentIntersectsRect(rayStart, rayEnd, s->GetBounds()))
            trimmer.FindPrimIntersections(s, s, &ray, &ray, 0, hits);
    SendLaserEvent(LaserEventId::Redraw);
    if (hits.empty())
        return nullptr;
    // Starts beyond the ray's range of 0 to 1, so a value still above 1 after the loop means no
    // usable crossing. Of hits at 0.000001, 0.02 and 0.3 the first is too near and 0.02 wins.
    double best = 2.0;
    Point2 hit;
    for (const TrimHit& h : hits[0]) {
        if (h.t > NearestRayParameter && h.t < best) {
            best = h.t;
            hit = h.point;
        }
    }
    if (best > 1.0) {
        qDebug() << "t should always be > 0 !";
        return nullptr;
    }
    // The crossing is in page coordinates, while vertices are stored in the path's own.
    const Point2 local = m.Inverted().Map(hit);

    if (!curve) {
        // Vertex numbers stay as they are, so the caller can go on using them on this path.
        PathVertex moved = v;
        moved.SetPos(local);
        records.push_back(std::make_unique<UndoEditVerts>(QVector<UndoEditVerts::Entry>{{moved, vertex, path}}));
        return path;
    }

    // Moving the end of a curve would bend it, so the curve is kept and a line is added to a copy.
    std::unique_ptr<Shape> cloneShape = path->Clone();
    auto* clone = static_cast<PathShape*>(cloneShape.get());
    QVector<PathVertex> verts = clone->verts.Items();
    QVector<PathPrim> prims = clone->prims.Items();
    const PathVertex added = PathVertex::Line(local);
    if (vertex == 0 && prim.p0 == vertex) {
        verts.insert(0, added);
        for (PathPrim& p : prims) {
            ++p.p0;
            ++p.p1;
        }
        prims.insert(0, PathPrim{PathPrim::LineType, 0, 1});
        if (clone->startVertex >= 0)
            ++clone->startVertex;
    } else if (prim.p1 == vertex) {
        // Appending leaves the existing vertex numbers valid, so nothing is renumbered.
        verts.append(added);
        prims.append(PathPrim{PathPrim::LineType, vertex, verts.size() - 1});
    } else {
        // The start of a later sub-path: the new vertex right after it, the
        // new segment leading into the old start.
        const int at2 = vertex + 1;
        verts.insert(at2, added);
        // With vertex 4 the new one becomes 5: numbers from 5 up move by one, 4 stays, and the
        // added line runs 5-4 just before the old end segment.
        for (PathPrim& p : prims) {
            if (p.p0 >= at2)
                ++p.p0;
            if (p.p1 >= at2)
                ++p.p1;
        }
        if (clone->startVertex >= at2)
            ++clone->startVertex;
        prims.insert(endPrim, PathPrim{PathPrim::LineType, at2, vertex});
    }
    clone->verts.Edit() = verts;
    clone->prims.Edit() = prims;
    clone->Compact();
    clone->RemoveDegenerateSegments(DegenerateSegment);
    clone->MarkGeometryDirty();

    QVector<Shape*> selection;
    for (Shape* s = doc->GetFirstShape(); s; s = s->Next())
        if (s->selected && s != path)
            selection << s;
    // The clone takes the old path's part in the selection, at the end of the list. The raw
    // pointer stays usable after the move below, which only hands over ownership.
    selection << clone;
    records.push_back(std::make_unique<UndoAddNewShapes>(std::move(cloneShape), nullptr));
    records.push_back(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{path}, false));
    records.push_back(std::make_unique<UndoChangeSelection>(selection));
    return clone;
}
