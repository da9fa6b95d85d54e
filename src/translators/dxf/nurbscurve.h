#pragma once

#include <QVector>
#include <cstdint>

#include "foundation/point2.h"
#include "foundation/vec2d.h"

// One SPLINE of a drawing as a NURBS curve, turned into cubic Beziers when
// it is a uniform (or evenly doubled) B-spline of degree 2 or 3 with unit
// weights, and otherwise into points of the curve within a tolerance.
class NurbsCurve
{
public:
    // Highest degree read: the basis is evaluated by the full recursion,
    // whose cost doubles with each degree.
    static constexpr int kMaxDegree = 11;
    // Subdivision of one span stops at this depth whatever the tolerance.
    static constexpr int kMaxDepth = 24;
    // Tolerances below this (in mm) are raised to it.
    static constexpr double kMinTolerance = 0.0001;
    // The most work one curve's subdivision may take, counted in
    // evaluations of a cubic (one of degree d costs 2^(d-3) of them). A
    // curve whose points never come within the tolerance (a jump between
    // knots, numbers near a double's limits) would otherwise split every
    // span to the full depth: millions of evaluations, hours for a small
    // file. A drawn curve needs a small fraction of it.
    static constexpr std::int64_t kSubdivisionBudget = std::int64_t(1) << 16;

    int degree = 0;
    bool periodic = false;
    double t0 = 0.0;
    double span = 0.0;
    QVector<Vec2d> controlPoints;
    QVector<double> weights;
    QVector<double> knots;
    QVector<Point2> flatPoints;
    QVector<Point2> bezierPoints;
    // Work lists of UniformToBeziers, kept for their memory.
    QVector<Vec2d> pointWork;
    QVector<double> knotWork;

    // Whether the degree and the counts of knots and control points make a
    // curve that can be read; nothing should be made of one that does not.
    bool Fits() const;
    // Back to a new curve's state, keeping the lists' memory: one curve
    // serves every SPLINE of an import without allocating for each.
    void Reset();
    void Prepare(bool isPeriodic);
    // The curve as cubic Beziers in bezierPoints (four points a piece), or
    // false when it is not converted directly. The lists of the curve are
    // work space afterwards: only bezierPoints is the result.
    bool ToBeziers();
    // The conversion of a curve with clamped ends and evenly spaced single
    // inner knots, of degree 2 or 3 with unit weights (what most writers
    // write): each inner knot raised to degree + 1 as ToBeziersByInsertion
    // raises it, with the same arithmetic in the same order, so the same
    // points to the bit, on plain lists that move along with the knots.
    // False, nothing changed, for any other curve.
    bool UniformToBeziers();
    // The general conversion: knots inserted until the control polygon
    // falls apart into Bezier pieces.
    bool ToBeziersByInsertion();
    // A spline given by fit points only: the cubic through them, C2 at
    // every inner point, parametrised by chord length, as Beziers in
    // bezierPoints. A zero tangent is free (a natural end); a closed curve
    // runs back to the first point with the same tangent at both ends.
    // False with fewer than two distinct points.
    bool InterpolateFitPoints(QVector<Vec2d> fit, bool closed, Vec2d startTangent, Vec2d endTangent);
    // Boehm's insertion of one knot: one more control point and weight.
    // False, the curve unchanged, when the value lies in no span.
    bool InsertKnot(double value);
    // The values inserted one after another, as InsertKnot would, in one
    // pass when the knots and the values are in order (otherwise one at a
    // time). False at the first value that lies in no span; the curve then
    // holds the insertions before it.
    bool InsertKnots(const QVector<double>& values);
    // Every knot a number, none below the one before.
    bool KnotsAscend() const;
    // Points of the curve within the tolerance into flatPoints: the ends
    // of 2n spans, each split while its middle strays from its chord and
    // work of the budget is left (beyond it a span stays its chord). The
    // work spent, in the units of kSubdivisionBudget.
    std::int64_t Flatten(double tolerance, bool isPeriodic, std::int64_t budget = kSubdivisionBudget);
    Vec2d Evaluate(double x) const;
    double Basis(int i, int p, double t) const;

private:
    // Turns the final control polygon into bezierPoints.
    bool PolygonToBeziers(const Vec2d* p, int count);
    void FlattenSpan(const Vec2d& a, const Vec2d& b, double u0, double u1, double tolerance, int depth);

    // What Flatten may still spend, and what one evaluation costs.
    std::int64_t subdivisionLeft_ = 0;
    std::int64_t evaluationCost_ = 1;
};

// The first index of a run of knots equal to t, or where t would go.
int FindKnotIndex(double t, const QVector<double>& knots, int low, int high);
