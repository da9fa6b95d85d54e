// SPLINE entities: which become exact Beziers, which are approximated, and
// the ones whose numbers do not describe a curve.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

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
