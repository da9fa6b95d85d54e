#pragma once

#include "foundation/vec3.h"

// 3-D affine transform, row-vector convention: rows X (m0..m2), Y (m3..m5), Z (m6..m8)
// and the translation row (m9..m11).
struct Matrix3x4
{
    float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    static Matrix3x4 FromTranslation(const Vec3& v);
    static Matrix3x4 FromScale(float s);

    // this followed by other.
    Matrix3x4 Multiply(const Matrix3x4& other) const;
    // Appends a scale per axis (translation row included).
    void Scale(const Vec3& v);
    // Appends rotations about X, then Y, then Z, in degrees; a zero angle costs nothing.
    void RotateDegrees(const Vec3& angles);

    bool operator==(const Matrix3x4& o) const;
};
