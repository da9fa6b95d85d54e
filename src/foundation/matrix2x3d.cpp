/*
 * Composes and inverts affine transforms in double precision.
 */
#include "foundation/matrix2x3d.h"

#include <cmath>

Matrix2x3d Matrix2x3d::Multiply(const Matrix2x3d& b) const
{
    // Only the translation row adds b's own offset.
    return Matrix2x3d(m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22, m21 * b.m11 + m22 * b.m21,
                      m21 * b.m12 + m22 * b.m22, dx * b.m11 + dy * b.m21 + b.dx,
                      dx * b.m12 + dy * b.m22 + b.dy);
}

Matrix2x3d Matrix2x3d::Inverted() const
{
    double det = m11 * m22 - m12 * m21;
    // The clamp keeps the sign, so a mirrored matrix stays mirrored when inverted; a zero
    // determinant counts as positive.
    if (std::fabs(det) < 1e-10)
        det = det < 0.0 ? -1e-10 : 1e-10;
    return Matrix2x3d(m22 / det, -m12 / det, -m21 / det, m11 / det, (m21 * dy - m22 * dx) / det,
                      (m12 * dx - m11 * dy) / det);
}
