// SPLINE entities: which become exact Beziers, which are approximated, and
// the ones whose numbers do not describe a curve.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>
#include <random>

#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "dxftestsupport.h"
#include "planning/logcapture.h"
#include "translators/dxf/nurbscurve.h"

namespace {

QByteArray DxfSpline(int degree, const QVector<QPointF>& points, const QVector<double>& knots,
                     const QVector<double>& weights = {}, int flags = 0)
{
    QByteArray out = DxfPairs({{0, "SPLINE"}, {70, QByteArray::number(flags)}, {71, QByteArray::number(degree)}});
    for (double k : knots)
        out += DxfPairs({{40, QByteArray::number(k)}});
    for (double w : weights)
        out += DxfPairs({{41, QByteArray::number(w)}});
    for (const QPointF& p : points)
        out += DxfPairs({{10, QByteArray::number(p.x())}, {20, QByteArray::number(p.y())}, {30, "0"}});
    return out;
}

struct DxfPrimCount {
    int lines = 0;
    int curves = 0;
};

DxfPrimCount CountPrims(Shape* shape)
{
    DxfPrimCount c;
    for (const PathPrim& p : shape->GetPath()->prims)
        (p.IsBezier() ? c.curves : c.lines)++;
    return c;
}

} // namespace

TEST(DxfSplines, DirectOrApproximatedOrNothing)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.0f;
    const QVector<QPointF> six = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {8, 2}};
    const QVector<double> clamped = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    struct Case {
        const char* name;
        QByteArray spline;
        int curves;  // -1: nothing; -2: approximated (lines, maybe refitted arcs)
        int lines;
    } cases[] = {
        {"clamped uniform cubic", DxfSpline(3, six, clamped), 3, 0},
        {"quadratic with its middle on the chord", DxfSpline(2, {{0, 0}, {5, 0}, {10, 0}}, {0, 0, 0, 1, 1, 1}), 0, 1},
        {"one weight of 2", DxfSpline(3, six, clamped, {1, 2, 1, 1, 1, 1}), -2, 0},
        {"a doubled gap", DxfSpline(3, six, {0, 0, 0, 0, 1, 3, 4, 4, 4, 4}), 4, 0},
        {"uneven knots", DxfSpline(3, six, {0, 0, 0, 0, 1, 2.5, 4, 4, 4, 4}), -2, 0},
        {"degree 1, approximated and refitted", DxfSpline(1, {{0, 0}, {10, 0}, {10, 10}}, {0, 0, 1, 2, 2}), 0, 2},
        {"closed with a gap", DxfSpline(3, six, clamped, {}, 1), 3, 1},
        {"too few knots", DxfSpline(3, six, {0, 0, 0, 1, 1, 1}), -1, 0},
        {"too many knots", DxfSpline(3, six, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}), -1, 0},
        {"degree 0", DxfSpline(0, six, {0, 1, 2, 3, 4, 5, 6}), -1, 0},
        {"degree 40", DxfSpline(40, six, clamped), -1, 0},
        {"no points", DxfSpline(3, {}, clamped), -1, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(DxfEntities(c.spline));
        if (c.curves == -1) {
            EXPECT_FALSE(result) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1) << c.name;
        const DxfPrimCount n = CountPrims(leaves[0]);
        if (c.curves >= 0) {
            EXPECT_EQ(n.curves, c.curves) << c.name;
            EXPECT_EQ(n.lines, c.lines) << c.name;
        } else {
            EXPECT_GT(n.lines + n.curves, 3) << c.name;
        }
    }
}

TEST(DxfSplines, ATinyOrZeroToleranceStillEnds)
{
    ImportState env;
    const QVector<QPointF> six = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {8, 2}};
    for (float tolerance : {0.0f, -1.0f, 1e-9f}) {
        env.prefs().OutputTolerance = tolerance;
        std::unique_ptr<Shape> result =
            ImportDxf(DxfEntities(DxfSpline(3, six, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, {1, 2, 1, 1, 1, 1})));
        ASSERT_TRUE(result) << tolerance;
        EXPECT_EQ(Leaves(result.get()).size(), 1);
    }
}


// Why a spline is approximated and how long a direct conversion took are
// trace lines of the log file: with file logging off, a drawing of
// thousands of splines passes none of them on (to the console); with it on,
// each spline writes its line.
TEST(DxfSplines, TraceLinesOnlyWhileFileLoggingIsOn)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.0f;
    const QVector<QPointF> six = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {8, 2}};
    const QVector<double> clamped = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    struct Case {
        const char* name;
        QByteArray spline;
        QStringList traced;  // with file logging on
    } cases[] = {
        {"clamped uniform cubic", DxfSpline(3, six, clamped), {"NURBS to Bezier:"}},
        {"one weight of 2", DxfSpline(3, six, clamped, {1, 2, 1, 1, 1, 1}),
         {"non-uniform weights", "Didn't direct convert"}},
        {"uneven knots", DxfSpline(3, six, {0, 0, 0, 0, 1, 2.5, 4, 4, 4, 4}),
         {"uneven knot spacing, ", "Didn't direct convert"}},
    };
    const QStringList allTraces = {"NURBS to Bezier:", "non-uniform weights", "uneven knot spacing, ",
                                   "Didn't direct convert", "degree ==", "periodic"};
    const bool wasLogging = AppState::DebugLogging.load();
    for (const Case& c : cases) {
        for (const bool logging : {false, true}) {
            AppState::DebugLogging = logging;
            plantest::LogCapture capture;
            std::unique_ptr<Shape> result = ImportDxf(DxfEntities(c.spline + c.spline));
            AppState::DebugLogging = wasLogging;
            ASSERT_TRUE(result) << c.name;
            for (const QString& trace : allTraces) {
                const int expected = logging && c.traced.contains(trace) ? 2 : 0;
                const QRegularExpression starts("^" + QRegularExpression::escape(trace));
                EXPECT_EQ(capture.lines.filter(starts).size(), expected)
                    << c.name << (logging ? ", logging: " : ", not logging: ") << trace.toStdString() << "\n"
                    << capture.lines.join('\n').toStdString();
            }
        }
    }
}

namespace {

NurbsCurve SplineCurve(int degree, const QVector<double>& knots, int points)
{
    NurbsCurve c;
    c.degree = degree;
    c.knots = knots;
    for (int i = 0; i < points; ++i) {
        c.controlPoints.append(Vec2d(i * 3.0, (i % 3) * 7.0 - (i % 5)));
        c.weights.append(1.0 + (i % 4) * 0.25);
    }
    return c;
}

QVector<double> ClampedKnots(int degree, const QVector<double>& inner)
{
    QVector<double> k(degree + 1, inner.first());
    k += inner.mid(1, inner.size() - 2);
    k += QVector<double>(degree + 1, inner.last());
    return k;
}

} // namespace

// The one-pass insertion must leave exactly what inserting the values one at
// a time leaves, also where a value fails part way.
TEST(DxfSplines, KnotsInsertedInOnePassAsOneAtATime)
{
    QVector<double> many;
    for (int i = 0; i <= 60; ++i)
        many.append(i);
    QVector<double> everyInnerTwice;
    for (int i = 1; i < 60; ++i)
        everyInnerTwice << i << i;
    struct Case {
        const char* name;
        NurbsCurve curve;
        QVector<double> values;
        bool ok;
    } cases[] = {
        {"cubic, values inside and on knots", SplineCurve(3, ClampedKnots(3, {0, 1, 2, 3, 4}), 7),
         {0.5, 1, 1, 2.5, 2.5, 3, 4}, true},
        {"quadratic, doubled gaps halved", SplineCurve(2, ClampedKnots(2, {0, 2, 3, 5, 7}), 6), {1, 4, 6}, true},
        {"unclamped: spans past the last point", SplineCurve(3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 6),
         {0.5, 6.5, 7.5, 8, 9}, true},
        {"a value past the end stops there", SplineCurve(3, ClampedKnots(3, {0, 1, 2, 3}), 6), {0.5, 2.5, 99, 2.7},
         false},
        {"a value on the first knot lies in no span", SplineCurve(2, ClampedKnots(2, {0, 1, 2}), 4), {0, 1}, false},
        {"knots out of order", SplineCurve(2, {0, 0, 0, 3, 1, 2, 2, 2}, 5), {1.5, 2}, true},
        {"sixty spans, every inner knot raised", SplineCurve(3, ClampedKnots(3, many), 63), everyInnerTwice, true},
    };
    for (const Case& c : cases) {
        NurbsCurve batch = c.curve;
        NurbsCurve single = c.curve;
        bool singleOk = true;
        for (double x : c.values) {
            if (!single.InsertKnot(x)) {
                singleOk = false;
                break;
            }
        }
        EXPECT_EQ(batch.InsertKnots(c.values), c.ok) << c.name;
        EXPECT_EQ(singleOk, c.ok) << c.name;
        EXPECT_EQ(batch.knots, single.knots) << c.name;
        EXPECT_EQ(batch.controlPoints, single.controlPoints) << c.name;
        EXPECT_EQ(batch.weights, single.weights) << c.name;
    }
}

// A long spline falls apart into Bezier pieces that run on the curve: the
// middle of every piece is the curve's point there.
TEST(DxfSplines, BezierPiecesOfALongSplineFollowTheCurve)
{
    QVector<double> uniform;
    for (int i = 0; i <= 3000; ++i)
        uniform.append(i);
    struct Case {
        const char* name;
        int degree;
        QVector<double> knots;
        int pieces;
    } cases[] = {
        {"3,000 uniform cubic spans", 3, ClampedKnots(3, uniform), 3000},
        {"quadratic with doubled gaps", 2, ClampedKnots(2, {0, 1, 3, 4, 6, 7}), 7},
        {"cubic with a doubled gap", 3, ClampedKnots(3, {0, 1, 3, 4, 5}), 5},
    };
    for (const Case& c : cases) {
        NurbsCurve curve = SplineCurve(c.degree, c.knots, c.knots.size() - c.degree - 1);
        curve.weights.fill(1.0);
        curve.Prepare(false);
        const NurbsCurve original = curve;
        ASSERT_TRUE(curve.ToBeziers()) << c.name;
        ASSERT_EQ(curve.bezierPoints.size(), 4 * c.pieces) << c.name;
        for (int p = 0; p < c.pieces; ++p) {
            const Point2* b = curve.bezierPoints.constData() + 4 * p;
            const float mx = (b[0].x + 3 * b[1].x + 3 * b[2].x + b[3].x) / 8;
            const float my = (b[0].y + 3 * b[1].y + 3 * b[2].y + b[3].y) / 8;
            const Vec2d on = original.Evaluate((p + 0.5) / c.pieces);
            ASSERT_NEAR(mx, on.x, 1e-2) << c.name << " piece " << p;
            ASSERT_NEAR(my, on.y, 1e-2) << c.name << " piece " << p;
        }
    }
}

namespace {

const Vec2d kPinPoints[] = {{0, 0}, {10, 1 / 3.0}, {7.25, 9.5}, {-2, 10 / 7.0}, {5, 5}, {8.125, -2 / 3.0}, {13, 4.2}};

// Fills `c` (used before or new) with the first `points` of kPinPoints.
void FillPinCurve(NurbsCurve& c, int degree, const QVector<double>& knots, int points,
                  const QVector<double>& weights = {})
{
    c.Reset();
    c.degree = degree;
    c.knots = knots;
    for (int i = 0; i < points; ++i)
        c.controlPoints.append(kPinPoints[i]);
    c.weights = weights;
}

} // namespace

// The exact Bezier points of the direct conversion, as the insertion of one
// knot at a time gives them, for each kind of knot vector it takes: a
// faster conversion must not move a single bit. Each case runs in a new
// curve and again in one curve that served the cases before it, as the
// reader's does for the splines of one drawing.
TEST(DxfSplines, DirectConversionGivesTheSamePointsBitForBit)
{
    struct Case {
        const char* name;
        int degree;
        QVector<double> knots;
        int points;
        QVector<Point2> beziers;
    } cases[] = {
        {"cubic, uniform", 3, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 6,
         {{0.0f, 0.0f}, {10.0f, 0.333333343f}, {8.625f, 4.91666651f}, {6.39583349f, 5.86309528f},
          {6.39583349f, 5.86309528f}, {4.16666651f, 6.80952358f}, {1.08333337f, 4.11904764f},
          {1.29166663f, 3.66666675f}, {1.29166663f, 3.66666675f}, {1.5f, 3.21428561f}, {5.0f, 5.0f},
          {8.125f, -0.666666687f}}},
        {"quadratic, a doubled gap", 2, {0, 0, 0, 1, 3, 4, 4, 4}, 5,
         {{0.0f, 0.0f}, {6.66666651f, 0.222222224f}, {9.69444466f, 1.35185182f}, {9.08333302f, 3.38888884f},
          {9.08333302f, 3.38888884f}, {8.47222233f, 5.42592573f}, {7.5f, 6.50529099f}, {6.16666651f, 6.62698412f},
          {6.16666651f, 6.62698412f}, {4.83333349f, 6.74867725f}, {3.13888884f, 5.91269827f},
          {1.08333337f, 4.11904764f}, {1.08333337f, 4.11904764f}, {-0.972222209f, 2.32539678f},
          {0.333333343f, 2.61904764f}, {5.0f, 5.0f}}},
        {"cubic, an inner knot twice", 3, {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3}, 7,
         {{0.0f, 0.0f}, {10.0f, 0.333333343f}, {7.25f, 9.5f}, {2.625f, 5.46428585f}, {2.625f, 5.46428585f},
          {-2.0f, 1.42857146f}, {1.5f, 3.21428561f}, {4.03125f, 2.69047618f}, {4.03125f, 2.69047618f},
          {6.5625f, 2.16666675f}, {8.125f, -0.666666687f}, {13.0f, 4.19999981f}}},
        {"cubic, a doubled gap", 3, {0, 0, 0, 0, 1, 3, 4, 4, 4, 4}, 6,
         {{0.0f, 0.0f}, {10.0f, 0.333333343f}, {9.08333302f, 3.38888884f}, {7.70138884f, 4.75330687f},
          {7.70138884f, 4.75330687f}, {6.31944466f, 6.1177249f}, {4.47222233f, 5.79100513f},
          {3.16666675f, 5.15343904f}, {3.16666675f, 5.15343904f}, {1.86111116f, 4.51587296f},
          {1.09722221f, 3.5674603f}, {1.88194442f, 3.68849206f}, {1.88194442f, 3.68849206f},
          {2.66666675f, 3.80952382f}, {5.0f, 5.0f}, {8.125f, -0.666666687f}}},
    };
    NurbsCurve reused;
    for (const Case& c : cases) {
        NurbsCurve fresh;
        for (NurbsCurve* curve : {&fresh, &reused}) {
            const char* which = curve == &fresh ? " (new curve)" : " (reused curve)";
            FillPinCurve(*curve, c.degree, c.knots, c.points);
            curve->Prepare(false);
            ASSERT_TRUE(curve->ToBeziers()) << c.name << which;
            ASSERT_EQ(curve->bezierPoints.size(), c.beziers.size()) << c.name << which;
            for (int i = 0; i < c.beziers.size(); ++i) {
                EXPECT_EQ(curve->bezierPoints[i].x, c.beziers[i].x) << c.name << which << " point " << i;
                EXPECT_EQ(curve->bezierPoints[i].y, c.beziers[i].y) << c.name << which << " point " << i;
            }
        }
    }
    // Weights other than 1 are blended beside the points.
    NurbsCurve rational;
    FillPinCurve(rational, 3, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 6, {1, 0.5, 2, 1, 1.5, 1});
    ASSERT_TRUE(rational.InsertKnots({0.5, 1, 1, 2, 2, 2.25}));
    const QVector<Vec2d> points = {{0, 0},
                                   {5, 0.16666666666666666},
                                   {9.3125, 2.625},
                                   {7.510416666666667, 5.3898809523809526},
                                   {6.3958333333333339, 5.863095238095239},
                                   {4.166666666666667, 6.8095238095238102},
                                   {1.0833333333333335, 4.1190476190476195},
                                   {1.2916666666666667, 3.666666666666667},
                                   {1.34375, 3.5535714285714288},
                                   {2.375, 3.6607142857142856},
                                   {5.78125, 3.5833333333333335},
                                   {8.125, -0.66666666666666663}};
    const QVector<double> weights = {1,
                                     0.75,
                                     0.875,
                                     1.3541666666666667,
                                     1.4583333333333335,
                                     1.6666666666666667,
                                     1.3333333333333335,
                                     1.2916666666666667,
                                     1.28125,
                                     1.3125,
                                     1.375,
                                     1};
    const QVector<double> knots = {0, 0, 0, 0, 0.5, 1, 1, 1, 2, 2, 2, 2.25, 3, 3, 3, 3};
    EXPECT_EQ(rational.controlPoints, points);
    EXPECT_EQ(rational.weights, weights);
    EXPECT_EQ(rational.knots, knots);
}

// The conversion of clamped splines with evenly spaced single inner knots
// takes its own road: it must give the general conversion's points to the
// bit, on the splines writers write (knots counted 0, 1, 2 ... or spread
// over 0..1, points as doubles of many digits), also in a curve reused
// from a longer or shorter one; and leave every other curve to the
// general conversion untouched.
TEST(DxfSplines, UniformConversionGivesTheGeneralPointsBitForBit)
{
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    NurbsCurve reused;
    int converted = 0;
    for (int round = 0; round < 400; ++round) {
        const int degree = 2 + round % 2;
        const int points = degree + 1 + int(random() % 40);
        const int spans = points - degree;
        // Counted knots, knots over 0..1 (tenths and thirds do not add up
        // exactly) and a shifted start.
        const double step = round % 3 == 0 ? 1.0 : round % 3 == 1 ? 1.0 / spans : 0.1;
        const double start = round % 3 == 2 ? 3.7 : 0.0;
        QVector<double> inner;
        for (int s = 0; s <= spans; ++s)
            inner.append(start + s * step);
        NurbsCurve curve;
        curve.degree = degree;
        curve.knots = ClampedKnots(degree, inner);
        for (int i = 0; i < points; ++i)
            curve.controlPoints.append(Vec2d(coordinate(random), coordinate(random)));
        curve.Prepare(false);
        NurbsCurve general = curve;
        ASSERT_TRUE(general.ToBeziersByInsertion()) << "round " << round;
        for (NurbsCurve* c : {&curve, &reused}) {
            if (c == &reused) {
                const NurbsCurve keep = curve;
                reused.degree = keep.degree;
                reused.knots = keep.knots;
                reused.controlPoints = keep.controlPoints;
                reused.weights = keep.weights;
                reused.periodic = false;
            }
            ASSERT_TRUE(c->UniformToBeziers()) << "round " << round;
            ASSERT_EQ(c->bezierPoints.size(), general.bezierPoints.size()) << "round " << round;
            for (int i = 0; i < general.bezierPoints.size(); ++i) {
                ASSERT_EQ(c->bezierPoints[i].x, general.bezierPoints[i].x) << "round " << round << " point " << i;
                ASSERT_EQ(c->bezierPoints[i].y, general.bezierPoints[i].y) << "round " << round << " point " << i;
            }
        }
        ++converted;
    }
    EXPECT_EQ(converted, 400);

    // Curves for the general conversion (or none): the uniform road
    // declines them and leaves the curve as it was.
    struct Case {
        const char* name;
        int degree;
        QVector<double> knots;
        QVector<double> weights;
        bool periodic;
    } others[] = {
        {"a doubled gap", 3, {0, 0, 0, 0, 1, 3, 4, 4, 4, 4}, {}, false},
        {"an inner knot twice", 3, {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3}, {}, false},
        {"uneven gaps", 3, {0, 0, 0, 0, 1, 2.5, 3, 3, 3, 3}, {}, false},
        {"two inner knots closer than the tolerance", 2, {0, 0, 0, 1, 1 + 1e-9, 2, 2, 2}, {}, false},
        {"weights", 3, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, {1, 2, 1, 1, 1, 1}, false},
        {"periodic", 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, true},
        {"degree 4", 4, {0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2}, {}, false},
        {"degree 1", 1, {0, 0, 1, 2, 3, 3}, {}, false},
        {"knots out of order", 2, {0, 0, 0, 3, 1, 2, 2, 2}, {}, false},
        {"a knot not a number", 2, {0, 0, 0, 1, qQNaN(), 3, 3, 3}, {}, false},
    };
    for (const Case& c : others) {
        NurbsCurve curve;
        curve.degree = c.degree;
        curve.knots = c.knots;
        curve.periodic = c.periodic;
        for (int i = 0; i < c.knots.size() - c.degree - 1; ++i)
            curve.controlPoints.append(Vec2d(i, i * i));
        curve.weights = c.weights.isEmpty() ? QVector<double>(curve.controlPoints.size(), 1.0) : c.weights;
        const NurbsCurve before = curve;
        EXPECT_FALSE(curve.UniformToBeziers()) << c.name;
        EXPECT_TRUE(curve.bezierPoints.isEmpty()) << c.name;
        EXPECT_EQ(curve.controlPoints, before.controlPoints) << c.name;
        EXPECT_EQ(curve.knots, before.knots) << c.name;
    }
}

// A curve whose points never come within the tolerance (a knot out of
// order makes it jump) must not split its spans to the full depth: that
// was millions of evaluations for one small SPLINE. The subdivision stops
// at its budget, and a curve that settles within the budget is flattened
// as it would be without one.
TEST(DxfSplines, SubdivisionStopsAtItsBudgetAndASettlingCurveNeverMeetsIt)
{
    NurbsCurve jumping;
    jumping.degree = 3;
    jumping.knots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 10, 11};
    jumping.controlPoints = {Vec2d(0, 0), Vec2d(40, 0), Vec2d(45, 30), Vec2d(10, 40),
                             Vec2d(-5, 20), Vec2d(0, 4), Vec2d(40, 0), Vec2d(45, 30)};
    jumping.Prepare(true);
    const int spanEnds = 2 * jumping.controlPoints.size() + 1;
    for (std::int64_t budget : {std::int64_t(0), std::int64_t(1000), NurbsCurve::kSubdivisionBudget}) {
        // It never settles: every budget is spent to its end.
        EXPECT_EQ(jumping.Flatten(0.0001, true, budget), budget);
        // The ends of the 2n spans, and at most two points for each evaluation.
        EXPECT_LE(jumping.flatPoints.size(), spanEnds + 2 * budget) << budget;
        EXPECT_GE(jumping.flatPoints.size(), spanEnds) << budget;
    }

    // A rational quarter circle, scaled up so that it needs many points.
    NurbsCurve settling;
    settling.degree = 2;
    settling.knots = {0, 0, 0, 1, 1, 1};
    settling.controlPoints = {Vec2d(500, 0), Vec2d(500, 500), Vec2d(0, 500)};
    settling.weights = {1, std::sqrt(0.5), 1};
    settling.Prepare(false);
    const std::int64_t needed = settling.Flatten(0.001, false);
    ASSERT_GT(needed, 100);
    ASSERT_LT(needed, NurbsCurve::kSubdivisionBudget);
    const QVector<Point2> unbounded = settling.flatPoints;
    EXPECT_EQ(settling.Flatten(0.001, false, needed), needed);
    EXPECT_EQ(settling.flatPoints, unbounded);
    settling.Flatten(0.001, false, needed - 1);
    EXPECT_NE(settling.flatPoints, unbounded);
}
