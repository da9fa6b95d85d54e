/*
 * Multiplies the row (x, y, z, 1) by the matrix; elements 9 to 11 translate.
 */
#include "foundation/vec3.h"

#include "foundation/matrix3x4.h"

Vec3 Vec3::Transform(const Matrix3x4& m) const
{
    const float* e = m.m;
    return Vec3(x * e[0] + y * e[3] + z * e[6] + e[9], x * e[1] + y * e[4] + z * e[7] + e[10],
                x * e[2] + y * e[5] + z * e[8] + e[11]);
}
