/*
 * Derives scale, bulge and trapezoid corrections for both axes from a measured 3 by 3 grid of
 * points. Setup lays out the nominal grid and must come first, SetMeasuredPoint replaces single
 * points, and Solve computes the six factors and stores them together or not at all.
 */
#include "galvo/galvocorrectionsolver.h"

#include <QDebug>

#include <cmath>

void GalvoCorrectionSolver::Setup(float size, float fraction)
{
    fieldSize = size;
    patternFraction = fraction;
    // Size 100 and fraction 0.8 give c = 40. Points are stored column by column, so k = 5 is
    // column 1, row 2, at (0, -40).
    const float c = size * fraction / 2.0f;
    for (int k = 0; k < 9; ++k) {
        const int col = k / 3;
        const int row = k % 3;
        // Row 0 is the top row of the pattern: y = +c.
        nominal[size_t(k)] = QPointF(double(float(col - 1) * c), double(float(1 - row) * c));
    }
    // Points that are never measured count as exact.
    measured = nominal;
}

void GalvoCorrectionSolver::SetMeasuredPoint(int col, int row, const QPointF& point)
{
    if (col < 0 || col > 2 || row < 0 || row > 2)
        return;
    measured[size_t(3 * col + row)] = point;
}

bool GalvoCorrectionSolver::Solve()
{
    qDebug() << "------ Solve ------";
    const auto px = [this](int col, int row) { return float(measured[size_t(3 * col + row)].x()); };
    const auto py = [this](int col, int row) { return float(measured[size_t(3 * col + row)].y()); };
    const float s = patternFraction;
    const float F = fieldSize;

    // Top and bottom widths, then left and right heights; their means give W and H.
    const float d1 = px(2, 0) - px(0, 0);
    const float d2 = px(2, 2) - px(0, 2);
    const float d3 = py(0, 0) - py(0, 2);
    const float d4 = py(2, 0) - py(2, 2);
    const float W = (d1 + d2) / 2.0f;
    const float H = (d3 + d4) / 2.0f;

    const float A = s * 65536.0f;

    // The board bends each axis along a cosine over +-3 degrees.
    const float a0 = 0.05235988f;
    const float c0 = std::cos(a0);
    const float K = 4096.0f / (1.0f - c0) * s;
    const float L = (std::cos(a0 * s) - c0) * K;
    // D is the curve's drop from the centre to the pattern's edge, about 4096 when s is 1.
    const float D = (std::cos(0.0f) - c0) * K - L;

    // Positive when opposite edges bow outward; a bow of both edges in the same direction cancels
    // out.
    const float bowX = ((px(0, 0) + px(0, 2)) / 2.0f - px(0, 1)) - ((px(2, 0) + px(2, 2)) / 2.0f - px(2, 1));
    const float bowY = ((py(0, 2) + py(2, 2)) / 2.0f - py(1, 2)) - ((py(0, 0) + py(2, 0)) / 2.0f - py(1, 0));
    const float bx = bowX * 0.5f / W * A / D;
    const float by = bowY * 0.5f / H * A / D;

    const float newBulgeX = bx * 0.125f + 1.0f;
    const float newBulgeY = by * 0.125f + 1.0f;
    qDebug() << "Bulge" << newBulgeX << newBulgeY;

    const float newTrapezoidX = 1.0f - (d2 - d1) * 0.25f / H * A / 4095.0f * 0.125f;
    const float newTrapezoidY = 1.0f - (d3 - d4) * 0.25f / W * A / 4095.0f * 0.125f;
    qDebug() << "Trapezoid:" << newTrapezoidX << newTrapezoidY;

    const float tx = 2.0f * bx * L;
    const float ty = 2.0f * by * L;
    // Without a bow tx is 0 and this is s * F / W: a pattern meant to be 80 wide but measured at
    // 80.8 gives about 0.99.
    const float newScaleX = (A - tx) / 65536.0f * F / (W - tx / (s * F));
    const float newScaleY = (A - ty) / 65536.0f * F / (H - ty / (s * F));
    qDebug() << "Scale" << newScaleX << newScaleY;

    // Coinciding points can make W or H zero, so all six results are checked before the first is
    // stored.
    for (float v : {newBulgeX, newBulgeY, newTrapezoidX, newTrapezoidY, newScaleX, newScaleY}) {
        if (!std::isfinite(v)) {
            qDebug() << "Solve: the measured grid gives no finite correction; the values are kept";
            return false;
        }
    }
    bulgeX = newBulgeX;
    bulgeY = newBulgeY;
    trapezoidX = newTrapezoidX;
    trapezoidY = newTrapezoidY;
    scaleX = newScaleX;
    scaleY = newScaleY;
    return true;
}
