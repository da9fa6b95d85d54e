#include "foundation/intersections.h"

#include "foundation/curvemath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

struct Box
{
    float minX, minY, maxX, maxY;
};

Box SplitBox(const Bezier& c)
{
    const BezierSplit s = c.SplitHalf();
    Box b{s.p[0].x, s.p[0].y, s.p[0].x, s.p[0].y};
    for (const Point2& p : s.p) {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// A piece counts as straight only when its control points, not just its
// midpoint, lie within the tolerance of its chord: an S-curve can have its
// midpoint exactly on the chord while bending far away on both sides.
bool FlatForCrossing(const Bezier& c, float tolSq)
{
    if (!IsBezierFlat(c, tolSq))
        return false;
    if ((c.p3 - c.p0).LengthSquared() <= tolSq)
        return (c.c1 - c.p0).LengthSquared() <= tolSq && (c.c2 - c.p0).LengthSquared() <= tolSq;
    const float d1 = DistancePointToLine(c.c1, c.p0, c.p3);
    const float d2 = DistancePointToLine(c.c2, c.p0, c.p3);
    return d1 * d1 <= tolSq && d2 * d2 <= tolSq;
}

struct CrossingSearch
{
    CrossingSearch(float squaredTolerance, QVector<Point2>& pointsOut, QVector<float>& paramsOut)
        : tolSq(squaredTolerance), points(pointsOut), params(paramsOut), firstOwn(pointsOut.size())
    {
    }

    float tolSq;
    QVector<Point2>& points;
    QVector<float>& params;
    int firstOwn;  // where this search's own results start
    // The point where the two halves of one curve meet in a self-test: the
    // halves join there, they do not cross.
    bool hasJoint = false;
    Point2 joint;
    // The parameter range A was given at the top; its ends are A's own ends.
    float rangeStart = 0.0f;
    float rangeEnd = 1.0f;

    // Flat pieces meet as straight segments p0->p3.
    bool Leaf(const Bezier& a, const Bezier& b, float t0, float t1)
    {
        // Two pieces that start at one point: the crossing there, if any, is
        // also the end of the pieces before them, where it is found once.
        // Pieces that meet end to start are tested: two curves can cross
        // exactly at a subdivision point.
        if (a.p0 == b.p0)
            return false;
        const Point2 r = a.p3 - a.p0;
        const Point2 s = b.p3 - b.p0;
        const float det = r.Cross(s);
        if (det == 0.0f)
            return false;
        const Point2 qp = b.p0 - a.p0;
        float u = qp.Cross(s) / det;
        const float v = qp.Cross(r) / det;
        // A crossing at a shared end of two pieces lies at u or v of 0 or 1,
        // which rounding may put a hair outside.
        constexpr float kEnd = 1e-5f;
        if (u < -kEnd || u > 1.0f + kEnd || v < -kEnd || v > 1.0f + kEnd)
            return false;
        u = std::clamp(u, 0.0f, 1.0f);
        const Point2 point = a.p0 + r * u;
        if (hasJoint && point.IsNear(joint))
            return false;
        const float t = t0 + (t1 - t0) * ((point - a.p0).Dot(r) / r.LengthSquared());
        // Crossings at A's own end points are joints with the neighbouring
        // segments, whatever range A's parameters are mapped into.
        const float span = rangeEnd - rangeStart;
        const float own = span != 0.0f ? (t - rangeStart) / span : 0.0f;
        if (!(own > 1e-5f && own < 0.99999f))
            return false;
        // A crossing on the border of two pieces shows up in both of them: report it once.
        for (int k = firstOwn; k < points.size(); ++k)
            if (points[k].IsNear(point) && std::fabs(params[k] - t) < 1e-4f)
                return false;
        points.append(point);
        params.append(t);
        return true;
    }

    bool Recurse(const Bezier& a, const Bezier& b, float t0, float t1, int depth)
    {
        if (depth > 24)
            return false;
        if (depth < 2 && (a.p0 - b.p0).LengthSquared() < 1e-6f && (a.c1 - b.c1).LengthSquared() < 1e-6f &&
            (a.c2 - b.c2).LengthSquared() < 1e-6f && (a.p3 - b.p3).LengthSquared() < 1e-6f)
            return false;
        if (FlatForCrossing(a, tolSq) && FlatForCrossing(b, tolSq))
            return Leaf(a, b, t0, t1);

        const int before = points.size();
        const float m = t0 + (t1 - t0) * 0.5f;
        if (depth < 2) {
            const BezierSplit sa = a.SplitHalf();
            const BezierSplit sb = b.SplitHalf();
            const Bezier a1 = sa.First(), a2 = sa.Second(), b1 = sb.First(), b2 = sb.Second();
            if (BezierBoxesOverlap(a1, b1))
                Recurse(a1, b1, t0, m, depth + 1);
            if (BezierBoxesOverlap(a1, b2))
                Recurse(a1, b2, t0, m, depth + 1);
            if (BezierBoxesOverlap(a2, b1))
                Recurse(a2, b1, m, t1, depth + 1);
            if (BezierBoxesOverlap(a2, b2))
                Recurse(a2, b2, m, t1, depth + 1);
        } else if ((a.p3 - a.p0).LengthSquared() >= (b.p3 - b.p0).LengthSquared()) {
            const BezierSplit sa = a.SplitHalf();
            const Bezier a1 = sa.First(), a2 = sa.Second();
            if (BezierBoxesOverlap(a1, b))
                Recurse(a1, b, t0, m, depth + 1);
            if (BezierBoxesOverlap(a2, b))
                Recurse(a2, b, m, t1, depth + 1);
        } else {
            const BezierSplit sb = b.SplitHalf();
            const Bezier b1 = sb.First(), b2 = sb.Second();
            if (BezierBoxesOverlap(a, b1))
                Recurse(a, b1, t0, t1, depth + 1);
            if (BezierBoxesOverlap(a, b2))
                Recurse(a, b2, t0, t1, depth + 1);
        }
        return points.size() > before;
    }
};

} // namespace

bool BezierBoxesOverlap(const Bezier& a, const Bezier& b)
{
    const Box ba = SplitBox(a);
    const Box bb = SplitBox(b);
    return !(ba.minX > bb.maxX || bb.minX > ba.maxX || ba.minY > bb.maxY || bb.minY > ba.maxY);
}

bool IntersectBeziers(const Bezier& a, const Bezier& b, float tolerance, QVector<Point2>& points,
                      QVector<float>& params, float t0, float t1)
{
    const int before = points.size();
    if (BezierBoxesOverlap(a, b)) {
        CrossingSearch search{tolerance * tolerance, points, params};
        search.rangeStart = t0;
        search.rangeEnd = t1;
        search.Recurse(a, b, t0, t1, 0);
    }
    return points.size() > before;
}

bool Bezier::FindSelfIntersections(float tolerance, QVector<Point2>& points, QVector<float>& params) const
{
    const BezierSplit halves = SplitHalf();
    const Bezier h1 = halves.First();
    const Bezier h2 = halves.Second();
    QVector<Point2> foundPoints;
    QVector<float> foundParams;
    CrossingSearch search{tolerance * tolerance, foundPoints, foundParams};
    search.hasJoint = true;
    search.joint = h1.p3;
    if (BezierBoxesOverlap(h1, h2))
        search.Recurse(h1, h2, 0.0f, 0.5f, 0);
    if (BezierBoxesOverlap(h2, h1))
        search.Recurse(h2, h1, 0.5f, 1.0f, 0);
    const int before = points.size();
    for (int i = 0; i < foundPoints.size(); ++i) {
        if (foundParams[i] == 0.5f)
            continue;
        points.append(foundPoints[i]);
        params.append(foundParams[i]);
    }
    return points.size() > before;
}

bool IntersectSegmentBezier(const Point2& a, const Point2& b, const Bezier& curve, QVector<Point2>& points,
                            QVector<float>& params)
{
    for (const Point2& end : {a, b}) {
        float t = 0.0f;
        if (DistanceToBezier(end, curve.p0, curve.c1, curve.c2, curve.p3, t) < 1e-4f && t >= 0.0f && t <= 1.0f) {
            points.append(end);
            params.append(t);
        }
    }
    {
        float t = 0.0f;
        if (ProjectPointToLine(curve.p0, a, b, t) < 1e-4f && t >= 0.0f && t <= 1.0f) {
            points.append(curve.p0);
            params.append(0.0f);
        }
        if (ProjectPointToLine(curve.p3, a, b, t) < 1e-4f && t >= 0.0f && t <= 1.0f) {
            points.append(curve.p3);
            params.append(1.0f);
        }
    }

    const Point2& p0 = curve.p0;
    const Point2& c1 = curve.c1;
    const Point2& c2 = curve.c2;
    const Point2& p3 = curve.p3;
    const float ax = -p0.x + 3 * c1.x - 3 * c2.x + p3.x, ay = -p0.y + 3 * c1.y - 3 * c2.y + p3.y;
    const float bx = 3 * p0.x - 6 * c1.x + 3 * c2.x, by = 3 * p0.y - 6 * c1.y + 3 * c2.y;
    const float cx = 3 * c1.x - 3 * p0.x, cy = 3 * c1.y - 3 * p0.y;
    const float dx = p0.x, dy = p0.y;
    // The line I*x + H*y + K = 0 through a and b.
    const float h = a.x - b.x;
    const float i = b.y - a.y;
    const float k = (b.x - a.x) * a.y + (a.y - b.y) * a.x;
    const auto roots = SolveCubic01(ay * h + ax * i, by * h + bx * i, cy * h + cx * i, dy * h + dx * i + k);

    const float minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const float minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    for (float t : roots) {
        if (t < 0.0f || t > 1.0f)
            continue;
        const Point2 p = curve.PointAt(t);
        if (maxX - minX > 1e-4f && (p.x < minX - 4e-4f || p.x > maxX + 4e-4f))
            continue;
        if (maxY - minY > 1e-4f && (p.y < minY - 4e-4f || p.y > maxY + 4e-4f))
            continue;
        points.append(p);
        params.append(t);
    }
    return !points.isEmpty();
}

bool SegmentHitsBezier(const Point2& a, const Point2& b, const Bezier& curve, QVector<Point2>& points,
                       QVector<float>& params)
{
    // Only the points found here count: earlier contents of the caller's vector say
    // nothing about this segment.
    const int before = points.size();
    IntersectSegmentBezier(a, b, curve, points, params);
    for (int i = before; i < points.size(); ++i)
        if (DistancePointToSegment(points[i], a, b) < 1e-5f)
            return true;
    return false;
}

namespace {

// Value of the polynomial and its derivative.
double Cubic(double a3, double a2, double a1, double a0, double t) { return ((a3 * t + a2) * t + a1) * t + a0; }
double CubicSlope(double a3, double a2, double a1, double t) { return (3 * a3 * t + 2 * a2) * t + a1; }

// A few Newton steps against the full equation, each kept only when it improves the
// residual: the closed forms lose digits when the leading terms are small.
double Polish(double a3, double a2, double a1, double a0, double t)
{
    for (int n = 0; n < 3; ++n) {
        const double slope = CubicSlope(a3, a2, a1, t);
        if (slope == 0.0 || !std::isfinite(slope))
            break;
        const double next = t - Cubic(a3, a2, a1, a0, t) / slope;
        if (!(std::fabs(Cubic(a3, a2, a1, a0, next)) < std::fabs(Cubic(a3, a2, a1, a0, t))))
            break;
        t = next;
    }
    return t;
}

int SolveQuadratic(double a2, double a1, double a0, double roots[2])
{
    const double scale = std::max({std::fabs(a2), std::fabs(a1), std::fabs(a0)});
    if (scale == 0.0)
        return 0;  // 0 = 0 holds everywhere: no isolated root
    if (std::fabs(a2) <= 1e-12 * scale) {
        if (a1 == 0.0)
            return 0;
        roots[0] = -a0 / a1;
        return 1;
    }
    const double disc = a1 * a1 - 4 * a2 * a0;
    if (disc < 0.0)
        return 0;
    const double q = -0.5 * (a1 + std::copysign(std::sqrt(disc), a1));
    if (q == 0.0) {
        roots[0] = 0.0;
        return 1;
    }
    roots[0] = q / a2;
    roots[1] = a0 / q;
    return 2;
}

} // namespace

std::array<float, 3> SolveCubic01(float a3f, float a2f, float a1f, float a0f)
{
    const double a3 = a3f, a2 = a2f, a1 = a1f, a0 = a0f;
    double roots[3] = {-1, -1, -1};
    int count = 0;

    const double lower = std::max({std::fabs(a2), std::fabs(a1), std::fabs(a0)});
    if (std::fabs(a3) <= 1e-7 * lower || a3 == 0.0) {
        // The cubic term cannot move a root in [0, 1] by more than rounding: dividing by
        // it would only produce non-numbers and lose every crossing.
        count = SolveQuadratic(a2, a1, a0, roots);
    } else {
        const double g = a2 / a3, f = a1 / a3, c = a0 / a3;
        const double q = (3 * f - g * g) / 9;
        const double r = (9 * g * f - 27 * c - 2 * g * g * g) / 54;
        const double d = q * q * q + r * r;
        if (d >= 0) {
            auto signedCbrt = [](double v) { return std::copysign(std::pow(std::fabs(v), 0.3333333333333333), v); };
            const double s = signedCbrt(r + std::sqrt(d));
            const double t = signedCbrt(r - std::sqrt(d));
            roots[0] = s + t - g / 3;
            count = 1;
            if (std::fabs(std::sqrt(3.0) * (s - t) / 2) == 0.0) {
                roots[1] = roots[2] = -g / 3 - (s + t) / 2;
                count = 3;
            }
        } else {
            const double theta = std::acos(std::clamp(r / std::sqrt(-q * q * q), -1.0, 1.0));
            const double offsets[3] = {0.0, 6.2831854820251465, 12.566370964050293};
            for (int k = 0; k < 3; ++k)
                roots[k] = 2 * std::sqrt(-q) * std::cos((theta + offsets[k]) / 3) - g / 3;
            count = 3;
        }
    }

    std::array<float, 3> out = {-1.0f, -1.0f, -1.0f};
    int valid = 0;
    for (int k = 0; k < count; ++k) {
        const double t = Polish(a3, a2, a1, a0, roots[k]);
        if (t >= 0.0 && t <= 1.0)
            out[valid++] = float(t);
    }
    // At most three values: a plain insertion sort.
    for (int i = 1; i < valid; ++i)
        for (int j = i; j > 0 && out[j - 1] > out[j]; --j)
            std::swap(out[j - 1], out[j]);
    return out;
}

bool IntersectLines(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, Point2& out)
{
    const Point2 r = a2 - a1;
    const Point2 s = b2 - b1;
    const float det = r.Cross(s);
    if (det == 0.0f)
        return false;
    out = a1 + r * ((b1 - a1).Cross(s) / det);
    return true;
}

bool IntersectLinesD(const Vec2d& a1, const Vec2d& a2, const Vec2d& b1, const Vec2d& b2, Vec2d& out)
{
    const Vec2d r = a2 - a1;
    const Vec2d s = b2 - b1;
    const double det = r.Cross(s);
    if (det == 0.0)
        return false;
    out = a1 + r * ((b1 - a1).Cross(s) / det);
    return true;
}

bool IntersectSegmentsT(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, Point2& out,
                        float& tA, float& tB)
{
    const Point2 r = a2 - a1;
    const Point2 s = b2 - b1;
    const float det = r.Cross(s);
    if (det == 0.0f)
        return false;
    const Point2 qp = b1 - a1;
    tA = qp.Cross(s) / det;
    tB = qp.Cross(r) / det;
    if (tA < 0.0f || tA > 1.0f || tB < 0.0f || tB > 1.0f)
        return false;
    out = a1 + r * tA;
    return true;
}

bool IntersectSegments(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, Point2& out)
{
    float tA = 0.0f, tB = 0.0f;
    return IntersectSegmentsT(a1, a2, b1, b2, out, tA, tB);
}

namespace {

// Gap along the first coordinate (`across`) measured at common values of the second
// (`along`), so that one routine serves both axes.
template <class Across, class Along>
bool SegmentGap(Point2 a1, Point2 a2, Point2 b1, Point2 b2, float& gap, Across across, Along along)
{
    if (along(a1) > along(a2))
        std::swap(a1, a2);
    if (along(b1) > along(b2))
        std::swap(b1, b2);
    gap = FLT_MAX;
    bool measured = false;

    // The other segment's coordinate at p's level, when p lies within its range.
    auto acrossAt = [&](const Point2& p, const Point2& lo, const Point2& hi, float& value) {
        const float extent = along(hi) - along(lo);
        if (extent == 0.0f || along(p) < along(lo) || along(p) > along(hi))
            return false;
        value = across(lo) + (across(hi) - across(lo)) * (along(p) - along(lo)) / extent;
        return true;
    };
    auto consider = [&](float candidate) {
        measured = true;
        if (std::fabs(gap) > std::fabs(candidate))
            gap = candidate;
    };
    float v = 0.0f;
    for (const Point2& p : {b1, b2})
        if (acrossAt(p, a1, a2, v))
            consider(v - across(p));
    for (const Point2& p : {a1, a2})
        if (acrossAt(p, b1, b2, v))
            consider(across(p) - v);
    if (std::fabs(gap) < 0.01f)
        gap = 0.0f;
    return measured;
}

} // namespace

bool SegmentDistanceAlongX(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, float& gap)
{
    return SegmentGap(
        a1, a2, b1, b2, gap, [](const Point2& p) { return p.x; }, [](const Point2& p) { return p.y; });
}

bool SegmentDistanceAlongY(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, float& gap)
{
    return SegmentGap(
        a1, a2, b1, b2, gap, [](const Point2& p) { return p.y; }, [](const Point2& p) { return p.x; });
}
