/*
 * Exercises the path clean-up operations: fitting arcs to runs of lines, merging and straightening
 * nearly straight prims, and dropping tiny segments. Each test builds a small path from points or
 * cubics, runs an operation with a distance tolerance, and inspects the vertices and prims left
 * behind. Prims refer to vertices by index, so positions are looked up through p0 and p1. The
 * operations edit the path in place, and their bool result tells whether anything changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/pathshape.h"
#include "document/simplifypath.h"
#include "foundation/curvemath.h"

#include "shapetestsupport.h"


TEST(CurveFit, PolygonOnACircleBecomesQuarterArcsOnTheCircle)
{
    QVector<Point2> pts;
    // i stops at 63, one step short of the full turn; the closed flag supplies the side back to
    // point 0.
    for (int i = 0; i < 64; ++i) {
        const double a = i * 6.283185307179586 / 64;
        pts.append(Point2(float(10 * std::cos(a)), float(10 * std::sin(a))));
    }
    auto path = Polyline(pts, true);
    // The fit also measures the chord midpoints, which lie 0.012 inside.
    ASSERT_TRUE(path->FitArcs(0.02f));
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(path->verts.Size(), path->prims.Size()) << "no duplicate last vertex";
    EXPECT_GE(path->prims.Size(), 4);
    for (int i = 0; i < path->prims.Size(); ++i) {
        const PathPrim& p = path->prims[i];
        ASSERT_TRUE(p.IsBezier());
        // The modulo makes prim 0 look back at the last prim, so the joint that closes the loop is
        // checked as well.
        EXPECT_EQ(p.p0, path->prims[(i + path->prims.Size() - 1) % path->prims.Size()].p1) << "joined";
        const PathVertex& a = path->verts[p.p0];
        const PathVertex& b = path->verts[p.p1];
        const Point2 u = a.Pos().Normalized();
        const Point2 v = b.Pos().Normalized();
        // For unit vectors from the centre the dot product is the cosine of the angle between
        // them: a quarter turn gives 0 and a slightly wider arc goes negative. The -1e-3 absorbs
        // float rounding.
        EXPECT_GE(u.x * v.x + u.y * v.y, -1e-3) << "at most a quarter turn";
        // A cubic can meet the circle at both ends and still stray between them, so three inner
        // points are measured too.
        for (float t : {0.25f, 0.5f, 0.75f})
            EXPECT_NEAR(BezierPointAt(a.Pos(), a.C0(), b.C1(), b.Pos(), t).Length(), 10.0f, 0.02f);
    }
}

TEST(CurveFit, ArcRunsStopAtSharpCornersAndOutOfRangeRadii)
{
    // Three 10 mm lines turning by 20 then by 120 degrees.
    auto turn = [](Point2 at, double heading, QVector<Point2>& pts) {
        // The start point is taken by value, so it stays valid when the caller passes pts.last()
        // and the append reallocates the storage.
        pts.append(at + Point2(float(10 * std::cos(heading)), float(10 * std::sin(heading))));
    };
    const double deg = 3.141592653589793 / 180;
    QVector<Point2> pts{{0, 0}};
    turn(pts.last(), 0, pts);
    turn(pts.last(), 20 * deg, pts);
    turn(pts.last(), 140 * deg, pts);
    auto path = Polyline(pts, false);
    // The chord midpoints of this coarse arc lie 0.44 inside the circle.
    ASSERT_TRUE(path->FitArcs(0.5f));
    // The 20 degree corner lets the first two lines become one arc; the 120 degree corner ends the
    // run, so the third line stays a line.
    ASSERT_EQ(path->prims.Size(), 2);
    EXPECT_TRUE(path->prims[0].IsBezier());
    EXPECT_FALSE(path->prims[1].IsBezier());

    // The first corner turns by about 0.0002 radians between 10 mm sides, which gives a radius
    // near 10 / 0.0002 = 50000.
    auto nearlyStraight = Polyline({{0, 0}, {10, 0.001f}, {20, 0.0f}, {30, -0.002f}}, false);
    EXPECT_FALSE(nearlyStraight->FitArcs(0.01f)) << "radius far beyond 5000";
    auto two = Polyline({{0, 0}, {10, 0}, {17, 7}}, false);
    EXPECT_FALSE(two->FitArcs(0.01f)) << "two prims are never changed";
}

TEST(CurveFit, LineFitMergesCollinearRunsAndStraightensFlatCurves)
{
    // On each side k runs from 0 to 9, so the end corner comes only from the next side at k = 0.
    // That makes 40 points without duplicates.
    QVector<Point2> square;
    const Point2 corners[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 10; ++k)
            square.append(corners[c] + (corners[(c + 1) % 4] - corners[c]) * (k / 10.0f));
    auto path = Polyline(square, true);
    ASSERT_TRUE(path->LineFit(0.01f));
    ASSERT_EQ(path->prims.Size(), 4);
    // Prim i must still start at corner i: merging may neither swallow a corner nor move the start
    // of the loop.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(path->verts[path->prims[i].p0].Pos(), corners[i]);

    // The peaks stand 1 unit off the base line, a hundred times the tolerance, so nothing may
    // merge.
    auto zigzag = Polyline({{0, 0}, {5, 1}, {10, 0}, {15, 1}, {20, 0}}, false);
    EXPECT_FALSE(zigzag->LineFit(0.01f));
    EXPECT_EQ(zigzag->prims.Size(), 4);

    PathShape curve;
    PathVertex a = PathVertex::Line(0, 0), b = PathVertex::Line(10, 0);
    // Both handles lie only 0.001 off the chord, well inside the 0.01 tolerance.
    a.SetC0(Point2(3, 0.001f));
    b.SetC1(Point2(7, -0.001f));
    curve.AddVertex(a);
    curve.AddVertex(b);
    curve.AddPrim(PathPrim::BezierType, 0, 1);
    EXPECT_TRUE(curve.LineFit(0.01f));
    EXPECT_FALSE(curve.prims[0].IsBezier());
}

// A chain of cubics from (0, 0) rightwards, one per entry: bulging
// (true) or flat within the tolerance (false).
static void AppendCubicChain(PathShape& path, const std::vector<bool>& bulges)
{
    path.AddVertex(PathVertex::Line(0, 0));
    for (size_t i = 0; i < bulges.size(); ++i) {
        const float x = 10.0f * float(i);
        const float rise = bulges[i] ? 4.0f : 0.001f;
        // The outgoing handle belongs to the vertex added last, so it is set before the new end
        // vertex takes that place. With both handles raised by 4 the curve peaks at 0.75 * 4 = 3
        // above its chord.
        path.verts.Edit(path.verts.Size() - 1).SetC0(Point2(x + 3, rise));
        PathVertex end = PathVertex::Line(x + 10, 0);
        end.SetC1(Point2(x + 7, rise));
        const int to = path.AddVertex(end);
        path.AddPrim(PathPrim::BezierType, to - 1, to);
    }
}

TEST(CurveFit, LineFitStraightensOnlyFlatCurvesAndLeavesOtherPathsAlone)
{
    struct Case {
        const char* name;
        std::vector<bool> bulges;
        std::vector<bool> linesAfter;  // empty: the path is left as it was
        int primsAfter;
    };
    const Case cases[] = {
        {"curves only", {true, true, true, true}, {}, 4},
        {"one flat curve among curves", {true, false, true, true}, {false, true, false, false}, 4},
        {"the last curve flat", {true, true, true, false}, {false, false, false, true}, 4},
        {"two flat curves in a row merge", {true, false, false, true}, {false, true, false}, 3},
    };
    for (const Case& c : cases) {
        PathShape path;
        AppendCubicChain(path, c.bulges);
        // These copies are taken before the fit because it edits the path in place.
        const QVector<PathPrim> before = path.prims.Items();
        const QVector<PathVertex> vertsBefore = path.verts.Items();
        EXPECT_EQ(path.LineFit(0.01f), !c.linesAfter.empty()) << c.name;
        ASSERT_EQ(path.prims.Size(), c.primsAfter) << c.name;
        if (c.linesAfter.empty()) {
            EXPECT_TRUE(path.prims.Items() == before) << c.name;
            EXPECT_TRUE(path.verts.Items() == vertsBefore) << c.name;
            continue;
        }
        for (int i = 0; i < path.prims.Size(); ++i)
            EXPECT_EQ(!path.prims[i].IsBezier(), bool(c.linesAfter[size_t(i)])) << c.name << " prim " << i;
        // Merging removes a joint but no length: four entries must still end at x = 40, even when
        // only three prims remain.
        EXPECT_EQ(path.verts[path.prims[path.prims.Size() - 1].p1].Pos(), Point2(10.0f * c.bulges.size(), 0))
            << c.name;
    }
}

TEST(CurveFit, SimplifyDropsTinySegmentsButNeverTheFirstOrTheStartNode)
{
    // The middle segment is 0.001 long, below the 0.0025 tolerance, while its neighbours are far
    // longer.
    auto path = Polyline({{0, 0}, {5, 0}, {5.001f, 0}, {10, 3}}, false);
    ASSERT_TRUE(SimplifyPath(*path, 0.0025f));
    ASSERT_EQ(path->prims.Size(), 2);
    EXPECT_EQ(path->verts[path->prims[1].p1].Pos(), Point2(10, 3));

    auto tinyFirst = Polyline({{0, 0}, {0.002f, 0}, {0, 5}}, false);
    SimplifyPath(*tinyFirst, 0.0025f);
    EXPECT_EQ(tinyFirst->prims.Size(), 2) << "prim 0 stays";

    auto straight = Polyline({{0, 0}, {5, 0}, {10, 0}}, false);
    // Merging the two collinear lines would delete vertex 1, where the cut starts. Resetting the
    // start to -1 lifts that restriction, and the same lines then become one.
    straight->startVertex = 1;
    SimplifyPath(*straight, 0.0025f);
    EXPECT_EQ(straight->prims.Size(), 2) << "no merge at the cut start node";
    straight->startVertex = -1;
    EXPECT_TRUE(SimplifyPath(*straight, 0.0025f));
    EXPECT_EQ(straight->prims.Size(), 1);
}
