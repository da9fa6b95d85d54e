#include "foundation/workarea.h"

#include <algorithm>

#include "foundation/laserevent.h"

std::pair<float, float> WorkArea::ClampXY(float x, float y) const
{
    const double cx = std::min(std::max(double(x), -originX), double(width) - originX);
    const double cy = std::min(std::max(double(y), -originY), double(height) - originY);
    return {float(cx), float(cy)};
}

void WorkArea::SetAltSize(float w, float h)
{
    altWidth = w;
    altHeight = h;
    SendLaserEvent(LaserEventId::WorkAreaSizeStored);
}

void WorkArea::SetSize(float w, float h)
{
    baseWidth = w;
    baseHeight = h;
    originX = 0.0;
    originY = 0.0;
    width = w;
    height = h;
    SendLaserEvent(LaserEventId::WorkAreaSizeApplied);
}
