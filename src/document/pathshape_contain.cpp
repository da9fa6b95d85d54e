#include <algorithm>
#include <QVector>
#include <cmath>

#include "document/pathshape.h"
#include "foundation/curvemath.h"
#include "foundation/intersections.h"
#include "foundation/vec2d.h"

namespace {

struct Edge {
    Vec2d a;
    Vec2d b;
};

// The outline as straight edges in document coordinates. Every sub-path is
// closed (an open one by its closing edge), so that an open outline encloses
// what its polygon encloses.
void CollectEdges(const PathShape& path, float curveTolerance, QVector<Edge>& edges, bool ownCoordinates = false)
{
    const Matrix2x3 w = ownCoordinates ? Matrix2x3::Identity : path.GetWorldMatrix();
    const int n = path.prims.Size();
    QVector<Point2> flat;
    Vec2d runStart;
    bool inRun = false;
    for (int i = 0; i < n; ++i) {
        const PathPrim& p = path.prims[i];
        const PathVertex& va = path.verts[p.p0];
        const PathVertex& vb = path.verts[p.p1];
        const Point2 a = w.Map(va.Pos());
        const Point2 b = w.Map(vb.Pos());
        const bool continues = i > 0 && path.prims[i - 1].p1 == p.p0;
        if (!continues) {
            if (inRun && i > 0) {
                const Point2 end = w.Map(path.verts[path.prims[i - 1].p1].Pos());
                edges.append(Edge{Vec2d(end.x, end.y), runStart});
            }
            runStart = Vec2d(a.x, a.y);
            inRun = true;
        }
        if (p.IsBezier() && curveTolerance > 0.0f) {
            flat.clear();
            FlattenBezier(a, w.Map(va.C0()), w.Map(vb.C1()), b, curveTolerance, flat);
            for (int k = 0; k + 1 < flat.size(); ++k)
                edges.append(Edge{Vec2d(flat[k].x, flat[k].y), Vec2d(flat[k + 1].x, flat[k + 1].y)});
        } else {
            edges.append(Edge{Vec2d(a.x, a.y), Vec2d(b.x, b.y)});
        }
    }
    if (inRun && n > 0) {
        const Point2 end = w.Map(path.verts[path.prims[n - 1].p1].Pos());
        const Vec2d e(end.x, end.y);
        if (e.x != runStart.x || e.y != runStart.y)
            edges.append(Edge{e, runStart});
    }
}

// Prim end points of the outline in document coordinates.
QVector<Vec2d> CollectVertices(const PathShape& path, bool ownCoordinates = false)
{
    QVector<Vec2d> out;
    const Matrix2x3 w = ownCoordinates ? Matrix2x3::Identity : path.GetWorldMatrix();
    out.reserve(path.prims.Size() * 2);
    for (const PathPrim& p : path.prims) {
        const Point2 a = w.Map(path.verts[p.p0].Pos());
        const Point2 b = w.Map(path.verts[p.p1].Pos());
        out.append(Vec2d(a.x, a.y));
        out.append(Vec2d(b.x, b.y));
    }
    return out;
}

double Orient(const Vec2d& a, const Vec2d& b, const Vec2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double DistanceToSegment(const Vec2d& p, const Vec2d& a, const Vec2d& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Ray crossing count; a point on (within 1e-7 of) an edge is inside.
bool PointInside(const QVector<Edge>& edges, const Vec2d& p)
{
    bool inside = false;
    // The nearest point of an edge lies in the edge's box, so a point more
    // than the tolerance outside that box is not on the edge: most edges are
    // passed over without the distance.
    const double near = 1e-7;
    for (const Edge& e : edges) {
        const bool inBox = p.x >= std::min(e.a.x, e.b.x) - near && p.x <= std::max(e.a.x, e.b.x) + near
                           && p.y >= std::min(e.a.y, e.b.y) - near && p.y <= std::max(e.a.y, e.b.y) + near;
        if (inBox && DistanceToSegment(p, e.a, e.b) < near)
            return true;
        if ((e.a.y > p.y) != (e.b.y > p.y)) {
            const double x = e.a.x + (p.y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
            if (x > p.x)
                inside = !inside;
        }
    }
    return inside;
}

// A proper crossing: each segment's ends lie strictly on both sides of the other.
bool SegmentsCross(const Vec2d& a1, const Vec2d& a2, const Vec2d& b1, const Vec2d& b2)
{
    if (std::max(a1.x, a2.x) < std::min(b1.x, b2.x) || std::max(b1.x, b2.x) < std::min(a1.x, a2.x)
        || std::max(a1.y, a2.y) < std::min(b1.y, b2.y) || std::max(b1.y, b2.y) < std::min(a1.y, a2.y))
        return false;
    const double d1 = Orient(a1, a2, b1);
    const double d2 = Orient(a1, a2, b2);
    const double d3 = Orient(b1, b2, a1);
    const double d4 = Orient(b1, b2, a2);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool AnyCrossing(const QVector<Edge>& mine, const QVector<Edge>& theirs)
{
    for (const Edge& t : theirs)
        for (const Edge& m : mine)
            if (SegmentsCross(t.a, t.b, m.a, m.b))
                return true;
    return false;
}

bool BoundsInside(PathShape& outer, PathShape& inner)
{
    const Rect2 o = outer.GetBounds();
    const Rect2 i = inner.GetBounds();
    return i.x >= o.x && i.y >= o.y && i.Right() <= o.Right() && i.Bottom() <= o.Bottom();
}

bool ContainsByEdges(const QVector<Edge>& mine, const QVector<Vec2d>& points, const QVector<Edge>& theirs)
{
    for (const Vec2d& p : points)
        if (!PointInside(mine, p))
            return false;
    return !AnyCrossing(mine, theirs);
}


// ---- the edge test of containment ---------------------------------------------

// One prim in the coordinates the test runs in, with the box of its end
// points (and inner control points of a curve).
struct Piece {
    bool bezier = false;
    Bezier curve; // p0 and p3 are the ends of a line
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

QVector<Piece> CollectPieces(const PathShape& path, bool ownCoordinates, bool chordsOnly)
{
    const Matrix2x3 w = ownCoordinates ? Matrix2x3::Identity : path.GetWorldMatrix();
    QVector<Piece> out;
    out.reserve(path.prims.Size());
    for (const PathPrim& p : path.prims) {
        const PathVertex& a = path.verts[p.p0];
        const PathVertex& b = path.verts[p.p1];
        Piece piece;
        piece.bezier = p.IsBezier() && !chordsOnly;
        const Point2 p0 = w.Map(a.Pos());
        const Point2 p3 = w.Map(b.Pos());
        piece.curve = piece.bezier ? Bezier(p0, w.Map(a.C0()), w.Map(b.C1()), p3) : Bezier(p0, p0, p3, p3);
        const Point2* pts[4] = {&piece.curve.p0, &piece.curve.c1, &piece.curve.c2, &piece.curve.p3};
        piece.minX = piece.maxX = p0.x;
        piece.minY = piece.maxY = p0.y;
        for (const Point2* q : pts) {
            piece.minX = std::min(piece.minX, double(q->x));
            piece.maxX = std::max(piece.maxX, double(q->x));
            piece.minY = std::min(piece.minY, double(q->y));
            piece.maxY = std::max(piece.maxY, double(q->y));
        }
        out.append(piece);
    }
    return out;
}

bool BoxesOverlap(const Piece& a, const Piece& b)
{
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

Vec2d AsVec(const Point2& p) { return Vec2d(p.x, p.y); }

// Two straight pieces cross properly at a point farther than 0.001 from
// every one of the given ends: crossings that close to a node are the
// rounding of outlines that meet there, not a way out.
bool CrossesAwayFrom(const Piece& mine, const Piece& theirs, bool allFourEnds)
{
    const Vec2d a1 = AsVec(mine.curve.p0), a2 = AsVec(mine.curve.p3);
    const Vec2d b1 = AsVec(theirs.curve.p0), b2 = AsVec(theirs.curve.p3);
    if (!SegmentsCross(a1, a2, b1, b2))
        return false;
    const double d1 = Orient(b1, b2, a1);
    const double d2 = Orient(b1, b2, a2);
    const double t = d1 / (d1 - d2);
    const Vec2d x(a1.x + (a2.x - a1.x) * t, a1.y + (a2.y - a1.y) * t);
    auto near = [&x](const Vec2d& e) {
        const double dx = x.x - e.x, dy = x.y - e.y;
        return dx * dx + dy * dy <= 0.000001;
    };
    if (near(a1) || near(a2))
        return false;
    return !(allFourEnds && (near(b1) || near(b2)));
}

// Whether any piece of the other outline leaves the container's: lines
// against lines by proper crossings (touching from inside stays inside),
// curves on the curves themselves, never on a flattened stand-in, so that
// outlines that run close together are told apart at the curves'
// tolerance and not at the coarser flattening's.
bool OutlinesCross(const QVector<Piece>& mine, const QVector<Piece>& theirs, bool allFourEnds)
{
    QVector<Point2> points;
    QVector<float> params;
    for (const Piece& m : mine) {
        for (const Piece& t : theirs) {
            if (!BoxesOverlap(m, t))
                continue;
            if (!m.bezier && !t.bezier) {
                if (CrossesAwayFrom(m, t, allFourEnds))
                    return true;
                continue;
            }
            points.clear();
            params.clear();
            if (m.bezier && t.bezier) {
                if (IntersectBeziers(m.curve, t.curve, 0.01f, points, params))
                    return true;
                continue;
            }
            const Piece& line = m.bezier ? t : m;
            const Piece& curve = m.bezier ? m : t;
            if (IntersectSegmentBezier(line.curve.p0, line.curve.p3, curve.curve, points, params))
                return true;
        }
    }
    return false;
}

} // namespace

bool PathShape::ContainsShape(PathShape* other)
{
    if (!other || other == this || prims.IsEmpty() || other->prims.IsEmpty())
        return false;
    if (!BoundsInside(*this, *other))
        return false;
    // Vertices against the outline with its curves flattened; the outlines
    // themselves against each other as they are.
    QVector<Edge> mine;
    CollectEdges(*this, 0.1f, mine);
    for (const Vec2d& p : CollectVertices(*other))
        if (!PointInside(mine, p))
            return false;
    return !OutlinesCross(CollectPieces(*this, false, false), CollectPieces(*other, false, false), false);
}

bool PathShape::ContainsPolygon(PathShape* other)
{
    if (!other || other == this || prims.IsEmpty() || other->prims.IsEmpty())
        return false;
    if (!BoundsInside(*this, *other))
        return false;
    QVector<Edge> mine;
    CollectEdges(*this, 0.0f, mine);
    if (verts.Size() > 8 && other->verts.Size() > 8) {
        // A box around the other outline that lies wholly inside answers at
        // once without walking its edges.
        const Rect2 r = other->GetBounds();
        const Vec2d c[4] = {Vec2d(r.x, r.y), Vec2d(r.Right(), r.y), Vec2d(r.Right(), r.Bottom()),
                            Vec2d(r.x, r.Bottom())};
        QVector<Edge> box;
        for (int k = 0; k < 4; ++k)
            box.append(Edge{c[k], c[(k + 1) % 4]});
        bool cornersInside = true;
        for (const Vec2d& p : c)
            cornersInside = cornersInside && PointInside(mine, p);
        if (cornersInside && !AnyCrossing(mine, box))
            return true;
    }
    QVector<Edge> theirs;
    CollectEdges(*other, 0.0f, theirs);
    return ContainsByEdges(mine, CollectVertices(*other), theirs);
}

bool PathShape::EnclosesBoundingBoxOf(PathShape* other)
{
    if (!other || other == this || prims.IsEmpty() || other->prims.IsEmpty())
        return false;
    if (!BoundsInside(*this, *other))
        return false;
    // Chords in each path's own coordinates: the tree builder compares
    // outlines that were baked into one space beforehand.
    QVector<Edge> mine;
    CollectEdges(*this, 0.0f, mine, true);
    for (const Vec2d& p : CollectVertices(*other, true))
        if (!PointInside(mine, p))
            return false;
    return !OutlinesCross(CollectPieces(*this, true, true), CollectPieces(*other, true, true), true);
}

bool PathShape::ConvexContainsShape(PathShape* other, bool checkBounds)
{
    if (!other)
        return false;
    if (checkBounds && !BoundsInside(*this, *other))
        return false;
    if (other->prims.IsEmpty())
        return true;
    const Matrix2x3 wo = other->GetWorldMatrix();
    QVector<Point2> points;
    for (const PathPrim& p : other->prims) {
        const PathVertex& a = other->verts[p.p0];
        const PathVertex& b = other->verts[p.p1];
        points.append(wo.Map(a.Pos()));
        if (p.IsBezier()) {
            // The curve lies in the hull of its control points.
            points.append(wo.Map(a.C0()));
            points.append(wo.Map(b.C1()));
        }
        points.append(wo.Map(b.Pos()));
    }
    const Matrix2x3 wc = GetWorldMatrix();
    QVector<Edge> edges;
    for (const PathPrim& p : prims) {
        const PathVertex& a = verts[p.p0];
        const PathVertex& b = verts[p.p1];
        const Point2 pa = wc.Map(a.Pos());
        const Point2 pb = wc.Map(b.Pos());
        if (p.IsBezier()) {
            const Point2 c0 = wc.Map(a.C0());
            const Point2 c1 = wc.Map(b.C1());
            edges.append(Edge{Vec2d(pa.x, pa.y), Vec2d(c0.x, c0.y)});
            edges.append(Edge{Vec2d(c0.x, c0.y), Vec2d(c1.x, c1.y)});
            edges.append(Edge{Vec2d(c1.x, c1.y), Vec2d(pb.x, pb.y)});
        } else {
            edges.append(Edge{Vec2d(pa.x, pa.y), Vec2d(pb.x, pb.y)});
        }
    }
    int sign = 0;
    for (const Point2& q : points) {
        const Vec2d v(q.x, q.y);
        for (const Edge& e : edges) {
            const double side = Orient(e.a, e.b, v);
            if (side == 0.0)
                continue;
            const int s = side > 0.0 ? 1 : -1;
            if (sign == 0)
                sign = s;
            else if (s != sign)
                return false;
        }
    }
    return true;
}

bool PathShape::IsConvexPolygon() const
{
    const int n = prims.Size();
    for (int i = 0; i < n; ++i)
        if (prims[i].IsBezier())
            return false;
    // Every node must turn by at least a right angle, and all of them the
    // same way: right-angled turns alone would pass an L or a U, and the
    // cut-shapes command would then trust the fast test for a concave cutter.
    int turn = 0;
    for (int i = 0; i < n; ++i) {
        const Point2 s = verts[prims[i].p0].Pos();
        const Point2 e = verts[prims[i].p1].Pos();
        const Point2 next = verts[prims[(i + 1) % n].p1].Pos();
        const Point2 a = e - s;
        const Point2 b = next - e;
        if (a.x * b.x + a.y * b.y > 0.0f)
            return false;
        const float cross = a.x * b.y - a.y * b.x;
        const int t = cross > 0.0f ? 1 : (cross < 0.0f ? -1 : 0);
        if (t != 0 && turn != 0 && t != turn)
            return false;
        if (t != 0)
            turn = t;
    }
    return true;
}

bool PathShape::IsInsideAtSegment(int prim, float dx, float dy)
{
    if (!IsClosed())
        return true;
    if (prim < 0 || prim >= prims.Size())
        return false;
    const Point2 a = verts[prims[prim].p0].Pos();
    const Point2 b = verts[prims[prim].p1].Pos();
    if ((dx != 0.0f && a.y == b.y) || (dy != 0.0f && a.x == b.x))
        return false;
    const Point2 probe((a.x + b.x) * 0.5f + dx, (a.y + b.y) * 0.5f + dy);
    // Stored positions, so the probe is placed by the path's own matrix.
    return ContainsPoint(GetWorldMatrix().Map(probe));
}

bool PathShape::IsInsideAtSegmentPlusX(int prim) { return IsInsideAtSegment(prim, 0.001f, 0.0f); }
bool PathShape::IsInsideAtSegmentMinusX(int prim) { return IsInsideAtSegment(prim, -0.001f, 0.0f); }
bool PathShape::IsInsideAtSegmentPlusY(int prim) { return IsInsideAtSegment(prim, 0.0f, 0.001f); }
bool PathShape::IsInsideAtSegmentMinusY(int prim) { return IsInsideAtSegment(prim, 0.0f, -0.001f); }

bool PathShape::IsDuplicateOf(const PathShape& other, float tolerance) const
{
    const int n = prims.Size();
    if (n == 0 || n != other.prims.Size() || verts.IsEmpty())
        return false;
    const Matrix2x3 wa = GetWorldMatrix();
    const Matrix2x3 wb = other.GetWorldMatrix();
    const float tol2 = tolerance * tolerance;
    auto near = [&](const Point2& a, const Point2& b) { return (a - b).LengthSquared() <= tol2; };
    // Whether this prim i matches the other's prim j, run forwards or backwards.
    auto matches = [&](int i, int j, bool backwards) {
        const PathPrim& p = prims[i];
        const PathPrim& q = other.prims[j];
        if (p.type != q.type)
            return false;
        const PathVertex& pa = verts[p.p0];
        const PathVertex& pb = verts[p.p1];
        const PathVertex& qa = other.verts[backwards ? q.p1 : q.p0];
        const PathVertex& qb = other.verts[backwards ? q.p0 : q.p1];
        if (!near(wa.Map(pa.Pos()), wb.Map(qa.Pos())) || !near(wa.Map(pb.Pos()), wb.Map(qb.Pos())))
            return false;
        if (!p.IsBezier())
            return true;
        if (!backwards)
            return near(wa.Map(pa.C0()), wb.Map(qa.C0())) && near(wa.Map(pb.C1()), wb.Map(qb.C1()));
        // Reversed: this start's outgoing handle is the other end's incoming one.
        return near(wa.Map(pa.C0()), wb.Map(qa.C1())) && near(wa.Map(pb.C1()), wb.Map(qb.C0()));
    };
    int start = -1;
    bool backwards = false;
    for (int j = 0; j < n && start < 0; ++j) {
        if (matches(0, j, false))
            start = j;
        else if (matches(0, j, true)) {
            start = j;
            backwards = true;
        }
    }
    if (start < 0)
        return false;
    for (int i = 1; i < n; ++i) {
        const int j = backwards ? ((start - i) % n + n) % n : (start + i) % n;
        if (!matches(i, j, backwards))
            return false;
    }
    return true;
}
