#pragma once

#include <QVector>
#include <array>

#include "foundation/point2.h"

struct BezierSplit;

// Cubic Bezier curve: B(t) = (1-t)^3 p0 + 3(1-t)^2 t c1 + 3(1-t) t^2 c2 + t^3 p3.
struct Bezier
{
    Point2 p0;
    Point2 c1;
    Point2 c2;
    Point2 p3;

    constexpr Bezier() = default;
    constexpr Bezier(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
        : p0(a), c1(b), c2(c), p3(d)
    {
    }

    Point2 PointAt(float t) const;
    Point2 TangentAt(float t) const;

    // de Casteljau with lerp(a, b, t) = (b - a) t + a.
    BezierSplit Split(float t) const;
    // Split at 0.5, every midpoint taken as (a + b) * 0.5.
    BezierSplit SplitHalf() const;
    // The piece between t0 and t1; reversed (starting at t0's point) when t0 > t1.
    Bezier SubCurve(float t0, float t1) const;
    Bezier Reversed() const { return Bezier(p3, c2, c1, p0); }

    // Measuring by length. The curve is walked in chords of one constant
    // parameter step: starting at 1/3, halved while B(h) lies 0.001 or more
    // off the line through B(0) and B(2h). Far from the origin float rounding
    // may never let that test pass, so the halvings stop after
    // MaxLengthHalvings (at most 3 * 2^12 chords a curve). Points are taken
    // relative to p0 for the same reason.
    static constexpr int MaxLengthHalvings = 12;
    float LengthStep() const;
    // The summed chord length (accumulated in double precision).
    float Length() const;
    double LengthD() const;
    // Moves t forward by up to `distance` along the curve; returns the
    // distance moved, less than asked when the curve ended (t is then 1).
    // Nothing moves for a distance that is not above 0.
    float AdvanceByLength(float& t, float distance) const;

    // Crossings of the curve with itself; a crossing is normally reported twice, once
    // with its parameter on each branch of the loop.
    bool FindSelfIntersections(float tolerance, QVector<Point2>& points, QVector<float>& params) const;

    bool operator==(const Bezier& o) const { return p0 == o.p0 && c1 == o.c1 && c2 == o.c2 && p3 == o.p3; }
    bool operator!=(const Bezier& o) const { return !(*this == o); }
};

// Seven points: the first half is points 0..3, the second half 3..6 (point 3 shared).
struct BezierSplit
{
    std::array<Point2, 7> p;

    Bezier First() const { return Bezier(p[0], p[1], p[2], p[3]); }
    Bezier Second() const { return Bezier(p[3], p[4], p[5], p[6]); }
};
