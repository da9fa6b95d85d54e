#pragma once

#include <QVector>

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"

class Shape;

// One element of the piece sequence of a tab split.
struct TabPiece {
    enum Kind : qint32 { Cut = 0, Skipped = 1, TabCut = 2 };
    qint32 kind = Cut;
    float length = 0.0f;
};

// Points at regular distances along the shape's outline in document
// coordinates, mapped by `m`: the start itself when `startOffset` is 0, then
// every `spacing` after the offset until the outline ends.
QVector<Point2> PointsAlongPath(Shape* path, float spacing, float startOffset, const Matrix2x3& m);
// Upper bound of PointsAlongPath's answer, against a spacing that is tiny
// next to the outline.
constexpr int MaxPointsAlongPath = 100000;

// The cut lengths between the tabs of a line outline of width `tabWidth`,
// one more than the tabs found; a negative entry means overlapping tabs.
QVector<float> TabGapLengths(Shape* shape, float tabWidth);
// The piece sequence for those lengths (the rules for overlaps, a closed
// loop that starts or ends inside a tab, and pulsed tab cuts).
QVector<TabPiece> TabPieceSequence(QVector<float> lengths, float tabWidth, bool singleClosedLoop,
                                   float cutPower, float pulseWidth);
