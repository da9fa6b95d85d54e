#pragma once

#include <QPointF>

#include <array>

// Turns the measured positions of a marked 3 x 3 test pattern into the six
// galvo correction values (scale, trapezoid and bulge per axis). Point k of a
// grid is column k / 3 and row k % 3; columns run from -c to +c in x, rows
// from +c to -c in y, with c = field size x pattern fraction / 2, and the
// points are millimetres from the field centre. All arithmetic is in
// single precision, as the board's own correction model is.
class GalvoCorrectionSolver
{
public:
    // Stores the field size and the pattern fraction and puts both grids on
    // the nominal positions.
    void Setup(float fieldSize, float patternFraction);
    // Stores the measured point of a column and row (each 0 to 2).
    void SetMeasuredPoint(int col, int row, const QPointF& point);

    // Computes the six results from the field size, the pattern fraction and
    // the measured grid. A degenerate grid (no width or height, or points
    // that make a result infinite or NaN) gives false and leaves the results
    // as they were.
    bool Solve();

    float fieldSize = 0;
    float patternFraction = 0;
    float scaleX = 1, scaleY = 1;
    float trapezoidX = 1, trapezoidY = 1;
    float bulgeX = 1, bulgeY = 1;
    std::array<QPointF, 9> nominal{};
    std::array<QPointF, 9> measured{};
};
