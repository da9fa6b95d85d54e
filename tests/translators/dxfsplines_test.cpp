// SPLINE entities: which become exact Beziers, which are approximated, and
// the ones whose numbers do not describe a curve.
#include <gtest/gtest.h>

#include "document/groupshape.h"
#include "dxftestsupport.h"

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
