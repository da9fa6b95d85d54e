/*
 * Evaluates, measures and cuts a cubic curve without changing it. The length methods walk chords
 * whose parameter step comes from LengthStep, on control points shifted so that p0 is the origin.
 * SubCurve builds its pieces from Split, whose seven points hold both halves in curve order, and
 * Reversed. AdvanceByLength alone writes to an argument, moving the caller's t.
 */
#include "foundation/bezier.h"

#include <algorithm>
#include <cmath>

#include "foundation/curvemath.h"

Point2 Bezier::PointAt(float t) const
{
    return BezierPointAt(p0, c1, c2, p3, t);
}

float Bezier::LengthStep() const
{
    const Point2 a = c1 - p0;
    const Point2 b = c2 - p0;
    const Point2 e = p3 - p0;
    float step = 1.0f / 3.0f;
    // A curve whose first test passes keeps 1/3 and is walked in three chords; one that needs two
    // halvings gets 1/12, so twelve chords.
    for (int halvings = 0; halvings < MaxLengthHalvings
         && DistancePointToLine(BezierPointAt(Point2(), a, b, e, step), Point2(),
                                BezierPointAt(Point2(), a, b, e, 2.0f * step))
             >= 0.001f;
         ++halvings)
        step *= 0.5f;
    return step;
}

double Bezier::LengthD() const
{
    const Point2 a = c1 - p0;
    const Point2 b = c2 - p0;
    const Point2 e = p3 - p0;
    const float step = LengthStep();
    double sum = 0.0;
    Point2 previous;
    float t = 0.0f;
    while (t < 1.0f) {
        // The clamp makes the last chord end at p3, whatever rounding the added steps have
        // gathered.
        t = std::min(t + step, 1.0f);
        const Point2 q = BezierPointAt(Point2(), a, b, e, t);
        sum += std::hypot(double(q.x) - previous.x, double(q.y) - previous.y);
        previous = q;
    }
    return sum;
}

float Bezier::Length() const
{
    return float(LengthD());
}

float Bezier::AdvanceByLength(float& t, float distance) const
{
    // The negated test also catches a NaN distance, which then moves nothing.
    if (!(distance > 0.0f))
        return 0.0f;
    const Point2 a = c1 - p0;
    const Point2 b = c2 - p0;
    const Point2 e = p3 - p0;
    const float step = LengthStep();
    double walked = 0.0;
    Point2 current = BezierPointAt(Point2(), a, b, e, t);
    while (t < 1.0f) {
        const float next = std::min(1.0f, t + step);
        const Point2 q = BezierPointAt(Point2(), a, b, e, next);
        const double chord = std::hypot(double(q.x) - current.x, double(q.y) - current.y);
        if (walked + chord >= distance) {
            // The target lies on this chord, so t takes the same share of the step as of the
            // chord: with 1.5 left to go on a chord of 3, half the step.
            const double part = distance - walked;
            if (chord > 0.0)
                t = std::min(1.0f, float(t + (next - t) * (part / chord)));
            walked = distance;
            break;
        }
        t = next;
        walked += chord;
        current = q;
    }
    return float(walked);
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
    // hi has to be restated in the tail's own parameter: for 0.25 to 0.75 it becomes 0.5 / 0.75 =
    // 2/3. The returns above have dealt with ends at 1, so lo is below 1 for parameters in range
    // and the divisor is not 0.
    const Bezier piece = tail.Split((hi - lo) / (1.0f - lo)).First();
    return t0 > t1 ? piece.Reversed() : piece;
}
