#include "foundation/bezier.h"

#include "foundation/curvemath.h"

Point2 Bezier::PointAt(float t) const
{
    return BezierPointAt(p0, c1, c2, p3, t);
}

Point2 Bezier::TangentAt(float t) const
{
    return BezierTangentAt(p0, c1, c2, p3, t);
}

BezierSplit Bezier::Split(float t) const
{
    auto lerp = [t](const Point2& a, const Point2& b) { return (b - a) * t + a; };
    const Point2 q0 = lerp(p0, c1);
    const Point2 q1 = lerp(c1, c2);
    const Point2 q2 = lerp(c2, p3);
    const Point2 r0 = lerp(q0, q1);
    const Point2 r1 = lerp(q1, q2);
    const Point2 mid = lerp(r0, r1);
    return BezierSplit{{p0, q0, r0, mid, r1, q2, p3}};
}

BezierSplit Bezier::SplitHalf() const
{
    auto half = [](const Point2& a, const Point2& b) { return (a + b) * 0.5f; };
    const Point2 q0 = half(p0, c1);
    const Point2 q1 = half(c1, c2);
    const Point2 q2 = half(c2, p3);
    const Point2 r0 = half(q0, q1);
    const Point2 r1 = half(q1, q2);
    const Point2 mid = half(r0, r1);
    return BezierSplit{{p0, q0, r0, mid, r1, q2, p3}};
}

Bezier Bezier::SubCurve(float t0, float t1) const
{
    if (t0 == 0.0f && t1 == 1.0f)
        return *this;
    if (t0 == 1.0f && t1 == 0.0f)
        return Reversed();
    if (t0 == 0.0f)
        return Split(t1).First();
    if (t0 == 1.0f)
        return Split(t1).Second().Reversed();
    if (t1 == 0.0f)
        return Split(t0).First().Reversed();
    if (t1 == 1.0f)
        return Split(t0).Second();
    const float lo = t0 < t1 ? t0 : t1;
    const float hi = t0 < t1 ? t1 : t0;
    const Bezier tail = Split(lo).Second();
    const Bezier piece = tail.Split((hi - lo) / (1.0f - lo)).First();
    return t0 > t1 ? piece.Reversed() : piece;
}
