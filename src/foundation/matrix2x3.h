#pragma once

#include <QTransform>

#include "foundation/point2.h"

// 2-D affine transform in the row-vector convention, the same layout as QTransform:
//   x' = x*m11 + y*m21 + dx,  y' = x*m12 + y*m22 + dy.
// A.Multiply(B) is A followed by B; appending operations (Rotate, Scale) put the new
// step after the existing transform, translation included.
struct Matrix2x3
{
    float m11 = 1.0f;
    float m12 = 0.0f;
    float m21 = 0.0f;
    float m22 = 1.0f;
    float dx = 0.0f;
    float dy = 0.0f;

    constexpr Matrix2x3() = default;
    constexpr Matrix2x3(float a11, float a12, float a21, float a22, float tx, float ty)
        : m11(a11), m12(a12), m21(a21), m22(a22), dx(tx), dy(ty)
    {
    }

    static const Matrix2x3 Identity;

    static Matrix2x3 FromTranslation(const Point2& p) { return Matrix2x3(1, 0, 0, 1, p.x, p.y); }
    static Matrix2x3 FromScale(float s) { return Matrix2x3(s, 0, 0, s, 0, 0); }
    static Matrix2x3 FromQTransform(const QTransform& t);
    QTransform ToQTransform() const;

    Matrix2x3 Multiply(const Matrix2x3& other) const;
    // Never fails: a determinant below 1e-10 in magnitude is clamped to +-1e-10.
    Matrix2x3 Inverted() const;

    // Bit-for-bit comparison: -0.0 is not 0.
    bool IsIdentity() const;
    bool IsIdentityLinear() const;

    void SetRotation(float a);
    void Rotate(float a);
    void Scale(const Point2& s) { ScaleXY(s.x, s.y); }
    void ScaleXY(float sx, float sy);
    void ScaleUniform(float s);
    void SetTranslation(const Point2& p) { dx = p.x; dy = p.y; }
    void Translate(const Point2& p) { dx += p.x; dy += p.y; }
    void SetShear(const Point2& p) { SetShearXY(p.x, p.y); }
    void SetShearXY(float a, float b) { m21 = a; m12 = b; }

    struct Decomposition
    {
        float angle = 0.0f;   // radians
        Point2 translation;
        Point2 scale;         // a mirror lands on the Y scale
        float skew = 0.0f;    // 0 for perpendicular rows
    };
    Decomposition Decompose() const;

    Point2 Map(const Point2& p) const
    {
        return Point2(p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy);
    }
    // The linear part only, for directions.
    Point2 MapVector(const Point2& v) const
    {
        return Point2(v.x * m11 + v.y * m21, v.x * m12 + v.y * m22);
    }

    bool operator==(const Matrix2x3& o) const
    {
        return m11 == o.m11 && m12 == o.m12 && m21 == o.m21 && m22 == o.m22 && dx == o.dx && dy == o.dy;
    }
    bool operator!=(const Matrix2x3& o) const { return !(*this == o); }
};

inline constexpr Matrix2x3 Matrix2x3::Identity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// p x M in the row-vector convention.
inline Point2 operator*(const Point2& p, const Matrix2x3& m) { return m.Map(p); }

// m followed by t, each product taken in double and narrowed to float.
QTransform ComposeWithQTransform(const Matrix2x3& m, const QTransform& t);

QDebug operator<<(QDebug dbg, const Matrix2x3& m);
