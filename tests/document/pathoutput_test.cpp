/*
 * Tests ContainsPoint, the hit test of a path, against two kinds of answer: QPainterPath on seeded
 * random polygons, and hand-picked points on edges, corners, a hole and a Bezier circle. Polygon
 * makes a path with one outline and AppendLoop adds another closed loop to the same path, so the
 * two loops of a ring decide inside and outside together.
 */
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QRandomGenerator>

#include "document/pathshape.h"

namespace {

// With close set the list must not be empty, or the closing prim would start at index -1.
std::unique_ptr<PathShape> Polygon(const QVector<Point2>& pts, bool close = true)
{
    auto path = std::make_unique<PathShape>();
    for (const Point2& p : pts)
        path->AddVertex(PathVertex::Line(p));
    const int n = pts.size();
    for (int i = 0; i + 1 < n; ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    if (close)
        path->AddPrim(PathPrim::LineType, n - 1, 0);
    return path;
}

void AppendLoop(PathShape& path, const QVector<Point2>& pts)
{
    // Read before the nodes go in: for the hole below base is 4, and its last prim runs from 7 to
    // 4 + (3 + 1) % 4 = 4.
    const int base = path.verts.Size();
    for (const Point2& p : pts)
        path.AddVertex(PathVertex::Line(p));
    for (int i = 0; i < pts.size(); ++i)
        path.AddPrim(PathPrim::LineType, base + i, base + (i + 1) % pts.size());
}

} // namespace

TEST(PathOutput, ContainsPointAgreesWithQPainterPath)
{
    QRandomGenerator rng(20261213);
    int inside = 0;
    for (int poly = 0; poly < 60; ++poly) {
        // Random, often self-crossing polygons; the odd-even rule decides.
        const int n = 3 + int(rng.bounded(12));
        QVector<Point2> pts;
        QPolygonF q;
        for (int i = 0; i < n; ++i) {
            const Point2 p(float(rng.bounded(100.0)) - 50.0f, float(rng.bounded(100.0)) - 50.0f);
            pts.append(p);
            q.append(QPointF(p.x, p.y));
        }
        auto path = Polygon(pts);
        // The path keeps the raw points plus this matrix while the oracle gets points already
        // mapped, so ignoring the matrix would show.
        const Matrix2x3 placed(1.5f, 0.5f, -0.25f, 0.75f, 7.0f, -3.0f);
        path->SetTransform(placed);
        QPainterPath oracle;
        oracle.setFillRule(Qt::OddEvenFill);
        oracle.addPolygon(placed.ToQTransform().map(q));
        oracle.closeSubpath();
        for (int k = 0; k < 200; ++k) {
            const Point2 p(float(rng.bounded(200.0)) - 100.0f, float(rng.bounded(200.0)) - 100.0f);
            const bool expected = oracle.contains(QPointF(p.x, p.y));
            inside += expected;
            ASSERT_EQ(path->ContainsPoint(p), expected) << "polygon " << poly << " point " << p.x << "," << p.y;
        }
    }
    EXPECT_GT(inside, 500) << "the sample reaches the insides";
}

TEST(PathOutput, ContainsPointOnEdgesVerticesAndInRings)
{
    auto ring = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    AppendLoop(*ring, {{3, 3}, {7, 3}, {7, 7}, {3, 7}});
    struct Case {
        Point2 p;
        bool expected;
        const char* what;
    };
    // Both loops turn the same way, so a nonzero winding rule would put the centre inside; false
    // there pins the odd-even rule.
    const Case cases[] = {
        {{5, 5}, false, "centre of the ring"},
        {{1, 5}, true, "in the band"},
        {{10, 5}, true, "on the right edge"},
        {{5, 0}, true, "on the bottom edge"},
        {{0, 0}, true, "on a corner"},
        {{3, 5}, true, "on the hole's edge"},
        {{-1, 5}, false, "outside"},
        {{5, 1}, true, "at the height of no vertex"},
        {{1, 3}, true, "at the height of the hole's corners"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ring->ContainsPoint(c.p), c.expected) << c.what;

    // A curve: a circle of radius 5 built from Bezier quarters.
    auto circle = std::make_unique<PathShape>();
    const float k = 0.5522847f * 5;
    const Point2 pos[4] = {{5, 0}, {0, 5}, {-5, 0}, {0, -5}};
    for (int i = 0; i < 4; ++i) {
        PathVertex v;
        v.SetPos(pos[i]);
        // The position turned a quarter counter-clockwise, with length k: (5, 0) gives (0, 2.76).
        const Point2 tangent(-pos[i].y / 5 * k, pos[i].x / 5 * k);
        v.SetC0(pos[i] + tangent);
        v.SetC1(pos[i] - tangent);
        circle->AddVertex(v);
    }
    for (int i = 0; i < 4; ++i)
        circle->AddPrim(PathPrim::BezierType, i, (i + 1) % 4);
    // This point is 4.81 from the centre and the next 5.23, either side of radius 5. Straight
    // chords between the nodes would leave both out.
    EXPECT_TRUE(circle->ContainsPoint(Point2(3.4f, 3.4f)));
    EXPECT_FALSE(circle->ContainsPoint(Point2(3.7f, 3.7f)));
    EXPECT_FALSE(circle->ContainsPoint(Point2(20, 0)));
}
