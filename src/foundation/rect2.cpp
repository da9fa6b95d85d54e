/*
 * Does the geometry of an axis-aligned float rectangle kept as a minimum corner and a size, so the
 * far edges are worked out as x + w and y + h whenever needed. Containment and overlap tests
 * include the edges and rely on w and h not being negative.
 */
#include "foundation/rect2.h"

#include <algorithm>
#include <cmath>

Rect2 Rect2::FromPoints(const Point2& a, const Point2& b)
{
    Rect2 r;
    r.SetFromPoints(a, b);
    return r;
}

void Rect2::SetFromPoints(const Point2& a, const Point2& b)
{
    SetFromCorners(a.x, a.y, b.x, b.y);
}

void Rect2::SetFromCorners(float x1, float y1, float x2, float y2)
{
    // The corners may come in either order: x1 = 8, x2 = 3 gives x = 3, w = 5.
    x = std::min(x1, x2);
    y = std::min(y1, y2);
    w = std::fabs(x2 - x1);
    h = std::fabs(y2 - y1);
}

void Rect2::Inflate(float m)
{
    // A negative m shrinks; beyond half the smaller side it would make a size negative.
    x -= m;
    y -= m;
    w += 2.0f * m;
    h += 2.0f * m;
}

void Rect2::IncludeRect(const Rect2& r)
{
    // Two opposite corners suffice, because a box holding both holds all of r.
    IncludePoint(r.x, r.y);
    IncludePoint(r.x + r.w, r.y + r.h);
}

bool Rect2::ContainsPoint(const Point2& p) const
{
    return x <= p.x && p.x <= x + w && y <= p.y && p.y <= y + h;
}

bool Rect2::ContainsPointWithMargin(const Point2& p, float tol) const
{
    return x - tol <= p.x && p.x <= x + w + tol && y - tol <= p.y && p.y <= y + h + tol;
}

bool Rect2::ContainsRect(const Rect2& r) const
{
    return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h;
}

bool Rect2::ContainsRectWithMargin(const Rect2& r, float m) const
{
    return r.x >= x - m && r.y >= y - m && r.x + r.w <= x + w + m && r.y + r.h <= y + h + m;
}

bool Rect2::Intersects(const Rect2& r) const
{
    // Negates "strictly apart on some axis": spans 0 to 10 and 10 to 20 still meet, since 10 > 10
    // is false.
    return !(x > r.x + r.w || y > r.y + r.h || r.x > x + w || r.y > y + h);
}

bool Rect2::IntersectsWithMargin(const Rect2& r, float m) const
{
    return !(x > r.x + r.w + m || y > r.y + r.h + m || r.x > x + w + m || r.y > y + h + m);
}

Point2 Rect2::ClampPoint(const Point2& p) const
{
    Point2 q = p;
    if (q.x < x)
        q.x = x;
    else if (q.x > x + w)
        q.x = x + w;
    if (q.y < y)
        q.y = y;
    else if (q.y > y + h)
        q.y = y + h;
    return q;
}

Point2 Rect2::GetAnchorPoint(int hAlign, int vAlign) const
{
    // An unknown anchor value leaves its coordinate at 0 rather than undefined.
    Point2 p;
    switch (hAlign) {
    case 0: p.x = x; break;
    case 1: p.x = x + w * 0.5f; break;
    case 2: p.x = x + w; break;
    default: break;
    }
    switch (vAlign) {
    case 0: p.y = y + h; break;
    case 1: p.y = y + h * 0.5f; break;
    case 2: p.y = y; break;
    default: break;
    }
    return p;
}

std::array<Point2, 4> Rect2::GetCorners() const
{
    // Goes round the outline from the minimum corner, so neighbours share an edge; GetCornersD
    // keeps this order.
    return {Point2(x, y), Point2(x + w, y), Point2(x + w, y + h), Point2(x, y + h)};
}

std::array<Vec2d, 4> Rect2::GetCornersD() const
{
    const auto c = GetCorners();
    return {Vec2d(c[0]), Vec2d(c[1]), Vec2d(c[2]), Vec2d(c[3])};
}

QDebug operator<<(QDebug dbg, const Rect2& r)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "Rect2(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
    return dbg;
}
