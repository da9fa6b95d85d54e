#pragma once

#include <QDebug>

// Single-precision 2-D point or vector in millimetres of the design space.
struct Point2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Point2() = default;
    constexpr Point2(float px, float py) : x(px), y(py) {}

    // Squared lengths below 1e-11 count as zero so that noise never yields a direction.
    float Length() const;
    float LengthSquared() const { return x * x + y * y; }
    void Normalize();
    Point2 Normalized() const;
    Point2 ScaledToLength(float len) const;

    // Within 1e-4 per coordinate, both bounds strict.
    bool IsNear(const Point2& other) const;
    bool IsWithin(const Point2& other, float tol) const;

    static Point2 Lerp(const Point2& a, const Point2& b, float t)
    {
        return Point2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }

    float Dot(const Point2& o) const { return x * o.x + y * o.y; }
    float Cross(const Point2& o) const { return x * o.y - y * o.x; }

    Point2 operator+(const Point2& o) const { return Point2(x + o.x, y + o.y); }
    Point2 operator-(const Point2& o) const { return Point2(x - o.x, y - o.y); }
    Point2 operator-() const { return Point2(-x, -y); }
    Point2 operator*(float s) const { return Point2(x * s, y * s); }
    Point2 operator/(float s) const { return Point2(x / s, y / s); }
    Point2& operator+=(const Point2& o) { x += o.x; y += o.y; return *this; }
    Point2& operator-=(const Point2& o) { x -= o.x; y -= o.y; return *this; }
    Point2& operator*=(float s) { x *= s; y *= s; return *this; }
    Point2& operator/=(float s) { x /= s; y /= s; return *this; }
    bool operator==(const Point2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point2& o) const { return !(*this == o); }
};

inline Point2 operator*(float s, const Point2& p) { return p * s; }

QDebug operator<<(QDebug dbg, const Point2& p);

// Plain data: lists of it are moved and grown as bytes.
Q_DECLARE_TYPEINFO(Point2, Q_MOVABLE_TYPE);
