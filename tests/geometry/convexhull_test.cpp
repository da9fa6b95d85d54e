// Convex hull of collected points and shapes, as framing traces it.

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "geometry/convexhull.h"
#include "geometrytestsupport.h"

#include <gtest/gtest.h>

namespace {

// Uses a fresh ConvexHull for each call, because one that is used again keeps the points it was
// given before.
QVector<Point2> HullOf(const QVector<Point2>& points)
{
    ConvexHull hull;
    hull.points = points;
    hull.Compute();
    return hull.hull;
}

::testing::AssertionResult SameHull(const QVector<Point2>& got, const QVector<Point2>& expected)
{
    // The sizes are compared first so that the loop never reads past the shorter list. The order
    // and the starting point count too: the same ring begun at another corner fails.
    bool same = got.size() == expected.size();
    for (int i = 0; same && i < got.size(); ++i)
        same = std::fabs(got[i].x - expected[i].x) < 1e-4f && std::fabs(got[i].y - expected[i].y) < 1e-4f;
    if (same)
        return ::testing::AssertionSuccess();
    QString text;
    for (const Point2& p : got)
        text += QStringLiteral("(%1, %2) ").arg(p.x).arg(p.y);
    return ::testing::AssertionFailure() << "hull: " << text.toStdString();
}

} // namespace

TEST(ConvexHull, HullCases)
{
    struct Case
    {
        const char* name;
        QVector<Point2> points;
        QVector<Point2> hull;
    };
    // The expected rings start at the point with the largest x, and among equals the largest y,
    // run counter-clockwise and repeat the start at the end. That is why a single point comes back
    // twice and a line as three points.
    const Case cases[] = {
        {"no points", {}, {}},
        {"one point", {{3, 4}}, {{3, 4}, {3, 4}}},
        {"vertical line", {{2, 1}, {2, 9}, {2, 5}}, {{2, 9}, {2, 1}, {2, 9}}},
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}},
        {"square and centre", {{5, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}},
         {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}},
        {"slanted line", {{0, 0}, {5, 5}, {10, 10}, {2.5f, 2.5f}}, {{10, 10}, {0, 0}, {10, 10}}},
        // Collinear points on edges and duplicates are dropped.
        {"edges with midpoints", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {10, 10}},
         {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}},
        {"triangle", {{0, 0}, {4, 1}, {8, 0}, {4, 6}, {4, 2}}, {{8, 0}, {4, 6}, {0, 0}, {8, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameHull(HullOf(c.points), c.hull)) << c.name;
}

TEST(ConvexHull, EveryTurnIsCounterClockwiseAndEveryPointInside)
{
    // A fixed pseudo-random cloud: the hull must be strictly convex, closed,
    // and keep every point on its inner side.
    QVector<Point2> cloud;
    // Unsigned arithmetic wraps on overflow, so the cloud is the same in every run. The
    // coordinates go from 0 to 99.9 in steps of 0.1, coarse enough for points to share an x or a
    // y.
    quint32 seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = float(seed % 1000) / 10.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = float(seed % 1000) / 10.0f;
        cloud.append(Point2(x, y));
    }
    const QVector<Point2> hull = HullOf(cloud);
    // Three corners and the repeated start are the least a hull with an area can have.
    ASSERT_GE(hull.size(), 4);
    EXPECT_EQ(hull.first().x, hull.last().x);
    EXPECT_EQ(hull.first().y, hull.last().y);
    const auto cross = [](const Point2& a, const Point2& b, const Point2& c) {
        return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    };
    // Strictly greater than 0: a point left in the middle of a straight edge would give 0 and
    // fail.
    for (int i = 0; i + 2 < hull.size(); ++i)
        EXPECT_GT(cross(hull[i], hull[i + 1], hull[i + 2]), 0.0f) << i;
    // A point to the right of any edge would lie outside. The small negative allowance takes up
    // float rounding for points lying on an edge.
    for (const Point2& p : cloud)
        for (int i = 0; i + 1 < hull.size(); ++i)
            ASSERT_GE(cross(hull[i], hull[i + 1], p), -1e-3f);
}

TEST(ConvexHull, ShapesTransformAndRepeatedCompute)
{
    TestLayers layers;
    ConvexHull hull;
    auto group = std::make_unique<GroupShape>();
    group->AddChild(SquarePath(0, 0, 10, layers[0]), false);
    group->AddChild(SquarePath(20, 0, 10, layers[0]), false);
    // The squares cover x from 0 to 10 and from 20 to 30, so their hull is 30 by 10, and 60 by 20
    // once scaled by 2.
    hull.AddShape(group.get(), 0.1f);
    // The transform maps the result only.
    hull.transform = Matrix2x3::FromScale(2.0f);
    hull.Compute();
    EXPECT_TRUE(SameHull(hull.hull, {{60, 20}, {0, 20}, {0, 0}, {60, 0}, {60, 20}}));

    // Later points join the earlier ones.
    hull.transform = Matrix2x3();
    // The path is a temporary that is gone before Compute runs, so the hull has to hold the point
    // itself. The identity transform set above brings the older points back at 30 by 10, which
    // shows that scaling did not touch them.
    hull.AddShapePoints(PolylinePath({{15, 30}}, false, layers[0]).get());
    hull.Compute();
    EXPECT_TRUE(SameHull(hull.hull, {{30, 10}, {15, 30}, {0, 10}, {0, 0}, {30, 0}, {30, 10}}));

    // A bitmap handed over directly adds nothing.
    BitmapShape bitmap(5.0f, 5.0f);
    const int before = hull.points.size();
    hull.AddShapePoints(&bitmap);
    EXPECT_EQ(hull.points.size(), before);

    // A rectangle is converted to its outline first.
    ConvexHull rect;
    // The two sizes are half extents: the outline runs from -5 to 5 and from -2 to 2.
    RectShape shape(5.0f, 2.0f);
    rect.AddShape(&shape, 0.1f);
    rect.Compute();
    EXPECT_TRUE(SameHull(rect.hull, {{5, 2}, {-5, 2}, {-5, -2}, {5, -2}, {5, 2}}));
}
