#include "foundation/curvemath.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>

#include "foundation/rect2lanes.h"
#endif

Point2 BezierPointAt(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float t)
{
    const float u = 1.0f - t;
    const float b0 = u * u * u;
    const float b1 = 3.0f * u * u * t;
    const float b2 = 3.0f * u * t * t;
    const float b3 = t * t * t;
    return Point2(b0 * p0.x + b1 * c1.x + b2 * c2.x + b3 * p3.x, b0 * p0.y + b1 * c1.y + b2 * c2.y + b3 * p3.y);
}

Point2 BezierTangentAt(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float t)
{
    const Point2 a = (p3 - c2 * 3.0f + c1 * 3.0f - p0) * 3.0f;
    const Point2 b = (c2 * 3.0f - c1 * 6.0f + p0 * 3.0f) * 2.0f;
    const Point2 c = (c1 - p0) * 3.0f;
    return a * (t * t) + b * t + c;
}

bool IsBezierFlat(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float tolSq)
{
    const Point2 mid = Bezier(p0, c1, c2, p3).SplitHalf().p[3];
    return (mid - (p0 + p3) * 0.5f).LengthSquared() <= tolSq;
}

namespace {

// Vector traits so that one subdivision serves both precisions.
float LineDistance(const Point2& p, const Point2& a, const Point2& b) { return DistancePointToLine(p, a, b); }
double LineDistance(const Vec2d& p, const Vec2d& a, const Vec2d& b) { return DistancePointToLineD(p, a, b); }
float SquaredLength(const Point2& p) { return p.LengthSquared(); }
double SquaredLength(const Vec2d& p) { return p.LengthSquared(); }

constexpr int kMaxSubdivisionDepth = 10;

// Where the subdivision's points go: a list, or (FlattenedBounds below)
// straight into a bounding rectangle, which lets a piece whose control
// points it already holds go unvisited (every point of the piece lies
// within them, and the float midpoints of values within a range stay
// within it).
template <class P>
bool Covers(const QVector<P>&, const P&, const P&, const P&, const P&)
{
    return false;
}
template <class P>
void Put(QVector<P>& out, const P& p)
{
    out.append(p);
}
bool Covers(const Rect2& r, const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    // Rect2::ContainsPoint's test, with the far edges worked out once: this
    // runs at every step of every curve whose bounds are taken.
    const float right = r.Right();
    const float bottom = r.Bottom();
    auto in = [&](const Point2& p) { return r.x <= p.x && p.x <= right && r.y <= p.y && p.y <= bottom; };
    return in(a) && in(b) && in(c) && in(d);
}

// A curve cut at its middle (de Casteljau at t = 1/2), and whether the cut
// is needed: the midpoint lies more than the tolerance off the chord, or, for
// the whole curve only, a control point does (an S-shaped curve can have its
// midpoint on the chord).
template <class P, class F>
struct HalvedBezier {
    P q0, r0, mid, r1, q2;
    bool split;

    HalvedBezier(const P& p0, const P& c1, const P& c2, const P& p3, F tolSq, bool whole)
    {
        const F half = F(0.5);
        q0 = (p0 + c1) * half;
        const P q1 = (c1 + c2) * half;
        q2 = (c2 + p3) * half;
        r0 = (q0 + q1) * half;
        r1 = (q1 + q2) * half;
        mid = (r0 + r1) * half;
        split = tolSq < SquaredLength(mid - (p0 + p3) * half);
        if (!split && whole && tolSq < SquaredLength(p3 - p0)) {
            const F d1 = LineDistance(c1, p0, p3);
            const F d2 = LineDistance(c2, p0, p3);
            split = tolSq < d1 * d1 || tolSq < d2 * d2;
        }
    }
};

template <class P, class F, class Out>
void SubdivideBezier(const P& p0, const P& c1, const P& c2, const P& p3, F tolSq, bool first, int depth, Out& out)
{
    if (depth >= kMaxSubdivisionDepth) {
        qDebug("subDiv depth >= 10 - this is probably bad");
        return;
    }
    if (Covers(out, p0, c1, c2, p3))
        return;
    const HalvedBezier<P, F> h(p0, c1, c2, p3, tolSq, first);
    if (h.split) {
        SubdivideBezier(p0, h.q0, h.r0, h.mid, tolSq, false, depth + 1, out);
        Put(out, h.mid);
        SubdivideBezier(h.mid, h.r1, h.q2, p3, tolSq, false, depth + 1, out);
    } else {
        Put(out, h.mid);
    }
}

} // namespace

void FlattenBezier(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float tolerance,
                   QVector<Point2>& out)
{
    out.append(p0);
    SubdivideBezier(p0, c1, c2, p3, tolerance * tolerance, true, 0, out);
    out.append(p3);
}

namespace {

// The subdivision below the whole curve for bounds alone: the same pieces,
// split by the same tests, their midpoints included in the same order, so
// the rectangle ends as the same floats. Written out on loose floats (two
// points to a vector register where there are such), with the far edges
// kept rather than worked out at every piece and a covered piece turned
// away before the call: the paths' bounds of a large drawing visit millions
// of pieces, and the general form spent as much on passing points and on
// the calls as on the arithmetic. Lane by lane a vector sum or product is
// the very float the single one is.
class FlattenedBounds
{
public:
#if defined(__SSE2__)
    // The rectangle is kept in registers while the curve is walked and
    // written back by Finish. Most pieces a walk visits lie at the curve's
    // extremes, so nearly every midpoint it includes widens the rectangle.
    FlattenedBounds(Rect2& bounds, float tolSq)
        : r(bounds)
        , lanes(bounds)
        , tolSq(tolSq)
    {
    }

    void Include(float px, float py) { Include(_mm_setr_ps(px, py, 0.0f, 0.0f)); }

    // The point in the low two lanes; the upper two are not looked at.
    void Include(__m128 p) { lanes.Include(p); }

    void Finish() { lanes.WriteTo(r); }

    // A piece is two registers: its start and first control point, its
    // second control point and end.
    void Child(__m128 a, __m128 b, int depth)
    {
        if (depth >= kMaxSubdivisionDepth) {
            qDebug("subDiv depth >= 10 - this is probably bad");
            return;
        }
        const __m128 low = lanes.low, high = lanes.high;
        const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(low, a), _mm_cmple_ps(a, high)),
                                     _mm_and_ps(_mm_cmple_ps(low, b), _mm_cmple_ps(b, high)));
        if (_mm_movemask_ps(in) == 0xF)
            return;
        Piece(a, b, depth);
    }

    void Piece(__m128 a, __m128 b, int depth)
    {
        const __m128 half = _mm_set1_ps(0.5f);
        // q0, q1 from the control points taken pairwise, q2 in the low half.
        const __m128 q01 = _mm_mul_ps(_mm_add_ps(a, _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 2))), half);
        const __m128 q2 = _mm_mul_ps(_mm_add_ps(b, _mm_movehl_ps(b, b)), half);
        const __m128 r01 = _mm_mul_ps(_mm_add_ps(q01, _mm_shuffle_ps(q01, q2, _MM_SHUFFLE(1, 0, 3, 2))), half);
        const __m128 mid = _mm_mul_ps(_mm_add_ps(r01, _mm_movehl_ps(r01, r01)), half);
        const __m128 chord = _mm_mul_ps(_mm_add_ps(a, _mm_movehl_ps(b, b)), half);
        const __m128 e = _mm_sub_ps(mid, chord);
        const __m128 sq = _mm_mul_ps(e, e);
        const float lengthSq = _mm_cvtss_f32(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1))));
        if (tolSq < lengthSq) {
            Child(_mm_movelh_ps(a, q01), _mm_movelh_ps(r01, mid), depth + 1);
            Include(mid);
            Child(_mm_shuffle_ps(mid, r01, _MM_SHUFFLE(3, 2, 1, 0)), _mm_shuffle_ps(q2, b, _MM_SHUFFLE(3, 2, 1, 0)),
                  depth + 1);
        } else {
            Include(mid);
        }
    }

    void Child(float p0x, float p0y, float c1x, float c1y, float c2x, float c2y, float p3x, float p3y, int depth)
    {
        Child(_mm_setr_ps(p0x, p0y, c1x, c1y), _mm_setr_ps(c2x, c2y, p3x, p3y), depth);
    }

private:
    Rect2& r;
    Rect2Lanes lanes;
    const float tolSq;
#else
    FlattenedBounds(Rect2& bounds, float tolSq)
        : r(bounds)
        , right(bounds.Right())
        , bottom(bounds.Bottom())
        , tolSq(tolSq)
    {
    }

    void Include(float px, float py)
    {
        if (r.x <= px && px <= right && r.y <= py && py <= bottom)
            return;
        r.IncludePoint(Point2(px, py));
        right = r.Right();
        bottom = r.Bottom();
    }

    void Finish() {}

    bool In(float px, float py) const { return r.x <= px && px <= right && r.y <= py && py <= bottom; }

    // A piece below the top: the top's extra test of the control points
    // does not apply.
    void Piece(float p0x, float p0y, float c1x, float c1y, float c2x, float c2y, float p3x, float p3y, int depth)
    {
        const float half = 0.5f;
        const float q0x = (p0x + c1x) * half, q0y = (p0y + c1y) * half;
        const float q1x = (c1x + c2x) * half, q1y = (c1y + c2y) * half;
        const float q2x = (c2x + p3x) * half, q2y = (c2y + p3y) * half;
        const float r0x = (q0x + q1x) * half, r0y = (q0y + q1y) * half;
        const float r1x = (q1x + q2x) * half, r1y = (q1y + q2y) * half;
        const float mx = (r0x + r1x) * half, my = (r0y + r1y) * half;
        const float ex = mx - (p0x + p3x) * half, ey = my - (p0y + p3y) * half;
        if (tolSq < ex * ex + ey * ey) {
            Child(p0x, p0y, q0x, q0y, r0x, r0y, mx, my, depth + 1);
            Include(mx, my);
            Child(mx, my, r1x, r1y, q2x, q2y, p3x, p3y, depth + 1);
        } else {
            Include(mx, my);
        }
    }

    // The checks every piece starts with: the depth limit, then whether the
    // rectangle already holds its control points.
    void Child(float p0x, float p0y, float c1x, float c1y, float c2x, float c2y, float p3x, float p3y, int depth)
    {
        if (depth >= kMaxSubdivisionDepth) {
            qDebug("subDiv depth >= 10 - this is probably bad");
            return;
        }
        if (In(p0x, p0y) && In(c1x, c1y) && In(c2x, c2y) && In(p3x, p3y))
            return;
        Piece(p0x, p0y, c1x, c1y, c2x, c2y, p3x, p3y, depth);
    }

private:
    Rect2& r;
    float right;
    float bottom;
    const float tolSq;
#endif
};

} // namespace

void IncludeFlattenedBezier(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float tolerance,
                            Rect2& bounds)
{
    bounds.IncludePoint(p0);
    const float tolSq = tolerance * tolerance;
    // The whole curve as the general subdivision takes it (its S-shape
    // test), its two halves through the bounds' own.
    if (!Covers(bounds, p0, c1, c2, p3)) {
        const HalvedBezier<Point2, float> h(p0, c1, c2, p3, tolSq, true);
        FlattenedBounds sink(bounds, tolSq);
        if (h.split) {
            sink.Child(p0.x, p0.y, h.q0.x, h.q0.y, h.r0.x, h.r0.y, h.mid.x, h.mid.y, 1);
            sink.Include(h.mid.x, h.mid.y);
            sink.Child(h.mid.x, h.mid.y, h.r1.x, h.r1.y, h.q2.x, h.q2.y, p3.x, p3.y, 1);
        } else {
            sink.Include(h.mid.x, h.mid.y);
        }
        sink.Finish();
    }
    bounds.IncludePoint(p3);
}

void FlattenBezierD(const Vec2d& p0, const Vec2d& c1, const Vec2d& c2, const Vec2d& p3, double tolerance,
                    QVector<Vec2d>& out)
{
    out.append(p0);
    SubdivideBezier(p0, c1, c2, p3, tolerance * tolerance, true, 0, out);
    out.append(p3);
}

float NearestBezierParamSearch(int passes, const Point2& point, float t0, float t1, int steps, const Point2& p0,
                               const Point2& c1, const Point2& c2, const Point2& p3)
{
    steps = std::max(steps, 1);
    for (; passes >= 1; --passes) {
        const float step = (t1 - t0) / float(steps);
        float best = 0.0f;
        float bestDistSq = 1e26f;
        for (int k = 0; k <= steps; ++k) {
            const float t = t0 + float(k) * step;
            const float d = (BezierPointAt(p0, c1, c2, p3, t) - point).LengthSquared();
            if (d < bestDistSq) {
                bestDistSq = d;
                best = t;
            }
        }
        t0 = std::max(0.0f, best - step);
        t1 = std::min(1.0f, best + step);
    }
    return (t0 + t1) * 0.5f;
}

float NearestBezierParam(const Point2& point, const Point2& p0, const Point2& c1, const Point2& c2,
                         const Point2& p3)
{
    return NearestBezierParamSearch(10, point, 0.0f, 1.0f, 8, p0, c1, c2, p3);
}

float DistanceToBezier(const Point2& point, const Point2& p0, const Point2& c1, const Point2& c2,
                       const Point2& p3, float& t)
{
    t = NearestBezierParam(point, p0, c1, c2, p3);
    return (BezierPointAt(p0, c1, c2, p3, t) - point).Length();
}

bool PointNearBezier(const Point2& point, const Bezier& curve, float tol, int& splits)
{
    Rect2 box = Rect2::FromPoints(curve.p0, curve.c1);
    box.IncludePoint(curve.c2);
    box.IncludePoint(curve.p3);
    if (splits == 10)
        return true;
    if (!box.ContainsPointWithMargin(point, tol))
        return false;
    const float tolSq = tol * tol;
    if ((point - curve.p0).LengthSquared() <= tolSq || (point - curve.p3).LengthSquared() <= tolSq)
        return true;
    const BezierSplit halves = curve.SplitHalf();
    ++splits;
    return PointNearBezier(point, halves.First(), tol, splits) || PointNearBezier(point, halves.Second(), tol, splits);
}

float DistancePointToLine(const Point2& point, const Point2& a, const Point2& b)
{
    const Point2 ab = b - a;
    const float lenSq = ab.LengthSquared();
    if (lenSq == 0.0f)
        return (point - a).Length();
    return std::fabs((a - point).Cross(ab)) / std::sqrt(lenSq);
}

float ProjectPointToLine(const Point2& point, const Point2& a, const Point2& b, float& t)
{
    const Point2 ab = b - a;
    const float lenSq = ab.LengthSquared();
    if (lenSq == 0.0f) {
        t = 0.0f;
        return (point - a).Length();
    }
    t = (point - a).Dot(ab) / lenSq;
    return std::fabs((a - point).Cross(ab)) / std::sqrt(lenSq);
}

double DistancePointToLineD(const Vec2d& point, const Vec2d& a, const Vec2d& b)
{
    const Vec2d ab = b - a;
    const double lenSq = ab.LengthSquared();
    if (lenSq == 0.0)
        return (point - a).Length();
    return std::fabs((a - point).Cross(ab)) / double(std::sqrt(float(lenSq)));
}

double ProjectPointToLineD(const Vec2d& point, const Vec2d& a, const Vec2d& b, double& t)
{
    const Vec2d ab = b - a;
    const double lenSq = ab.LengthSquared();
    if (lenSq == 0.0) {
        t = 0.0;
        return (point - a).Length();
    }
    t = (point - a).Dot(ab) / lenSq;
    return std::fabs((a - point).Cross(ab)) / std::sqrt(lenSq);
}

float DistancePointToSegment(const Point2& point, const Point2& a, const Point2& b)
{
    float t = 0.0f;
    const float perpendicular = ProjectPointToLine(point, a, b, t);
    if (t < 0.0f)
        return (point - a).Length();
    if (t > 1.0f)
        return (point - b).Length();
    return perpendicular;
}

float MaxDeviationFromChord(const QVector<Point2>& points)
{
    float worst = 0.0f;
    if (points.size() <= 2)
        return worst;
    const Point2 a = points.first();
    const Point2 b = points.last();
    for (int i = 1; i + 1 < points.size(); ++i)
        worst = std::max(worst, DistancePointToSegment(points[i], a, b));
    return worst;
}

bool SegmentIntersectsRect(const Point2& a, const Point2& b, const Rect2& r)
{
    const float minX = r.x, maxX = r.x + r.w, minY = r.y, maxY = r.y + r.h;
    if ((a.y < minY && b.y < minY) || (a.y > maxY && b.y > maxY) || (a.x < minX && b.x < minX) ||
        (a.x > maxX && b.x > maxX))
        return false;
    const float dy = b.y - a.y;
    const float dx = b.x - a.x;
    if (std::fabs(dy) > 1e-5f) {
        for (float edgeY : {minY, maxY}) {
            const float x = a.x + dx * (edgeY - a.y) / dy;
            if (x >= minX && x <= maxX)
                return true;
        }
    }
    if (std::fabs(dx) > 1e-5f) {
        for (float edgeX : {minX, maxX}) {
            const float y = a.y + dy * (edgeX - a.x) / dx;
            if (y >= minY && y <= maxY)
                return true;
        }
    }
    return false;
}
