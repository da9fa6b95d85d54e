#pragma once

#include "foundation/vec3.h"

// Axis-aligned 3-D box; (x, y, z) is the minimum corner.
struct Box3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float sizeZ = 0.0f;

    static Box3 FromPoint(const Vec3& v) { return Box3{v.x, v.y, v.z, 0.0f, 0.0f, 0.0f}; }
    bool ContainsPoint(const Vec3& v) const;
    void IncludePoint(const Vec3& v);
};
