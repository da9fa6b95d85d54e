/*
 * Builds and composes 3-D affine transforms stored as twelve floats, row by row. RotateDegrees
 * chains one product per axis through Multiply, while Scale works on the columns in place.
 */
#include "foundation/matrix3x4.h"

#include <cmath>

Matrix3x4 Matrix3x4::FromTranslation(const Vec3& v)
{
    // A new matrix is the identity, so only the translation row needs writing.
    Matrix3x4 r;
    r.m[9] = v.x;
    r.m[10] = v.y;
    r.m[11] = v.z;
    return r;
}

Matrix3x4 Matrix3x4::FromScale(float s)
{
    Matrix3x4 r;
    for (float& e : r.m)
        e = 0.0f;
    r.m[0] = r.m[4] = r.m[8] = s;
    return r;
}

Matrix3x4 Matrix3x4::Multiply(const Matrix3x4& o) const
{
    Matrix3x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            float v = m[row * 3 + 0] * o.m[0 + col] + m[row * 3 + 1] * o.m[3 + col] +
                      m[row * 3 + 2] * o.m[6 + col];
            // The unstored fourth column is 1 for the translation row and 0 for the others, so
            // only this row picks up o's offset: moves by 1 and then 2 along X give 1 + 2 = 3.
            if (row == 3)
                v += o.m[9 + col];
            r.m[row * 3 + col] = v;
        }
    }
    return r;
}

void Matrix3x4::Scale(const Vec3& v)
{
    for (int row = 0; row < 4; ++row) {
        m[row * 3 + 0] *= v.x;
        m[row * 3 + 1] *= v.y;
        m[row * 3 + 2] *= v.z;
    }
}

void Matrix3x4::RotateDegrees(const Vec3& angles)
{
    const float toRad = 0.017453292f;
    // Starts from the identity and overwrites the four entries of the plane being turned. With
    // these signs, 90 degrees about Z takes (1, 0, 0) to (0, -1, 0).
    auto rotation = [](float c, float s, int axis) {
        Matrix3x4 r;
        switch (axis) {
        case 0: r.m[4] = c; r.m[5] = -s; r.m[7] = s; r.m[8] = c; break;
        case 1: r.m[0] = c; r.m[2] = s; r.m[6] = -s; r.m[8] = c; break;
        default: r.m[0] = c; r.m[1] = -s; r.m[3] = s; r.m[4] = c; break;
        }
        return r;
    };
    const float a[3] = {angles.x, angles.y, angles.z};
    // Each rotation is appended to the result of the one before, so changing the axis order
    // changes the outcome.
    for (int axis = 0; axis < 3; ++axis) {
        if (a[axis] == 0.0f)
            continue;
        const float rad = a[axis] * toRad;
        *this = Multiply(rotation(std::cos(rad), std::sin(rad), axis));
    }
}

bool Matrix3x4::operator==(const Matrix3x4& o) const
{
    for (int i = 0; i < 12; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}
