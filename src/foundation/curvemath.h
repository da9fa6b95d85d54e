#pragma once

// Numerical routines on cubic Beziers, straight segments and circular arcs. Single
// precision unless the name ends in D (the double-precision twins). Routines that
// produce points append to the caller's vector and keep what is already there.

#include <algorithm>
#include <QVector>

#include "foundation/bezier.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "foundation/vec2d.h"

Point2 BezierPointAt(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float t);
// The derivative, not normalised.
Point2 BezierTangentAt(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float t);
// True when the curve's midpoint lies within sqrt(tolSq) of the chord's midpoint.
bool IsBezierFlat(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float tolSq);
inline bool IsBezierFlat(const Bezier& b, float tolSq) { return IsBezierFlat(b.p0, b.c1, b.c2, b.p3, tolSq); }

// Appends p0, the interior points and p3. Subdivision stops at depth 10 (at most 1,023
// interior points); reaching it is logged.
void FlattenBezier(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float tolerance,
                   QVector<Point2>& out);
// Includes in the bounds the points FlattenBezier would give, with the same
// result, without listing them (pieces the bounds already hold are skipped).
void IncludeFlattenedBezier(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, float tolerance,
                            Rect2& bounds);
void FlattenBezierD(const Vec2d& p0, const Vec2d& c1, const Vec2d& c2, const Vec2d& p3, double tolerance,
                    QVector<Vec2d>& out);

// Sampling search for the parameter of the nearest point: `passes` rounds of steps + 1
// samples, each round narrowing the window around the best sample.
float NearestBezierParamSearch(int passes, const Point2& point, float t0, float t1, int steps, const Point2& p0,
                               const Point2& c1, const Point2& c2, const Point2& p3);
float NearestBezierParam(const Point2& point, const Point2& p0, const Point2& c1, const Point2& c2,
                         const Point2& p3);
// Distance from the point to the curve at the nearest parameter, which is written to t.
float DistanceToBezier(const Point2& point, const Point2& p0, const Point2& c1, const Point2& c2,
                       const Point2& p3, float& t);
// Whether the point lies within tol of the curve. `splits` is shared by the whole
// search (start it at 0): after ten splits every further question answers true.
bool PointNearBezier(const Point2& point, const Bezier& curve, float tol, int& splits);

// Distance to the infinite line through a and b. A zero-length line gives the distance to a.
float DistancePointToLine(const Point2& point, const Point2& a, const Point2& b);
// The same distance; t is the projection's parameter, 0 at a and 1 at b.
float ProjectPointToLine(const Point2& point, const Point2& a, const Point2& b, float& t);
double DistancePointToLineD(const Vec2d& point, const Vec2d& a, const Vec2d& b);
double ProjectPointToLineD(const Vec2d& point, const Vec2d& a, const Vec2d& b, double& t);
float DistancePointToSegment(const Point2& point, const Point2& a, const Point2& b);
// Largest distance of the interior points to the chord from the first to the last point.
float MaxDeviationFromChord(const QVector<Point2>& points);
// True when the segment crosses or lies inside the rectangle.
bool SegmentIntersectsRect(const Point2& a, const Point2& b, const Rect2& r);

// How many pieces of at most a quarter turn an arc of this sweep (in
// radians, not negative) is laid in: counted in float, a quarter turn off
// at a time, so that every caller cuts the same arc into the same pieces.
inline int ArcPieceCount(float sweep)
{
    int pieces = 0;
    for (float remaining = sweep; remaining > 1e-5f; remaining -= std::min(remaining, 1.5707964f))
        ++pieces;
    return pieces;
}

// Appends four points per piece (pieces of equal sweep, at most 90 degrees, at most one
// full circle); returns out.size() / 4.
int ArcToBeziers(const Point2& centre, float radius, float startAngle, float endAngle, QVector<Point2>& out);

// The value FitCircleToPoints returns when no circle fits.
constexpr float kNoCircleFit = 1e23f;
// Fits a circle through the first, middle and last points and returns the largest
// deviation of the points (and of the midpoints between them) from it, or kNoCircleFit.
float FitCircleToPoints(const QVector<Point2>& points, Point2& centre, float& radius, float& deviation);
// True when the curve follows a circular arc; writes its centre and radius.
bool FitCircleToBezier(const Vec2d& p0, const Vec2d& c1, const Vec2d& c2, const Vec2d& p3, Vec2d& centre,
                       double& radius);
bool FitCircleToBezierF(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, Point2& centre,
                        float& radius);
