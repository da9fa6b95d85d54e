/*
 * Scales float points into Clipper's integer coordinates and back; a point returns to its place,
 * within rounding, only when both directions use the same scale.
 */
#include "geometry/clipperunits.h"

#include <cmath>

namespace ClipperUnits {

ClipperLib::cInt Round(double value)
{
    // NaN fails both comparisons below and would otherwise reach llround.
    if (std::isnan(value))
        return 0;
    const double limit = double(ClipperLib::hiRange);
    if (value >= limit)
        return ClipperLib::hiRange;
    if (value <= -limit)
        return -ClipperLib::hiRange;
    return ClipperLib::cInt(std::llround(value));
}

ClipperLib::IntPoint ToPoint(const Point2& p, double scale)
{
    return ClipperLib::IntPoint(Round(double(p.x) * scale), Round(double(p.y) * scale));
}

Point2 FromPoint(const ClipperLib::IntPoint& p, double scale)
{
    return Point2(float(double(p.X) / scale), float(double(p.Y) / scale));
}

} // namespace ClipperUnits
