/*
 * Limits targets to the bed and stores its sizes, sending each event after the fields hold the new
 * size.
 */
#include "foundation/workarea.h"

#include <algorithm>

#include "foundation/laserevent.h"

Point2 WorkArea::ClampXY(float x, float y) const
{
    // With width 300 and originX 100 the range is -100 to 200, so x = 250 becomes 200.
    const double cx = std::min(std::max(double(x), -originX), double(width) - originX);
    const double cy = std::min(std::max(double(y), -originY), double(height) - originY);
    return Point2(float(cx), float(cy));
}

void WorkArea::SetAltSize(const Point2& size)
{
    altWidth = size.x;
    altHeight = size.y;
    SendLaserEvent(LaserEventId::WorkAreaSizeStored);
}

void WorkArea::SetSize(const Point2& size)
{
    baseWidth = size.x;
    baseHeight = size.y;
    originX = 0.0;
    originY = 0.0;
    width = size.x;
    height = size.y;
    SendLaserEvent(LaserEventId::WorkAreaSizeApplied);
}
