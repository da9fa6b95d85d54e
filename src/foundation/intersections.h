#pragma once

// Crossings between cubic Beziers, straight segments and infinite lines, and the gap
// between segments used when docking shapes. Routines that report crossings append to
// the caller's vectors (one parameter per point, same order) and keep what is there.

#include <QVector>
#include <array>

#include "foundation/bezier.h"
#include "foundation/point2.h"
#include "foundation/vec2d.h"

// True unless the boxes of the two curves (each the box of its seven half-split points)
// lie strictly apart; touching counts.
bool BezierBoxesOverlap(const Bezier& a, const Bezier& b);

// Crossings of A with B; params are parameters on A, mapped into [t0, t1]. Crossings at
// A's own end points, and points where the two curves share a vertex, are not reported,
// so adjacent segments of a path never cross at their common vertex. Identical curves
// have no isolated crossings and give nothing.
bool IntersectBeziers(const Bezier& a, const Bezier& b, float tolerance, QVector<Point2>& points,
                      QVector<float>& params, float t0 = 0.0f, float t1 = 1.0f);

// Crossings of the segment with the curve; params are curve parameters. An end point may
// be reported twice. True when `points` is not empty afterwards.
bool IntersectSegmentBezier(const Point2& a, const Point2& b, const Bezier& curve, QVector<Point2>& points,
                            QVector<float>& params);
// As IntersectSegmentBezier, true only when one of the points it appended lies within
// 1e-5 of the segment.
bool SegmentHitsBezier(const Point2& a, const Point2& b, const Bezier& curve, QVector<Point2>& points,
                       QVector<float>& params);

// Real roots of a3 t^3 + a2 t^2 + a1 t + a0 = 0 within [0, 1], ascending, -1 in every
// empty place. A vanishing leading coefficient is solved as the lower-degree equation.
std::array<float, 3> SolveCubic01(float a3, float a2, float a1, float a0);

// False when the lines are exactly parallel.
bool IntersectLines(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, Point2& out);
bool IntersectLinesD(const Vec2d& a1, const Vec2d& a2, const Vec2d& b1, const Vec2d& b2, Vec2d& out);
// False when exactly parallel or when the crossing lies outside either segment.
bool IntersectSegments(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, Point2& out);
// Also gives both parameters; they are written whenever computed, also when the result is false.
bool IntersectSegmentsT(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, Point2& out,
                        float& tA, float& tB);

// Horizontal gap from segment B to segment A (x on A minus x on B) over their common y
// range, the smallest in magnitude; below 0.01 it is 0. False when nothing overlaps.
bool SegmentDistanceAlongX(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, float& gap);
// The same with the axes exchanged.
bool SegmentDistanceAlongY(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, float& gap);
