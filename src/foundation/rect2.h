#pragma once

#include <algorithm>
#include <array>

#include "foundation/point2.h"
#include "foundation/vec2d.h"

// Axis-aligned rectangle; (x, y) is the minimum corner and w, h are never negative
// when built through the constructors here.
struct Rect2
{
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;

    constexpr Rect2() = default;
    constexpr Rect2(float px, float py, float pw, float ph) : x(px), y(py), w(pw), h(ph) {}

    static Rect2 FromPoints(const Point2& a, const Point2& b);
    static Rect2 FromPoint(const Point2& p) { return Rect2(p.x, p.y, 0.0f, 0.0f); }
    void SetFromPoints(const Point2& a, const Point2& b);
    void SetFromCorners(float x1, float y1, float x2, float y2);

    float Right() const { return x + w; }
    float Bottom() const { return y + h; }
    Point2 Min() const { return Point2(x, y); }
    Point2 Max() const { return Point2(x + w, y + h); }
    Point2 Center() const { return Point2(x + w * 0.5f, y + h * 0.5f); }

    void Inflate(float m);
    // A point already inside leaves the rectangle as it is; {0,0,0,0} therefore
    // already "contains" the origin, so unions start from the first real rectangle.
    // Written out here rather than called: it runs for every sample of
    // every curve and ellipse whose bounds are taken, where the call and a
    // separate containment test cost as much as the rest.
    void IncludePoint(const Point2& p)
    {
        const float right = x + w;
        const float bottom = y + h;
        if (x <= p.x && p.x <= right && y <= p.y && p.y <= bottom)
            return;
        const float nx = std::min(x, p.x);
        const float ny = std::min(y, p.y);
        const float nw = std::max(p.x, right) - nx;
        const float nh = std::max(p.y, bottom) - ny;
        x = nx;
        y = ny;
        w = nw;
        h = nh;
    }
    void IncludePoint(float px, float py) { IncludePoint(Point2(px, py)); }
    void IncludeRect(const Rect2& r);

    bool ContainsPoint(const Point2& p) const;
    bool ContainsPointWithMargin(const Point2& p, float tol) const;
    bool ContainsRect(const Rect2& r) const;
    bool ContainsRectWithMargin(const Rect2& r, float m) const;
    // Touching edges count as intersecting.
    bool Intersects(const Rect2& r) const;
    bool IntersectsWithMargin(const Rect2& r, float m) const;

    Point2 ClampPoint(const Point2& p) const;
    // h: 0 left, 1 centre, 2 right; v: 0 top (y + h), 1 middle, 2 bottom (y).
    Point2 GetAnchorPoint(int hAlign, int vAlign) const;
    std::array<Point2, 4> GetCorners() const;
    std::array<Vec2d, 4> GetCornersD() const;

    bool operator==(const Rect2& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const Rect2& o) const { return !(*this == o); }
};

QDebug operator<<(QDebug dbg, const Rect2& r);
