/*
 * Arithmetic of the single-precision affine transform: conversion, products, inversion, in-place
 * changes and decomposition. Rotate, ScaleXY and ScaleUniform act as a product from the right and
 * so change the translation too, whereas SetRotation overwrites only the linear part.
 */
#include "foundation/matrix2x3.h"

#include <cmath>
#include <cstring>

Matrix2x3 Matrix2x3::FromQTransform(const QTransform& t)
{
    // Only the affine part is taken; any projective terms of t are dropped.
    return Matrix2x3(float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()), float(t.dx()),
                     float(t.dy()));
}

QTransform Matrix2x3::ToQTransform() const
{
    return QTransform(double(m11), double(m12), double(m21), double(m22), double(dx), double(dy));
}

Matrix2x3 Matrix2x3::Multiply(const Matrix2x3& b) const
{
    Matrix2x3 r;
    r.m11 = m11 * b.m11 + m12 * b.m21;
    r.m12 = m11 * b.m12 + m12 * b.m22;
    r.m21 = m21 * b.m11 + m22 * b.m21;
    r.m22 = m21 * b.m12 + m22 * b.m22;
    // The existing offset passes through b's linear part before b's own is added: a move by (1, 0)
    // followed by a scale of 2 gives dx = 2.
    r.dx = dx * b.m11 + dy * b.m21 + b.dx;
    r.dy = dx * b.m12 + dy * b.m22 + b.dy;
    return r;
}

Matrix2x3 Matrix2x3::Inverted() const
{
    float det = m11 * m22 - m12 * m21;
    // This avoids dividing by zero but makes the result approximate: a uniform scale of 1e-6 has
    // determinant 1e-12, so its inverse scale comes out as 1e4, not 1e6. An exact zero counts as
    // positive.
    if (std::fabs(det) < 1e-10f)
        det = det < 0.0f ? -1e-10f : 1e-10f;
    return Matrix2x3(m22 / det, -m12 / det, -m21 / det, m11 / det, (m21 * dy - m22 * dx) / det,
                     (m12 * dx - m11 * dy) / det);
}

bool Matrix2x3::IsIdentity() const
{
    // Comparing raw bytes relies on the struct being six floats and nothing else.
    return std::memcmp(this, &Identity, sizeof(Matrix2x3)) == 0;
}

bool Matrix2x3::IsIdentityLinear() const
{
    // Relies on m11, m12, m21 and m22 being the first four members; reordering them would break
    // this test.
    return std::memcmp(this, &Identity, 4 * sizeof(float)) == 0;
}

void Matrix2x3::SetRotation(float a)
{
    // With m12 = -s, a positive angle takes (1, 0) to (cos a, -sin a). Rotate uses the same
    // direction.
    const float c = std::cos(a);
    const float s = std::sin(a);
    m11 = c;
    m12 = -s;
    m21 = s;
    m22 = c;
}

void Matrix2x3::Rotate(float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Each new element needs both old values of its row, so the updates read from a copy.
    const Matrix2x3 o = *this;
    m11 = o.m11 * c + o.m12 * s;
    m12 = o.m12 * c - o.m11 * s;
    m21 = o.m21 * c + o.m22 * s;
    m22 = o.m22 * c - o.m21 * s;
    dx = o.dx * c + o.dy * s;
    dy = o.dy * c - o.dx * s;
}

void Matrix2x3::ScaleXY(float sx, float sy)
{
    // The first column produces x' and takes sx; the second produces y' and takes sy.
    m11 *= sx;
    m21 *= sx;
    dx *= sx;
    m12 *= sy;
    m22 *= sy;
    dy *= sy;
}

void Matrix2x3::ScaleUniform(float s)
{
    m11 *= s;
    m12 *= s;
    m21 *= s;
    m22 *= s;
    dx *= s;
    dy *= s;
}

Matrix2x3::Decomposition Matrix2x3::Decompose() const
{
    Decomposition d;
    // Matches SetRotation, which stores the sine in m21 and the cosine in m11.
    d.angle = std::atan2(m21, m11);
    d.translation = Point2(dx, dy);
    const float lenX = std::sqrt(m11 * m11 + m12 * m12);
    const float lenY = std::sqrt(m21 * m21 + m22 * m22);
    // Row lengths are never negative, so a mirror shows only in the determinant's sign.
    const float sign = (m11 * m22 - m12 * m21) < 0.0f ? -1.0f : 1.0f;
    d.scale = Point2(lenX, sign * lenY);
    const float cosAngle =
        (m11 * m21 + m12 * m22) / std::sqrt((m11 * m11 + m12 * m12) * (m21 * m21 + m22 * m22));
    // The angle between the two rows, less a right angle: rows (1, 0) and (1, 1) give 0.785 -
    // 1.571 = -0.785.
    d.skew = std::acos(cosAngle) - 1.5707964f;
    return d;
}

QTransform ComposeWithQTransform(const Matrix2x3& m, const QTransform& t)
{
    const double a11 = m.m11, a12 = m.m12, a21 = m.m21, a22 = m.m22, adx = m.dx, ady = m.dy;
    const float r11 = float(a11 * t.m11() + a12 * t.m21());
    const float r12 = float(a11 * t.m12() + a12 * t.m22());
    const float r21 = float(a21 * t.m11() + a22 * t.m21());
    const float r22 = float(a21 * t.m12() + a22 * t.m22());
    const float rdx = float(adx * t.m11() + ady * t.m21() + t.dx());
    const float rdy = float(adx * t.m12() + ady * t.m22() + t.dy());
    return QTransform(r11, r12, r21, r22, rdx, rdy);
}

QDebug operator<<(QDebug dbg, const Matrix2x3& m)
{
    // Restores the caller's spacing and format settings on return, undoing nospace().
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "Matrix2x3(" << m.m11 << ", " << m.m12 << ", " << m.m21 << ", " << m.m22 << ", "
                  << m.dx << ", " << m.dy << ")";
    return dbg;
}
