/*
 * A plain value type for 2-D arithmetic in double precision, converted from and to Point2 at the
 * edges of a calculation. Its operators work componentwise and check nothing: division by 0 gives
 * infinities or NaN.
 */
#pragma once

#include "foundation/point2.h"

// Double-precision twin of Point2 for curve fitting and importers.
struct Vec2d
{
    double x = 0.0;
    double y = 0.0;

    constexpr Vec2d() = default;
    constexpr Vec2d(double px, double py) : x(px), y(py) {}
    // Explicit, so a Point2 never turns into a Vec2d unnoticed.
    explicit constexpr Vec2d(const Point2& p) : x(p.x), y(p.y) {}

    // Narrowing to float loses digits, so a round trip need not give an equal vector.
    Point2 ToPoint2() const { return Point2(static_cast<float>(x), static_cast<float>(y)); }

    double Length() const;
    // Has no cutoff for tiny vectors, unlike Length.
    double LengthSquared() const { return x * x + y * y; }
    void Normalize();
    Vec2d Normalized() const;

    // t is not clamped; values outside 0..1 extrapolate along the line.
    static Vec2d Lerp(const Vec2d& a, const Vec2d& b, double t)
    {
        return Vec2d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }

    double Dot(const Vec2d& o) const { return x * o.x + y * o.y; }
    // Positive when o lies counter-clockwise with y up: (1,0) and (0,1) give 1.
    double Cross(const Vec2d& o) const { return x * o.y - y * o.x; }

    Vec2d operator+(const Vec2d& o) const { return Vec2d(x + o.x, y + o.y); }
    Vec2d operator-(const Vec2d& o) const { return Vec2d(x - o.x, y - o.y); }
    Vec2d operator-() const { return Vec2d(-x, -y); }
    Vec2d operator*(double s) const { return Vec2d(x * s, y * s); }
    Vec2d operator/(double s) const { return Vec2d(x / s, y / s); }
    Vec2d& operator+=(const Vec2d& o) { x += o.x; y += o.y; return *this; }
    Vec2d& operator-=(const Vec2d& o) { x -= o.x; y -= o.y; return *this; }
    Vec2d& operator*=(double s) { x *= s; y *= s; return *this; }
    bool operator==(const Vec2d& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2d& o) const { return !(*this == o); }
};

inline Vec2d operator*(double s, const Vec2d& p) { return p * s; }
