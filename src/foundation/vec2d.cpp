/*
 * Computes lengths and scales vectors to length 1.
 */
#include "foundation/vec2d.h"

#include <cmath>

double Vec2d::Length() const
{
    const double sq = x * x + y * y;
    // Lengths below about 3.2e-11 count as 0, so both normalising methods leave such vectors
    // unchanged.
    if (sq < 1e-21)
        return 0.0;
    return std::sqrt(sq);
}

void Vec2d::Normalize()
{
    const double len = Length();
    if (len > 1e-21) {
        x /= len;
        y /= len;
    }
}

Vec2d Vec2d::Normalized() const
{
    const double len = Length();
    if (len > 1e-13)
        return Vec2d(x / len, y / len);
    return *this;
}
