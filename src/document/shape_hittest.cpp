/*
 * Tests pointer picks and selection rectangles against shapes and collects the points near the
 * pointer that can be snapped to. A hit test returns at the first match, and a group asks its
 * children in list order. The snap methods do not choose: they append candidates to a list shared
 * by the whole search, and some compare its size before and after to decide whether plain outline
 * points are still wanted. A shape without a hit test of its own lends the work to the path from
 * GetPath, which maps its vertices with its own world matrix and so must be given the shape's
 * matrix first.
 */
#include <cmath>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/modelshape.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "foundation/curvemath.h"

// Pointer selection, rectangle selection and object snapping, in world
// coordinates. Only nearness to outlines counts: a point deep inside a
// filled shape is no hit (images excepted).

namespace {

// Appends `p` when it lies strictly closer to the pointer `at` than the tolerance. Squares are
// compared to spare the root: with tolerance 2 an offset of (1, 1) gives 2 < 4 and is offered,
// while (2, 0) gives 4 < 4 and is not. Without the last two arguments the candidate names neither
// an index nor a shape.
void Offer(std::vector<SnapCandidate>& out, const Point2& at, const Point2& p, float tolerance,
           qint32 kind, qint32 index = -1, Shape* shape = nullptr)
{
    if ((p - at).LengthSquared() < tolerance * tolerance)
        out.push_back(SnapCandidate{p, kind, index, shape, 1.0e26f});
}

bool HiddenFromTests(const Shape& shape, bool includeHidden)
{
    return !includeHidden && shape.IsLayerHidden();
}

// The nearest point on every prim of a path in the given mapping, where the
// prim passes the filter: SnapOnOutline candidates naming `owner`.
void OfferOutlinePoints(const PathShape& path, const Matrix2x3& m, const Point2& at, float tolerance,
                        bool linesOnly, bool beziersOnly, Shape* owner,
                        std::vector<SnapCandidate>& out)
{
    for (int i = 0; i < path.prims.Size(); ++i) {
        const PathPrim& prim = path.prims[i];
        const PathVertex& a = path.verts[prim.p0];
        const PathVertex& b = path.verts[prim.p1];
        const Point2 p0 = m.Map(a.Pos());
        const Point2 p3 = m.Map(b.Pos());
        if (prim.IsBezier()) {
            if (linesOnly)
                continue;
            const Point2 c1 = m.Map(a.C0());
            const Point2 c2 = m.Map(b.C1());
            float t = 0.0f;
            const float d = DistanceToBezier(at, p0, c1, c2, p3, t);
            // A parameter outside 0 to 1 belongs to no point of the prim, so it is dropped even
            // when the distance is small.
            if (t >= 0.0f && t <= 1.0f && d < tolerance)
                out.push_back(SnapCandidate{BezierPointAt(p0, c1, c2, p3, t), SnapKind::SnapOnOutline, i,
                                            owner, 1.0e26f});
        } else {
            if (beziersOnly)
                continue;
            float t = 0.0f;
            // The projection runs along the whole line, hence the check of `t` below. From (0, 0)
            // to (10, 0) with the pointer at (4, 1), `t` is 0.4 and the candidate is (4, 0).
            const float d = ProjectPointToLine(at, p0, p3, t);
            if (t >= 0.0f && t <= 1.0f && d < tolerance)
                out.push_back(SnapCandidate{p0 + (p3 - p0) * t, SnapKind::SnapOnOutline, i, owner, 1.0e26f});
        }
    }
}

// The candidates every centred box offers (rectangle and image corners).
bool OfferBoxCorners(const Matrix2x3& w, float hw, float hh, const Point2& at, float tolerance,
                     qint32 options, std::vector<SnapCandidate>& out)
{
    // The list may already hold candidates from other shapes, so success is judged by growth and
    // not by the list being non-empty.
    const size_t before = out.size();
    if (!(options & SnapOption::NoVertices)) {
        const Point2 corners[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
        for (const Point2& c : corners)
            Offer(out, at, w.Map(c), tolerance, SnapKind::SnapVertex);
    }
    return out.size() != before;
}

// The start every centred primitive shares: false for a locked shape the
// caller skips or a point beyond the bounds; else `w` is the world matrix
// and the centre has been offered.
bool BeginPrimitiveSnap(Shape& shape, const Point2& at, float tolerance, qint32 options,
                        std::vector<SnapCandidate>& out, Matrix2x3& w)
{
    // `w` is written only after both rejections, so a caller must not use it when this returns
    // false.
    if (shape.locked && (options & SnapOption::SkipLocked))
        return false;
    if (!shape.GetBounds().ContainsPointWithMargin(at, tolerance))
        return false;
    w = shape.GetWorldMatrix();
    // The primitives are centred on their local origin, which is why mapping (0, 0) gives the
    // centre. Callers note the list size after this step, so a centre candidate does not keep them
    // from offering outline points.
    if (!(options & SnapOption::NoCenter))
        Offer(out, at, w.Map(Point2(0.0f, 0.0f)), tolerance, SnapKind::SnapCenter);
    return true;
}

} // namespace

// ---- Shape: the outline stands for the shape ---------------------------------

bool Shape::HitTestRect(const Rect2& rect, bool includeHidden)
{
    // GetPath may return the shape itself or a separate outline. Only a separate one is given the
    // world matrix here; doing the same to the shape itself would replace its own transform.
    PathShape* path = GetPath();
    if (!path)
        return false;
    if (path != this) {
        path->SetTransform(GetWorldMatrix());
        // The outline has no layer of its own to hide it.
        if (HiddenFromTests(*this, includeHidden))
            return false;
    }
    return path->HitTestRect(rect, includeHidden);
}

// Works like the rectangle test above: the outline gets the world matrix, then this shape's layer
// decides about hiding, and the path does the measuring.
bool Shape::HitTest(const Point2& point, float tolerance, Shape** hit, bool includeHidden)
{
    PathShape* path = GetPath();
    if (!path)
        return false;
    if (path != this) {
        path->SetTransform(GetWorldMatrix());
        // The outline has no layer of its own to hide it.
        if (HiddenFromTests(*this, includeHidden))
            return false;
    }
    return path->HitTest(point, tolerance, hit, includeHidden);
}

// A type that does not override this offers no snap points.
void Shape::FindNearestPoint(const Point2&, float, std::vector<SnapCandidate>&, qint32)
{
}

// ---- PathShape ----------------------------------------------------------------

bool PathShape::HitTest(const Point2& point, float tolerance, Shape** hit, bool includeHidden)
{
    if (HiddenFromTests(*this, includeHidden))
        return false;
    // Cheap rejection before any prim is mapped. The margin keeps points that lie just outside the
    // bounds but still within tolerance of the outline.
    if (!GetBounds().ContainsPointWithMargin(point, tolerance))
        return false;
    const Matrix2x3 w = GetWorldMatrix();
    for (int i = 0; i < prims.Size(); ++i) {
        const PathPrim& prim = prims[i];
        const PathVertex& a = verts[prim.p0];
        const PathVertex& b = verts[prim.p1];
        const Point2 p0 = w.Map(a.Pos());
        const Point2 p3 = w.Map(b.Pos());
        bool near = false;
        if (prim.IsBezier()) {
            int splits = 0;
            near = PointNearBezier(point, Bezier(p0, w.Map(a.C0()), w.Map(b.C1()), p3), tolerance, splits);
        } else {
            near = DistancePointToSegment(point, p0, p3) < tolerance;
        }
        if (near) {
            // `hit` may be null when the caller only wants a yes or no. It is left untouched on a
            // miss, so callers must go by the return value.
            if (hit)
                *hit = this;
            return true;
        }
    }
    return false;
}

// True when the rectangle holds a vertex or is crossed by a prim. The vertices go first because
// they are cheap and settle most of the cases where the path lies inside the rectangle.
bool PathShape::HitTestRect(const Rect2& rect, bool includeHidden)
{
    if (HiddenFromTests(*this, includeHidden))
        return false;
    const Matrix2x3 w = GetWorldMatrix();
    for (int i = 0; i < verts.Size(); ++i) {
        if (rect.ContainsPoint(w.Map(verts[i].Pos())))
            return true;
    }
    const float tolerance = CurveTolerance();
    QVector<Point2> flat;
    // Catches prims that pass through with both ends outside: for a rectangle from (0, 0) to (10,
    // 10), the line from (-5, 5) to (15, 5) has no vertex inside but crosses it.
    for (int i = 0; i < prims.Size(); ++i) {
        const PathPrim& prim = prims[i];
        const PathVertex& a = verts[prim.p0];
        const PathVertex& b = verts[prim.p1];
        const Point2 p0 = w.Map(a.Pos());
        const Point2 p3 = w.Map(b.Pos());
        if (!prim.IsBezier()) {
            if (SegmentIntersectsRect(p0, p3, rect))
                return true;
            continue;
        }
        flat.clear();
        FlattenBezier(p0, w.Map(a.C0()), w.Map(b.C1()), p3, tolerance, flat);
        // Each pair of neighbouring points is one straight stretch, so the count starts at 1 and a
        // list of fewer than two points tests nothing.
        for (int k = 1; k < flat.size(); ++k) {
            if (SegmentIntersectsRect(flat[k - 1], flat[k], rect))
                return true;
        }
    }
    // A rectangle that lies wholly inside a closed path without touching its outline ends here as
    // no match.
    return false;
}

void PathShape::FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                                 qint32 options)
{
    if (locked && (options & SnapOption::SkipLocked))
        return;
    if (!GetPathBounds().ContainsPointWithMargin(point, tolerance))
        return;
    if (!(options & SnapOption::NoCenter)) {
        // The vertices of a path need not be centred on its local origin, so the centre comes from
        // the bounds, unlike that of the primitives below.
        const Rect2 b = GetBounds();
        Offer(out, point, Point2(b.x + b.w * 0.5f, b.y + b.h * 0.5f), tolerance, SnapKind::SnapCenter);
    }
    const Matrix2x3 w = GetWorldMatrix();
    if (!(options & SnapOption::NoVertices)) {
        // The index is that of a vertex here, but that of a prim for midpoints and outline points.
        // Readers of a candidate must look at its kind before using the index.
        for (int i = 0; i < verts.Size(); ++i)
            Offer(out, point, w.Map(verts[i].Pos()), tolerance, SnapKind::SnapVertex, i, this);
    }
    for (int i = 0; i < prims.Size(); ++i) {
        const PathPrim& prim = prims[i];
        const PathVertex& a = verts[prim.p0];
        const PathVertex& b = verts[prim.p1];
        const Point2 p0 = w.Map(a.Pos());
        const Point2 p3 = w.Map(b.Pos());
        Rect2 box = Rect2::FromPoints(p0, p3);
        if (!prim.IsBezier()) {
            if (!box.ContainsPointWithMargin(point, tolerance))
                continue;
            if ((options & SnapOption::NoNearest) || (options & SnapOption::NoMidpoints))
                continue;
            Offer(out, point, (p0 + p3) * 0.5f, tolerance, SnapKind::SnapMidpoint, i, this);
            float t = 0.0f;
            const float d = ProjectPointToLine(point, p0, p3, t);
            if (t >= 0.0f && t <= 1.0f && d < tolerance)
                out.push_back(SnapCandidate{p0 + (p3 - p0) * t, SnapKind::SnapOnOutline, i, this, 1.0e26f});
            continue;
        }
        const Point2 c1 = w.Map(a.C0());
        const Point2 c2 = w.Map(b.C1());
        // A Bezier curve stays within the hull of its four points, so the box may reject the prim
        // only once both control points are in it. The end points alone would miss a curve that
        // bulges out.
        box.IncludePoint(c1);
        box.IncludePoint(c2);
        if (!box.ContainsPointWithMargin(point, tolerance))
            continue;
        if (!(options & SnapOption::NoMidpoints))
            Offer(out, point, BezierPointAt(p0, c1, c2, p3, 0.5f), tolerance, SnapKind::SnapMidpoint, i, this);
        if (!(options & SnapOption::NoNearest)) {
            float t = 0.0f;
            const float d = DistanceToBezier(point, p0, c1, c2, p3, t);
            if (t >= 0.0f && t <= 1.0f && d < tolerance)
                out.push_back(SnapCandidate{BezierPointAt(p0, c1, c2, p3, t), SnapKind::SnapOnOutline, i, this,
                                            1.0e26f});
        }
        if (!(options & SnapOption::NoControlPoints)) {
            // Control points carry the index of the vertex that stores them, not that of the prim:
            // the start control lies in the first vertex, the end control in the second.
            Offer(out, point, c1, tolerance, SnapKind::SnapControlStart, prim.p0, this);
            Offer(out, point, c2, tolerance, SnapKind::SnapControlEnd, prim.p1, this);
        }
    }
}

// Returns the index of the prim whose start is nearest. On equal distances the first one wins: 5,
// 3, 3 gives 1. An empty path also gives 0, so a caller must check that there are prims before
// using the result as an index.
int PathShape::FindNearestPrimStart(const Point2& point)
{
    const Matrix2x3 w = GetWorldMatrix();
    int best = 0;
    float bestDistance = 1.0e26f;
    for (int i = 0; i < prims.Size(); ++i) {
        const float d = (w.Map(verts[prims[i].p0].Pos()) - point).Length();
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// ---- GroupShape and the shapes that are never hit -------------------------------

bool GroupShape::HitTestRect(const Rect2& rect, bool includeHidden)
{
    if (!GetBounds().Intersects(rect))
        return false;
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        // The child's bounds are checked first, which saves asking it for an outline when it is
        // out of reach.
        if (c->GetBounds().Intersects(rect) && c->HitTestRect(rect, includeHidden))
            return true;
    }
    return false;
}

// The group never writes itself to `hit`; whatever is stored there comes from the child that
// matched. `includeHidden` is passed down, and hiding is judged by each child's own layer.
bool GroupShape::HitTest(const Point2& point, float tolerance, Shape** hit, bool includeHidden)
{
    if (!GetBounds().ContainsPointWithMargin(point, tolerance))
        return false;
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        if (c->GetBounds().ContainsPointWithMargin(point, tolerance)
            && c->HitTest(point, tolerance, hit, includeHidden))
            return true;
    }
    return false;
}

void GroupShape::FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                                  qint32 options)
{
    // A locked group shuts out its children when locked shapes are skipped, whether or not they
    // are locked themselves.
    if ((locked && (options & SnapOption::SkipLocked)) || (options & SnapOption::NoGroups))
        return;
    if (!GetPathBounds().ContainsPointWithMargin(point, tolerance))
        return;
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        if (c->GetPathBounds().ContainsPointWithMargin(point, tolerance))
            c->FindNearestPoint(point, tolerance, out, options);
    }
}

// ---- primitives ------------------------------------------------------------------

void RectShape::FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                                 qint32 options)
{
    Matrix2x3 w;
    if (!BeginPrimitiveSnap(*this, point, tolerance, options, out, w))
        return;
    // Counted after the centre and before the corners: a corner or edge midpoint suppresses the
    // outline points below, the centre does not.
    const size_t before = out.size();
    const float hw = halfWidth;
    const float hh = halfHeight;
    OfferBoxCorners(w, hw, hh, point, tolerance, options, out);
    if (!(options & SnapOption::NoMidpoints)) {
        // Edge midpoints in local coordinates, so they follow any rotation once mapped. Half sizes
        // 30 and 20 give (0, -20), (0, 20), (-30, 0) and (30, 0).
        const Point2 mids[4] = {{0.0f, -hh}, {0.0f, hh}, {-hw, 0.0f}, {hw, 0.0f}};
        for (const Point2& m : mids)
            Offer(out, point, w.Map(m), tolerance, SnapKind::SnapMidpoint);
    }
    // The outline is only looked at when it exists: snapping never builds it.
    if (out.size() == before && !(options & SnapOption::NoNearest) && outline)
        OfferOutlinePoints(*outline, w, point, tolerance, false, false, this, out);
}

void EllipseShape::FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                                    qint32 options)
{
    Matrix2x3 w;
    if (!BeginPrimitiveSnap(*this, point, tolerance, options, out, w))
        return;
    const size_t before = out.size();
    if (!(options & SnapOption::NoVertices)) {
        // An ellipse has no corners; the ends of its two axes are offered as vertices instead.
        const Point2 axes[4] = {{0.0f, -ry}, {0.0f, ry}, {-rx, 0.0f}, {rx, 0.0f}};
        for (const Point2& p : axes)
            Offer(out, point, w.Map(p), tolerance, SnapKind::SnapVertex);
    }
    if (!(options & SnapOption::NoMidpoints)) {
        // The points at 45 degrees of the parameter, with `c` about 0.7071. Radii 10 and 20 give
        // (7.07, 14.14), which lies on the ellipse because the squares of cosine and sine add up
        // to 1.
        const float c = float(std::cos(M_PI / 4.0));
        const Point2 diag[4] = {{-c * rx, -c * ry}, {-c * rx, c * ry}, {c * rx, c * ry}, {c * rx, -c * ry}};
        for (const Point2& p : diag)
            Offer(out, point, w.Map(p), tolerance, SnapKind::SnapMidpoint);
    }
    // Only the curved prims of the outline are considered here.
    if (out.size() == before && !(options & SnapOption::NoNearest) && outline)
        OfferOutlinePoints(*outline, w, point, tolerance, false, true, this, out);
}

void PolygonShape::FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                                    qint32 options)
{
    Matrix2x3 w;
    if (!BeginPrimitiveSnap(*this, point, tolerance, options, out, w))
        return;
    PathShape* path = GetPath();
    if (!path)
        return;
    const size_t before = out.size();
    const int count = path->verts.Size();
    const int corners = EffectiveSides();
    // Both limits are needed: the side count may differ from the number of vertices the outline
    // holds, and indexing past the latter would read outside the list.
    for (int i = 0; i < corners && i < count; ++i) {
        const Point2 v = w.Map(path->verts[i].Pos());
        if (!(options & SnapOption::NoVertices))
            Offer(out, point, v, tolerance, SnapKind::SnapVertex);
        if (!(options & SnapOption::NoMidpoints)) {
            // The last vertex pairs with the first: with 6 vertices, index 5 is followed by 0. An
            // empty outline never enters the loop, so the modulo never divides by zero.
            const Point2 next = w.Map(path->verts[(i + 1) % count].Pos());
            Offer(out, point, (v + next) * 0.5f, tolerance, SnapKind::SnapMidpoint);
        }
    }
    // Only the straight prims of the outline are considered here.
    if (out.size() == before && !(options & SnapOption::NoNearest))
        OfferOutlinePoints(*path, w, point, tolerance, true, false, this, out);
}

// ---- text, image ---------------------------------------------------------------------

void TextShape::FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                                 qint32 options)
{
    if (locked && (options & SnapOption::SkipLocked))
        return;
    PathShape* path = GetPath();
    if (!path)
        return;
    if (followPath)
        path->SetTransform(GetWorldMatrix());
    // The path's own search starts by testing the pointer against its path bounds, so the text's
    // bounds must be stored in it before the call.
    path->pathBounds = GetPathBounds();
    path->FindNearestPoint(point, tolerance, out, options);
}

// An image is hit anywhere on its area, not just near its border. The point is inside when it lies
// on the same side of every edge, which holds for a convex outline whose prims run round in one
// direction.
bool BitmapShape::HitTest(const Point2& point, float tolerance, Shape** hit, bool includeHidden)
{
    if (HiddenFromTests(*this, includeHidden))
        return false;
    PathShape* path = GetPath();
    const Matrix2x3 w = GetWorldMatrix();
    int negative = 0;
    int positive = 0;
    for (int i = 0; i < path->prims.Size(); ++i) {
        const Point2 a = w.Map(path->verts[path->prims[i].p0].Pos());
        const Point2 b = w.Map(path->verts[path->prims[i].p1].Pos());
        const Point2 e = b - a;
        const Point2 d = point - a;
        // The sign tells the side of the edge. For the square (0, 0), (10, 0), (10, 10), (0, 10)
        // the point (5, 5) gives 50 on all four edges, while (15, 5) gives 50 on the first and -50
        // on the second.
        const float cross = e.x * d.y - e.y * d.x;
        // Zero counts for both sides, so a point exactly on an edge is still inside. Keeping two
        // counters makes the test work for either direction of the outline, such as that of a
        // mirrored image.
        if (cross <= 0.0f)
            ++negative;
        if (cross >= 0.0f)
            ++positive;
    }
    const int edges = path->prims.Size();
    // Without the check for edges an empty outline would match everything, since both counters
    // would equal zero.
    if (edges > 0 && (negative == edges || positive == edges)) {
        if (hit)
            *hit = this;
        return true;
    }
    // A point outside may still be within tolerance of the border, which the path tests with its
    // own matrix.
    path->SetTransform(w);
    return path->HitTest(point, tolerance, hit, false);
}

void BitmapShape::FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                                   qint32 options)
{
    if (locked && (options & SnapOption::SkipLocked))
        return;
    const Matrix2x3 w = GetWorldMatrix();
    if (!(options & SnapOption::NoCenter))
        Offer(out, point, w.Map(Point2(0.0f, 0.0f)), tolerance, SnapKind::SnapCenter);
    const bool corner = OfferBoxCorners(w, halfWidth, halfHeight, point, tolerance, options, out);
    // Outline points are a fallback for when no corner was near; the centre does not count as one.
    if (!corner && !(options & SnapOption::NoNearest) && outline) {
        const size_t before = out.size();
        OfferOutlinePoints(*outline, w, point, tolerance, true, false, this, out);
        // Strips the prim index and owner, so these candidates look like the corner ones. Starting
        // at `before` leaves those of other shapes alone.
        for (size_t i = before; i < out.size(); ++i) {
            out[i].index = -1;
            out[i].shape = nullptr;
        }
    }
}
