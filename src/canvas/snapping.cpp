// Snapping of points to the grid, to key points and crossings of shapes, and
// the segment and node searches of the editing tools.
#include "canvas/snapping.h"

#include "canvas/canvasstate.h"
#include "canvas/editwindow.h"
#include "canvas/uitool.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/snapcandidate.h"
#include "foundation/appstate.h"
#include "foundation/bezier.h"
#include "foundation/curvemath.h"
#include "foundation/intersections.h"
#include "foundation/selectionservice.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"

#include <QVector>

#include <cmath>
#include <vector>

namespace {

// Returned by the searches when nothing is near enough; the same value as the default distance of
// SnapResult.
constexpr float NotFound = 1.0e26f;

Document* SnapDocument()
{
    AppState* s = AppState::Current();
    return s ? s->document.get() : nullptr;
}

// Page length of one pixel at the current scale; multiplying a pixel radius by it gives a radius
// that can be compared with page distances.
float SnapPx() { return EditWindow::WorldPerPixel(); }

float Distance(const Point2& a, const Point2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// One segment of an outline in world coordinates.
struct WorldSegment {
    Shape* shape = nullptr;
    int prim = -1;
    bool curve = false;
    Point2 p0, c1, c2, p3;
};

// Checks the prim and both vertex indices before reading, and leaves out untouched when it returns
// false. The control points are filled in for straight segments too, but are used only when curve
// is set.
bool GetWorldSegment(Shape* shape, int prim, WorldSegment& out)
{
    PathShape* path = shape ? shape->GetPath() : nullptr;
    if (!path || prim < 0 || prim >= path->prims.Size())
        return false;
    const PathPrim& pr = path->prims[prim];
    if (pr.p0 < 0 || pr.p1 < 0 || pr.p0 >= path->verts.Size() || pr.p1 >= path->verts.Size())
        return false;
    const Matrix2x3 w = shape->GetWorldMatrix();
    const PathVertex& a = path->verts[pr.p0];
    const PathVertex& b = path->verts[pr.p1];
    out.shape = shape;
    out.prim = prim;
    out.curve = pr.IsBezier();
    out.p0 = w.Map(a.Pos());
    out.p3 = w.Map(b.Pos());
    out.c1 = w.Map(a.C0());
    out.c2 = w.Map(b.C1());
    return true;
}

// Distance from p to the segment, with the parameter of the nearest point;
// a line counts only when the foot of the perpendicular lies within it, a
// curve only when its control box comes within q of p. False when neither.
bool SegmentDistance(const WorldSegment& s, const Point2& p, float q, float& d, float& t)
{
    // A point beyond either end of a line is refused even when it lies close to the end point. d
    // and t have been written by then, so callers must look at the return value first.
    if (!s.curve) {
        d = ProjectPointToLine(p, s.p0, s.p3, t);
        return t >= 0.0f && t <= 1.0f;
    }
    // A Bezier curve stays within the hull of its four points, so a p outside this box grown by q
    // cannot be within q of the curve, and the costlier search is skipped. Passing the box test
    // does not mean d is below q; callers compare that themselves.
    Rect2 box = Rect2::FromPoints(s.p0, s.p3);
    box.IncludePoint(s.c1);
    box.IncludePoint(s.c2);
    if (!box.ContainsPointWithMargin(p, q))
        return false;
    d = DistanceToBezier(p, s.p0, s.c1, s.c2, s.p3, t);
    return true;
}

// Crossings of two world segments; the one nearest p, false when none.
bool NearestCrossing(const WorldSegment& a, const WorldSegment& b, const Point2& p, Point2& out)
{
    QVector<Point2> points;
    QVector<float> params;
    // The mixed cases pass the straight segment first and the curve second, whichever of a and b
    // it is. Several crossings may come back, and the loop below keeps the one nearest p.
    if (!a.curve && !b.curve) {
        Point2 x;
        if (IntersectSegments(a.p0, a.p3, b.p0, b.p3, x))
            points << x;
    } else if (!a.curve) {
        IntersectSegmentBezier(a.p0, a.p3, Bezier(b.p0, b.c1, b.c2, b.p3), points, params);
    } else if (!b.curve) {
        IntersectSegmentBezier(b.p0, b.p3, Bezier(a.p0, a.c1, a.c2, a.p3), points, params);
    } else {
        IntersectBeziers(Bezier(a.p0, a.c1, a.c2, a.p3), Bezier(b.p0, b.c1, b.c2, b.p3), 1e-4f, points, params);
    }
    float best = NotFound;
    for (const Point2& x : points) {
        const float d = Distance(x, p);
        if (d < best) {
            best = d;
            out = x;
        }
    }
    return best < NotFound;
}

bool Skippable(Shape* s, bool excludeSelected, bool skipLocked)
{
    return s->IsLayerHidden() || (excludeSelected && s->selected) || (skipLocked && s->locked);
}

// Groups are entered but not passed to visit, and an empty group adds nothing. Hidden or locked
// shapes are not filtered here; that is left to visit.
template <typename F>
void ForEachLeafDepthFirst(Shape* first, F visit)
{
    for (Shape* s = first; s; s = s->Next()) {
        if (s->GetType() == ShapeType::Group) {
            ForEachLeafDepthFirst(static_cast<GroupShape*>(s)->FirstChild(), visit);
            continue;
        }
        visit(s);
    }
}

}  // namespace

// Works in three stages: grid, key points, crossings. The first two compete through the score g,
// while a crossing within its own radius replaces whatever they found. When nothing is near
// enough, point and result keep the values they came with, so result should arrive freshly
// initialised.
void SnapPoint(Point2& point, bool objectSnap, bool gridSnap, Shape* edited, int c, int d, SnapResult* result,
               qint32 flags, bool excludeSelected)
{
    Document* doc = SnapDocument();
    Preferences* prefs = CanvasPreferences();
    if (!doc || !prefs || (!objectSnap && !gridSnap))
        return;
    const bool alt = InputModifiers::Alt() && !(flags & SnapFlags::AltDoesNotWiden);
    const float px = SnapPx();
    Point2 best = point;
    float g = 1.0e30f;

    // Grid: a penalty lets an object point at the same distance win.
    const float gs = prefs->GridSnap;
    if (gridSnap && !(flags & SnapFlags::NoGrid) && gs != 0.0f) {
        // Rounds to the nearest multiple on each axis: with a grid of 5, x = 12.4 gives 2.48, then
        // 2, then 10.
        const Point2 grid(static_cast<float>(std::round(double(point.x) / gs) * gs),
                          static_cast<float>(std::round(double(point.y) / gs) * gs));
        const float dist = Distance(grid, point);
        if (dist < 12.0f * px) {
            best = grid;
            // The score is the distance plus 4 pixels, or 16 with Alt. A grid point 3 pixels away
            // scores 7 and so loses to a vertex 6 pixels away. This score, not the plain distance,
            // goes into result.
            g = dist + (alt ? 16.0f : 4.0f) * px;
            if (result) {
                result->shape = nullptr;
                result->index = -1;
                result->point = grid;
                result->kind = SnapKinds::Grid;
                result->subIndex = -1;
                result->distance = g;
            }
        }
    }

    // Key points of the shapes.
    std::vector<SnapCandidate> segmentCandidates;
    if (objectSnap && prefs->ObjSnap != 0.0f) {
        const float r = prefs->ObjSnap * px * (alt ? 3.0f : 1.0f);
        // A shape that uses the edited one is left out whole.
        Shape* owner = edited && edited->usedByOther ? edited->usedBy : nullptr;
        std::vector<SnapCandidate> candidates;
        for (Shape* s = doc->GetFirstShape(); s; s = s->Next()) {
            if (s == owner || Skippable(s, excludeSelected, flags & SnapFlags::SkipLocked))
                continue;
            candidates.clear();
            s->FindNearestPoint(point, r, candidates, flags);
            for (const SnapCandidate& k : candidates) {
                // The test is on k.shape, the shape the candidate belongs to, which need not be
                // the s being walked; result keeps both.
                if (edited && k.shape == edited) {
                    if (c == -1 && d == -1)
                        continue;
                    // The vertex and segment being edited are dropped, while the shape's other
                    // points still attract. The handles at vertex c are dropped only when the
                    // matching flag asks for it.
                    if ((k.kind == SnapKinds::Vertex && k.index == c) ||
                        (k.kind == SnapKinds::OnSegment && k.index == d) ||
                        (k.kind == SnapKinds::ControlStart && k.index == c &&
                         (flags & SnapFlags::SkipEditedStartHandle)) ||
                        (k.kind == SnapKinds::ControlEnd && k.index == c && (flags & SnapFlags::SkipEditedEndHandle)))
                        continue;
                }
                float v = Distance(k.position, point);
                // Two pixels of handicap let a real key point win over the outline running through
                // it: on the outline at 3 pixels scores 5, so a vertex at 4 wins.
                if (k.kind == SnapKinds::OnSegment)
                    v += 2.0f * px;
                // Kept whether or not the candidate wins on score, because the crossing stage
                // needs every nearby segment, not just the best one.
                if (k.shape && (k.kind == SnapKinds::Vertex || k.kind == SnapKinds::OnSegment ||
                                k.kind == SnapKinds::Midpoint))
                    segmentCandidates.push_back(k);
                if (v < g) {
                    best = k.position;
                    g = v;
                    if (result)
                        *result = SnapResult{s, k.index, k.position, k.kind, k.index, k.shape, v};
                }
            }
        }
    }

    // Crossings of the segments near the point; too many candidates means
    // a crowded spot where a crossing would only be a guess.
    const int n = int(segmentCandidates.size());
    // A crossing needs two segments, and the upper limit also bounds the pair loop below: 29
    // candidates make at most 406 pairs.
    if (n >= 2 && n <= 29) {
        // The crossing radius starts at 8 pixels, or 24 with Alt, and is not compared with g. A
        // crossing 7 pixels away therefore replaces a vertex 1 pixel away.
        float m = 8.0f * px * (alt ? 3.0f : 1.0f);
        std::vector<WorldSegment> segments;
        for (const SnapCandidate& k : segmentCandidates) {
            int prim = -1;
            if (k.index < 0) {
                SegmentHit hit;
                // A copy, because the search shrinks its radius argument and m must stay whole for
                // the other candidates.
                float q = m;
                if (FindNearestSegmentOfShape(point, k.shape, hit, q))
                    prim = hit.prim;
            } else if (k.kind == SnapKinds::Vertex) {
                // For a vertex the index names a vertex, not a prim, so the nearest segment that
                // meets there is looked up. For points on a segment and midpoints the index is
                // used as the prim directly.
                if (!FindSegmentAtVertex(k.shape, k.index, point, m, prim))
                    prim = -1;
            } else {
                prim = k.index;
            }
            WorldSegment seg;
            if (prim >= 0 && GetWorldSegment(k.shape, prim, seg))
                segments.push_back(seg);
        }
        for (size_t i = 0; i < segments.size(); ++i) {
            for (size_t j = i + 1; j < segments.size(); ++j) {
                // One segment can be listed twice, for example through its vertex and through a
                // point on it, and must not be crossed with itself.
                if (segments[i].shape == segments[j].shape && segments[i].prim == segments[j].prim)
                    continue;
                Point2 x;
                if (!NearestCrossing(segments[i], segments[j], point, x))
                    continue;
                const float dist = Distance(x, point);
                if (dist < m) {
                    best = x;
                    m = dist;
                    if (result)
                        *result = SnapResult{segments[i].shape, int(i), x, SnapKinds::Intersection, int(i),
                                             segments[i].shape, dist};
                }
            }
        }
    }

    // Written only now, since every distance above has to be measured from the unsnapped position.
    point = best;
}

void SnapPointByPreferences(Point2& point, Shape* edited, int c, int d, SnapResult* result, qint32 flags,
                            bool excludeSelected)
{
    Preferences* prefs = CanvasPreferences();
    if (!prefs)
        return;
    SnapPoint(point, prefs->IsObjSnapEnabled(), prefs->IsGridSnapEnabled(), edited, c, d, result, flags,
              excludeSelected);
}

// The two axes are searched independently, so x may line up with one shape and y with another; the
// result then names the shape that gave the last improvement. Without an alignment result is left
// as it was.
void FindPointAlignment(bool excludeSelected, const Point2& p, SnapResult& result)
{
    Document* doc = SnapDocument();
    Preferences* prefs = CanvasPreferences();
    if (!doc || !prefs || prefs->ObjSnap == 0.0f || !prefs->IsObjSnapEnabled())
        return;
    const float f = prefs->ObjSnap * SnapPx() * 1.5f;
    float bestX = f, bestY = f;
    float alignedX = 0.0f, alignedY = 0.0f;
    int codeX = 0, codeY = 0;
    Shape* last = nullptr;
    for (Shape* s = doc->GetFirstShape(); s; s = s->Next()) {
        if ((excludeSelected && s->selected) || s->IsLayerHidden())
            continue;
        const Rect2 b = s->GetBounds();
        // The x codes use the low two bits and the y codes the next two, so they combine with a
        // plain or: right edge 3 and vertical centre 8 give 0xAB with the 0xA0 marker. Centres
        // come first and the comparison is strict, so bounds of zero width report the centre.
        const struct {
            float v;
            int code;
        } xs[] = {{b.x + b.w / 2, 2}, {b.x, 1}, {b.x + b.w, 3}}, ys[] = {{b.y + b.h / 2, 8}, {b.y, 4}, {b.y + b.h, 12}};
        for (const auto& k : xs) {
            const float dist = std::fabs(k.v - p.x);
            if (dist < bestX) {
                bestX = dist;
                alignedX = k.v;
                codeX = k.code;
                last = s;
            }
        }
        for (const auto& k : ys) {
            const float dist = std::fabs(k.v - p.y);
            if (dist < bestY) {
                bestY = dist;
                alignedY = k.v;
                codeY = k.code;
                last = s;
            }
        }
    }
    if (!codeX && !codeY)
        return;
    result.shape = last;
    result.path = last;
    result.kind = codeX && codeY ? SnapKinds::GuideBoth : (codeY ? SnapKinds::GuideY : SnapKinds::GuideX);
    // An axis without an alignment keeps the coordinate of p.
    result.point = Point2(codeX ? alignedX : p.x, codeY ? alignedY : p.y);
    result.subIndex = codeX | codeY | 0xA0;
    // The axis that found nothing counts as NotFound, so the minimum comes from an aligned axis.
    result.distance = std::min(codeX ? bestX : NotFound, codeY ? bestY : NotFound);
}

// q is both limit and result. It shrinks with each hit, and hit is written only for something
// strictly nearer, so calling this for many shapes with the same q and hit leaves the nearest of
// them all.
bool FindNearestSegmentOfShape(const Point2& p, Shape* shape, SegmentHit& hit, float& q)
{
    if (!shape)
        return false;
    Rect2 bounds = shape->GetPathBounds();
    // Only a quick rejection with some slack; the comparison d < q below decides.
    if (!bounds.ContainsPointWithMargin(p, 1.25f * q))
        return false;
    PathShape* path = shape->GetPath();
    if (!path)
        return false;
    bool found = false;
    for (int i = 0; i < path->prims.Size(); ++i) {
        WorldSegment seg;
        float d = 0.0f, t = 0.0f;
        if (!GetWorldSegment(shape, i, seg) || !SegmentDistance(seg, p, q, d, t))
            continue;
        if (d < q) {
            hit = SegmentHit{i, t, shape};
            q = d;
            found = true;
        }
    }
    return found;
}

// Takes q by value, so the caller's radius is unchanged, and writes segment only when it returns
// true. Where prims 2-3 and 3-4 meet at vertex 3, both are tried and the nearer one wins.
bool FindSegmentAtVertex(Shape* shape, int i, const Point2& p, float q, int& segment)
{
    PathShape* path = shape ? shape->GetPath() : nullptr;
    if (!path)
        return false;
    bool found = false;
    for (int k = 0; k < path->prims.Size(); ++k) {
        const PathPrim& pr = path->prims[k];
        if (pr.p0 != i && pr.p1 != i)
            continue;
        WorldSegment seg;
        float d = 0.0f, t = 0.0f;
        if (!GetWorldSegment(shape, k, seg) || !SegmentDistance(seg, p, q, d, t))
            continue;
        if (d < q) {
            q = d;
            segment = k;
            found = true;
        }
    }
    return found;
}

float FindNearestSegment(const Point2& p, SegmentHit& hit, float radiusPx)
{
    Document* doc = SnapDocument();
    if (!doc)
        return NotFound;
    if (radiusPx <= 0.0f)
        radiusPx = float(UITool::HandleSize());
    float q = radiusPx * SnapPx();
    bool found = false;
    ForEachLeafDepthFirst(doc->GetFirstShape(), [&](Shape* s) {
        if (s->IsLayerHidden() || !s->GetPath() || s->GetPath()->prims.IsEmpty())
            return;
        // The compound assignment does not short-circuit, so each leaf is still searched after a
        // first hit and can lower q further.
        found |= FindNearestSegmentOfShape(p, s, hit, q);
    });
    return found ? q : NotFound;
}

float FindNearestSelectedSegment(const Point2& p, SegmentHit& hit, float radiusPx, bool pathsOnly, bool groups)
{
    AppState* app = AppState::Current();
    if (!app || !app->selection)
        return NotFound;
    if (radiusPx <= 0.0f)
        radiusPx = float(UITool::HandleSize());
    float q = radiusPx * SnapPx();
    bool found = false;
    QVector<Shape*> selectedGroups;
    for (Shape* s : app->selection->GetSelectionList().Shapes()) {
        if (!s)
            continue;
        // Groups are set aside only when the caller asks for them; otherwise they go through the
        // same tests as other shapes.
        if (groups && s->GetType() == ShapeType::Group) {
            selectedGroups << s;
            continue;
        }
        const int type = s->GetType();
        if (type == ShapeType::Bitmap || (pathsOnly && type != ShapeType::Path) || s->IsLayerHidden() || s->locked)
            continue;
        found |= FindNearestSegmentOfShape(p, s, hit, q);
    }
    // q carries over from the loop above, so a leaf inside a group wins only when it is strictly
    // nearer than what the ungrouped shapes offered.
    for (Shape* g : selectedGroups) {
        ForEachLeafDepthFirst(static_cast<GroupShape*>(g)->FirstChild(), [&](Shape* s) {
            const int type = s->GetType();
            if (type == ShapeType::Bitmap || type == ShapeType::BarCode || type == ShapeType::Model)
                return;
            found |= FindNearestSegmentOfShape(p, s, hit, q);
        });
    }
    return found ? q : NotFound;
}

// q2 is a squared distance, both limit and result, and shrinks as better nodes turn up. The root
// is taken only for the bounds test, which needs a plain length.
void FindNearestNode(const Point2& p, Shape* shape, NodeRef& node, float& q2)
{
    if (!shape)
        return;
    const float q = std::sqrt(q2);
    if (!shape->GetPathBounds().ContainsPointWithMargin(p, q))
        return;
    PathShape* path = shape->GetPath();
    if (!path)
        return;
    const Matrix2x3 w = shape->GetWorldMatrix();
    // Compares in world coordinates but stores the vertex's own unmapped values in node.v. Ties do
    // not replace an earlier pick, and nodes are offered before handles, so a handle lying exactly
    // on its node does not hide it.
    auto offer = [&](int vertex, int part, const Point2& at) {
        const float d2 = (at - p).LengthSquared();
        if (d2 >= q2)
            return;
        q2 = d2;
        const PathVertex& v = path->verts[vertex];
        node.vertex = vertex;
        node.part = part;
        node.shape = shape;
        const float values[6] = {v.x, v.y, v.c0x, v.c0y, v.c1x, v.c1y};
        std::copy(values, values + 6, node.v);
    };
    for (int i = 0; i < path->verts.Size(); ++i)
        offer(i, 7, w.Map(path->verts[i].Pos()));
    for (int i = 0; i < path->prims.Size(); ++i) {
        const PathPrim& pr = path->prims[i];
        // Handles are offered only for curves: the outgoing one at the vertex where the prim
        // starts and the incoming one where it ends.
        if (!pr.IsBezier())
            continue;
        offer(pr.p0, 2, w.Map(path->verts[pr.p0].C0()));
        offer(pr.p1, 4, w.Map(path->verts[pr.p1].C1()));
    }
}

float FindNearestSelectedNode(const Point2& p, NodeRef& node, float radiusPx, bool moreKinds)
{
    // Reset first, because node.shape is what tells at the end whether anything was found.
    node = NodeRef();
    AppState* app = AppState::Current();
    if (!app || !app->selection)
        return NotFound;
    if (radiusPx <= 0.0f)
        radiusPx = float(UITool::HandleSize());
    // The pixel radius is converted and squared in one go: 8 pixels at 0.5 mm each give 16, whose
    // root is 4 mm.
    const float start = radiusPx * SnapPx() * radiusPx * SnapPx();
    float q2 = start;
    for (Shape* s : app->selection->GetSelectionList().Shapes()) {
        if (!s)
            continue;
        const int type = s->GetType();
        const bool kind = type == ShapeType::Path ||
                          (moreKinds && (type == ShapeType::Rect || type == ShapeType::Polygon));
        if (!kind || s->IsLayerHidden() || s->locked)
            continue;
        FindNearestNode(p, s, node, q2);
    }
    return node.shape ? std::sqrt(q2) : NotFound;
}

// An axis wins when the length is below twice the difference of the components, which holds up to
// about 24 degrees from it. (10, 3) has length 10.4 against 14 and becomes (10, 0); (10, 6) has
// 11.7 against 8 and turns diagonal.
Point2 ConstrainTo45Degrees(const Point2& v)
{
    const float l = std::hypot(v.x, v.y);
    const float x = std::fabs(v.x);
    const float y = std::fabs(v.y);
    if (x > y && l < 2.0f * (x - y))
        return Point2(v.x, 0.0f);
    if (y > x && l < 2.0f * (y - x))
        return Point2(0.0f, v.y);
    // The diagonal keeps the vector's length, so (10, 6) becomes about (8.25, 8.25), whereas the
    // axis cases above just drop the smaller component. A zero vector ends up here and stays zero.
    const float k = l * 0.707107f;
    return Point2(v.x < 0 ? -k : (v.x > 0 ? k : 0.0f), v.y < 0 ? -k : (v.y > 0 ? k : 0.0f));
}
