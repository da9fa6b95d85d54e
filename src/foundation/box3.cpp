/*
 * Tests a point against a box, borders included, and grows the box to hold a point.
 */
#include "foundation/box3.h"

#include <algorithm>

bool Box3::ContainsPoint(const Vec3& v) const
{
    return x <= v.x && v.x <= x + sizeX && y <= v.y && v.y <= y + sizeY && z <= v.z && v.z <= z + sizeZ;
}

void Box3::IncludePoint(const Vec3& v)
{
    if (ContainsPoint(v))
        return;
    const float nx = std::min(x, v.x);
    const float ny = std::min(y, v.y);
    const float nz = std::min(z, v.z);
    // The far edges need the old corner, so x, y and z change last.
    sizeX = std::max(x + sizeX, v.x) - nx;
    sizeY = std::max(y + sizeY, v.y) - ny;
    sizeZ = std::max(z + sizeZ, v.z) - nz;
    x = nx;
    y = ny;
    z = nz;
}
