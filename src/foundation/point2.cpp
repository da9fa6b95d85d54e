/*
 * Turns vectors to unit or given length, all through Length() and its cutoff, and compares points
 * per coordinate.
 */
#include "foundation/point2.h"

#include <cmath>

float Point2::Length() const
{
    const float sq = x * x + y * y;
    if (static_cast<double>(sq) < 1e-11)
        return 0.0f;
    return std::sqrt(sq);
}

void Point2::Normalize()
{
    const float len = Length();
    // Length() cuts off near 3.2e-6, so this only catches its 0; such a vector stays unchanged.
    if (len > 1e-9f) {
        x /= len;
        y /= len;
    }
}

Point2 Point2::Normalized() const
{
    const float len = Length();
    if (len > 1e-9f)
        return Point2(x / len, y / len);
    return *this;
}

Point2 Point2::ScaledToLength(float len) const
{
    const float cur = Length();
    if (cur > 1e-9f)
        return *this * (len / cur);
    // Without a direction the vector is just multiplied, so zero stays zero.
    return *this * len;
}

bool Point2::IsNear(const Point2& other) const
{
    return std::fabs(x - other.x) < 1e-4f && std::fabs(y - other.y) < 1e-4f;
}

bool Point2::IsWithin(const Point2& other, float tol) const
{
    // A square, not a circle; tol 0 rejects even equal points.
    return std::fabs(x - other.x) < tol && std::fabs(y - other.y) < tol;
}

QDebug operator<<(QDebug dbg, const Point2& p)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "Point2(" << p.x << ", " << p.y << ")";
    return dbg;
}
