/*
 * An affine transform held in double precision that maps Vec2d points. Values enter from Matrix2x3
 * without loss and leave through ToMatrix2x3, so a chain of products can stay in double and round
 * to float once.
 */
#pragma once

#include "foundation/matrix2x3.h"
#include "foundation/vec2d.h"

// Double-precision twin of Matrix2x3, same convention.
struct Matrix2x3d
{
    double m11 = 1.0;
    double m12 = 0.0;
    double m21 = 0.0;
    double m22 = 1.0;
    double dx = 0.0;
    double dy = 0.0;

    constexpr Matrix2x3d() = default;
    constexpr Matrix2x3d(double a11, double a12, double a21, double a22, double tx, double ty)
        : m11(a11), m12(a12), m21(a21), m22(a22), dx(tx), dy(ty)
    {
    }
    // Explicit, so a float matrix is never widened silently.
    explicit constexpr Matrix2x3d(const Matrix2x3& m)
        : m11(m.m11), m12(m.m12), m21(m.m21), m22(m.m22), dx(m.dx), dy(m.dy)
    {
    }

    Matrix2x3 ToMatrix2x3() const
    {
        return Matrix2x3(float(m11), float(m12), float(m21), float(m22), float(dx), float(dy));
    }

    Matrix2x3d Multiply(const Matrix2x3d& other) const;
    // Never fails: a determinant below 1e-10 in magnitude is clamped to +-1e-10.
    Matrix2x3d Inverted() const;

    Vec2d Map(const Vec2d& p) const
    {
        // A translation by (5, 0) takes (1, 2) to (6, 2).
        return Vec2d(p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy);
    }

    bool operator==(const Matrix2x3d& o) const
    {
        // Exact comparison: results differing only by rounding are unequal, while -0.0 equals 0.0.
        return m11 == o.m11 && m12 == o.m12 && m21 == o.m21 && m22 == o.m22 && dx == o.dx && dy == o.dy;
    }
};
