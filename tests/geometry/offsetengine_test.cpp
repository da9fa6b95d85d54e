/*
 * Checks offsetting against figures that can be worked out by hand: areas, ring counts, bounds,
 * layers and ring order. A typical test builds squares or circles, passes them to an OffsetEngine
 * as bare pointers, runs Compute and measures the result through ResultPaths and NetArea. The
 * shapes must stay alive until Compute has run, so each test keeps them in locals. Single runs go
 * through the Offset helper, while tests of repeating, arc fitting or reuse set up an engine
 * themselves. The rounding to Clipper units and the splitting of shapes into subpaths are tested
 * directly, without an engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "document/shapetosubpaths.h"
#include "geometry/clipperunits.h"
#include "geometry/offsetengine.h"
#include "geometrytestsupport.h"

namespace {

constexpr double kPi = 3.14159265358979;

// Area of a convex outline grown by d with round corners: A + P d + pi d^2.
double RoundGrown(double area, double perimeter, double d)
{
    // A square of side 20 grown by 1 gives 400 + 80 + 3.14 = 483.14, just under the 484 that sharp
    // corners would give.
    return area + perimeter * d + kPi * d * d;
}

// Runs one engine in full quality without fitted arcs, so the outcome consists of lines, as
// PolygonArea needs. The result is moved out because the engine ends with the call; it is null
// when nothing is left.
std::unique_ptr<Shape> Offset(QVector<Shape*> inputs, float distance, int cornerStyle, bool outerOnly = false)
{
    OffsetEngine engine;
    engine.inputs = inputs;
    engine.distance = distance;
    engine.cornerStyle = cornerStyle;
    engine.outerOnly = outerOnly;
    engine.Compute(false, 0);
    return std::move(engine.result);
}

} // namespace

TEST(OffsetEngineTest, SquareWithHoleGrowsOutlineAndShrinksHole)
{
    TestLayers layers;
    // The hole is given counter-clockwise like its container: the inner/outer
    // pass must turn it round.
    auto outer = SquarePath(0, 0, 20, layers[0]);
    auto hole = SquarePath(5, 5, 10, layers[0]);
    const QVector<Shape*> inputs{outer.get(), hole.get()};

    // The net area is 483.14 for the outline less 64 for the hole, about 419.14. A hole left in
    // its given direction would add to the sum instead of reducing it.
    std::unique_ptr<Shape> grown = Offset(inputs, 1.0f, 0);
    ASSERT_TRUE(grown);
    ASSERT_EQ(grown->GetType(), ShapeType::Group);
    const QVector<PathShape*> paths = ResultPaths(grown.get());
    ASSERT_EQ(paths.size(), 2);
    // Grown outline with round corners, hole shrunk to 8 x 8 with sharp corners.
    EXPECT_NEAR(NetArea(grown.get()), RoundGrown(400, 80, 1) - 64.0, 0.05);
    for (PathShape* p : paths)
        EXPECT_EQ(p->layer, layers[0]);

    // Without the hole a single outline remains, and it comes back as a bare path rather than as a
    // group of one.
    std::unique_ptr<Shape> outerOnly = Offset(inputs, 1.0f, 0, true);
    ASSERT_TRUE(outerOnly);
    ASSERT_EQ(outerOnly->GetType(), ShapeType::Path);
    EXPECT_NEAR(NetArea(outerOnly.get()), RoundGrown(400, 80, 1), 0.05);

    // Corner style 2 keeps sharp corners: 22 x 22 minus 8 x 8.
    EXPECT_NEAR(NetArea(Offset(inputs, 1.0f, 2).get()), 484.0 - 64.0, 0.01);
    // Bevelled corners lie between the round and the sharp ones.
    const double bevel = NetArea(Offset(inputs, 1.0f, 1).get()) + 64.0;
    // Adding 64 back leaves the outline alone. The window is narrow, from about 483.13 to 484,
    // with 0.01 of slack for the flattened round corners.
    EXPECT_GT(bevel, RoundGrown(400, 80, 1) - 0.01);
    EXPECT_LT(bevel, 484.0);
}

TEST(OffsetEngineTest, ConcentricCirclesOnOneAndTwoLayers)
{
    TestLayers layers;
    // Both variants must give the same ring of about 329.87 on the same layer. With two layers
    // each has one path, so that variant exercises the tie.
    for (bool twoLayers : {false, true}) {
        SCOPED_TRACE(twoLayers);
        auto big = CirclePath(0, 0, 10, layers[0]);
        auto small = CirclePath(0, 0, 5, twoLayers ? layers[1] : layers[0]);
        std::unique_ptr<Shape> r = Offset({big.get(), small.get()}, 1.0f, 0);
        // A ring from radius 4 to radius 11, both circles flattened finely.
        EXPECT_NEAR(NetArea(r.get()), kPi * (121.0 - 16.0), 0.3);
        // Two ring paths: the layer with more of them wins; on a tie the lower index.
        for (PathShape* p : ResultPaths(r.get()))
            EXPECT_EQ(p->layer, layers[0]);
    }
}

TEST(OffsetEngineTest, DistanceZeroWeldsOverlappingShapes)
{
    TestLayers layers;
    auto a = SquarePath(0, 0, 10, layers[0]);
    auto b = SquarePath(5, 5, 10, layers[0]);
    auto apart = SquarePath(30, 0, 2, layers[0]);
    // The first two squares overlap from 5 to 10 on both axes, so 25 is counted once and they weld
    // into 175; the square at x = 30 touches neither and adds its own 4.
    std::unique_ptr<Shape> welded = Offset({a.get(), b.get(), apart.get()}, 0.0f, 2);
    const QVector<PathShape*> paths = ResultPaths(welded.get());
    ASSERT_EQ(paths.size(), 2); // one outline per connected region
    EXPECT_NEAR(NetArea(welded.get()), 100 + 100 - 25 + 4, 1e-3);
    for (PathShape* p : paths) {
        EXPECT_TRUE(p->IsClosed());
        EXPECT_EQ(p->planIndex, -1);
        EXPECT_EQ(p->planFlags, 0);
    }
}

TEST(OffsetEngineTest, OpenPolylineGetsEndsByCornerStyle)
{
    TestLayers layers;
    // The corner style also chooses how an open line ends. Style 0 adds two half discs (20 +
    // 3.14), style 2 stops at the end points (10 by 2), and style 1 runs on by the distance at
    // both ends (12 by 2).
    auto line = PolylinePath({{0, 0}, {10, 0}}, false, layers[0]);
    // Round ends: a stadium; butt ends: a rectangle.
    EXPECT_NEAR(NetArea(Offset({line.get()}, 1.0f, 0).get()), 2 * 10 + kPi, 0.01);
    EXPECT_NEAR(NetArea(Offset({line.get()}, 1.0f, 2).get()), 2 * 10, 1e-3);
    EXPECT_NEAR(NetArea(Offset({line.get()}, 1.0f, 1).get()), 2 * 12, 1e-3); // square ends
}

TEST(OffsetEngineTest, ArcToleranceFollowsDistance)
{
    TestLayers layers;
    auto sq = SquarePath(0, 0, 10, layers[0]);
    // The tolerance steps up at a distance of 0.2: 0.19 still gives 0.8. The sign counts, not the
    // size, so -1.0 also gives 0.8. An override of 0 means none is set, while 3.5 replaces the
    // computed value.
    struct Case {
        float distance;
        double override;
        double expected;
    } cases[] = {{0.1f, 0, 0.8}, {0.19f, 0, 0.8}, {0.2f, 0, 2.0}, {0.5f, 0, 2.0}, {-1.0f, 0, 0.8}, {-0.1f, 0, 0.8},
                 {0.5f, 3.5, 3.5}};
    for (const Case& c : cases) {
        OffsetEngine engine;
        engine.inputs = {sq.get()};
        engine.distance = c.distance;
        engine.arcToleranceOverride = c.override;
        engine.Compute(false, 0);
        EXPECT_DOUBLE_EQ(engine.ArcTolerance(), c.expected) << c.distance;
    }
}

TEST(OffsetEngineTest, RepeatRingsInnermostFirst)
{
    TestLayers layers;
    auto sq = SquarePath(0, 0, 10, layers[0]);
    OffsetEngine engine;
    engine.inputs = {sq.get()};
    engine.distance = -1.0f;
    engine.cornerStyle = 2;
    engine.repeat = true;
    engine.refreshChildren = true;
    // Rings are collected from the outline itself inwards until nothing is left: at -5 the side
    // would be 10 - 2 * 5 = 0, so five rings remain.
    engine.Compute(false, 0);
    ASSERT_TRUE(engine.result);
    ASSERT_EQ(engine.result->GetType(), ShapeType::Group);
    const QVector<PathShape*> rings = ResultPaths(engine.result.get());
    ASSERT_EQ(rings.size(), 5);
    // Offsets -4, -3, -2, -1, 0: squares of side 2, 4, 6, 8, 10.
    const double sides[] = {2, 4, 6, 8, 10};
    // The absolute value leaves the direction of the rings out of this check.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(std::fabs(PolygonArea(*rings[i])), sides[i] * sides[i], 1e-3) << i;
        EXPECT_TRUE(rings[i]->changed);
    }
    // Each ring starts where the weighted distance from the previous ring's
    // end is least: near, and preferably straight on in the same direction.
    for (int i = 1; i < 5; ++i) {
        const PathShape& prev = *rings[i - 1];
        const PathPrim& last = prev.prims[prev.prims.Size() - 1];
        const Point2 end = prev.verts[last.p1].Pos();
        const Point2 dir = (end - prev.verts[last.p0].Pos()).Normalized();
        // The factor is 1.025 minus the cosine of the turn: 0.025 straight ahead, 1.025 sideways,
        // 2.025 straight back. A vertex ahead at distance 10 weighs 0.25 and beats one sideways at
        // distance 1. At almost no distance there is no direction to divide out, so the distance
        // itself is the weight.
        auto weight = [&](const Point2& v) {
            const float d = (v - end).Length();
            return d <= 0.00001f ? d : d * (1.025f - dir.Dot((v - end) / d));
        };
        float best = 1e9f;
        // In a closed ring the first vertex of each prim covers all the corners, so this finds the
        // least weight that any start could have had.
        for (const PathPrim& p : rings[i]->prims)
            best = std::min(best, weight(rings[i]->verts[p.p0].Pos()));
        // Compares weights rather than vertices, so when two corners tie either is accepted as the
        // start.
        EXPECT_FLOAT_EQ(weight(rings[i]->verts[rings[i]->prims[0].p0].Pos()), best) << i;
        EXPECT_TRUE(rings[i]->IsClosed());
    }
}

TEST(OffsetEngineTest, RepeatRingsOfTwoSquaresFinishEachNest)
{
    TestLayers layers;
    // A 10 mm square with a 4 mm one beside it, inside a 30 x 14 frame's worth of rings.
    auto a = SquarePath(0, 0, 10, layers[0]);
    // Ten units separate the two squares, so no ring of one can contain a ring of the other. The
    // side shrinks from 4 to 2 and then to nothing, which gives two rings.
    auto b = SquarePath(20, 0, 4, layers[0]);
    OffsetEngine engine;
    engine.inputs = {a.get(), b.get()};
    engine.distance = -1.0f;
    engine.cornerStyle = 2;
    engine.repeat = true;
    engine.Compute(false, 0);
    const QVector<PathShape*> rings = ResultPaths(engine.result.get());
    ASSERT_EQ(rings.size(), 7); // 5 from a, 2 from b
    // Every ring follows only rings that lie inside it or belong to another nest.
    for (int i = 0; i < rings.size(); ++i)
        for (int j = i + 1; j < rings.size(); ++j)
            EXPECT_FALSE(rings[i]->ContainsPolygon(rings[j])) << i << " before its container " << j;
}

TEST(OffsetEngineTest, RepeatWithoutShrinkingDistanceGivesNothing)
{
    TestLayers layers;
    auto sq = SquarePath(0, 0, 10, layers[0]);
    // Repeating ends when the outline has shrunk away, which 0 and 1 would never bring about. NaN
    // fails every ordered comparison, so a check for d >= 0 alone would let it through.
    for (float d : {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        OffsetEngine engine;
        engine.inputs = {sq.get()};
        engine.distance = d;
        engine.repeat = true;
        engine.Compute(false, 0);
        EXPECT_EQ(engine.result, nullptr) << d;
    }
}

TEST(OffsetEngineTest, ResultsLandOnTheLayerWithMostPaths)
{
    TestLayers layers;
    std::vector<std::unique_ptr<PathShape>> shapes;
    QVector<Shape*> inputs;
    // Two squares on layer 0 face three on layer 2, so the majority wins over the lower index. The
    // gaps of 15 shrink to 14, which keeps five separate paths, and those from layer 0 change
    // layer too.
    for (int i = 0; i < 5; ++i) {
        shapes.push_back(SquarePath(float(i) * 20, 0, 5, i < 2 ? layers[0] : layers[2]));
        inputs.append(shapes.back().get());
    }
    std::unique_ptr<Shape> r = Offset(inputs, 0.5f, 0);
    const QVector<PathShape*> paths = ResultPaths(r.get());
    ASSERT_EQ(paths.size(), 5);
    for (PathShape* p : paths)
        EXPECT_EQ(p->layer, layers[2]);
}

TEST(OffsetEngineTest, FarCoordinatesKeepTheirPlace)
{
    TestLayers layers;
    // 2,000,000 mm is 4.1e9 Clipper units: past what 32 bits hold.
    auto far = SquarePath(2000000.0f, -2000000.0f, 100, layers[0]);
    std::unique_ptr<Shape> r = Offset({far.get()}, 1.0f, 2);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GetType(), ShapeType::Path);
    // Floats of this size are 0.125 apart, hence the wide tolerance. The square grows by 1 on each
    // side: it starts at 1999999 and is 102 wide.
    const Rect2 b = r->GetBounds();
    EXPECT_NEAR(b.x, 1999999.0, 0.5);
    EXPECT_NEAR(b.y, -2000001.0, 0.5);
    EXPECT_NEAR(b.w, 102.0, 0.5);
}

TEST(OffsetEngineTest, ClipperRoundingUsesSixtyFourBits)
{
    // Halves round away from zero, values beyond the range are held at plus or minus hiRange, and
    // NaN becomes 0. The fourth input lies above 2^32, so a detour through 32 bits would lose its
    // upper part.
    struct Case {
        double in;
        ClipperLib::cInt out;
    } cases[] = {
        {0.4, 0},
        {0.5, 1},
        {-0.5, -1},
        {4294967296.6, 4294967297LL},
        {-3.0e12, -3000000000000LL},
        {1e300, ClipperLib::hiRange},
        {-1e300, -ClipperLib::hiRange},
        {std::numeric_limits<double>::infinity(), ClipperLib::hiRange},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipperUnits::Round(c.in), c.out) << c.in;
    // 1048577 is 2^20 + 1, which a float holds exactly; times 2048 it is 2147485696, just past the
    // largest signed 32-bit value. The LL in the check keeps the expected product from overflowing
    // too.
    const ClipperLib::IntPoint p = ClipperUnits::ToPoint(Point2(1048577.0f, -2.0f), 2048.0);
    EXPECT_EQ(p.X, 1048577LL * 2048);
    EXPECT_EQ(p.Y, -4096);
}

TEST(OffsetEngineTest, FittedArcsKeepTheShape)
{
    TestLayers layers;
    auto sq = SquarePath(0, 0, 10, layers[0]);
    OffsetEngine engine;
    engine.inputs = {sq.get()};
    engine.distance = 2.0f;
    engine.Compute(false, 1);
    ASSERT_TRUE(engine.result);
    // value(0) gives null for an empty list, so a missing path fails the assertion below instead
    // of reading out of range.
    PathShape* path = ResultPaths(engine.result.get()).value(0);
    ASSERT_TRUE(path);
    int curves = 0;
    for (const PathPrim& p : path->prims)
        curves += p.IsBezier() ? 1 : 0;
    EXPECT_GE(curves, 4); // every rounded corner became an arc
    EXPECT_LT(path->prims.Size(), 20);
    // Expects 100 + 80 + 12.57 = 192.57. The path's own area is used because PolygonArea would cut
    // straight across the curves.
    EXPECT_NEAR(path->GetSignedArea(), RoundGrown(100, 40, 2), 0.1);
    EXPECT_TRUE(path->IsClosed());

    // A coarse run never fits arcs.
    engine.Compute(true, 1);
    // Fetches the path again from the engine, because the earlier pointer belongs to the first
    // result.
    for (const PathPrim& p : ResultPaths(engine.result.get()).value(0)->prims)
        EXPECT_FALSE(p.IsBezier());
}

TEST(OffsetEngineTest, NothingToOffsetGivesNull)
{
    OffsetEngine engine;
    engine.distance = 1.0f;
    engine.Compute(false, 0);
    EXPECT_EQ(engine.result, nullptr);
    TestLayers layers;
    auto sq = SquarePath(0, 0, 2, layers[0]);
    engine.inputs = {sq.get()};
    // A side of 2 less 1.5 at both edges would be negative, so nothing remains. The later -0.5
    // leaves a side of 1, which shows that an empty outcome does not spoil the engine for the next
    // run.
    engine.distance = -1.5f; // shrinks away
    engine.Compute(false, 0);
    EXPECT_EQ(engine.result, nullptr);
    // A later computation with another distance reuses the prepared outlines.
    engine.distance = -0.5f;
    engine.Compute(false, 0);
    EXPECT_NEAR(NetArea(engine.result.get()), 1.0, 1e-3);
}

TEST(OffsetEngineTest, SubpathsAreInDocumentCoordinates)
{
    TestLayers layers;
    GroupShape group;
    group.SetTransform(Matrix2x3::FromTranslation(Point2(100, 50)));
    auto circle = CirclePath(0, 0, 3, layers[1]);
    group.AddChild(std::move(circle), false);
    // This line passes (0, 0) a second time through a vertex of its own. It must stay one open
    // chain of five prims and not be split into a loop and a tail.
    group.AddChild(PolylinePath({{0, 0}, {1, 0}, {1, 1}, {0, 0}, {5, 5}, {6, 5}}, false, layers[1]), false);
    std::vector<std::unique_ptr<PathShape>> out;
    // The children sit at the group's origin, so a circle centred on (100, 50) shows that the
    // group's translation was applied.
    ShapeToSubpaths(&group, out, 0.01f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0]->IsClosed());
    EXPECT_TRUE(out[0]->HasOnlyLines());
    EXPECT_EQ(out[0]->layer, layers[1]);
    EXPECT_NEAR(out[0]->GetSignedArea(), kPi * 9, 0.05);
    EXPECT_NEAR(out[0]->GetBounds().Center().x, 100.0f, 1e-3);
    EXPECT_NEAR(out[0]->GetBounds().Center().y, 50.0f, 1e-3);
    EXPECT_EQ(out[1]->prims.Size(), 5);
}

TEST(OffsetEngineTest, SubpathsJoinPrimsMeetingAtEqualVerticesAndSkipEmptyShapes)
{
    TestLayers layers;
    GroupShape group;
    // Two prims that share no vertex index but meet at the same point are
    // one chain, not two pieces.
    auto seam = std::make_unique<PathShape>();
    seam->layer = layers[0];
    for (Point2 p : {Point2(0, 0), Point2(4, 0), Point2(4, 0), Point2(4, 3)})
        seam->AddVertex(PathVertex::Line(p));
    seam->AddPrim(PathPrim::LineType, 0, 1);
    seam->AddPrim(PathPrim::LineType, 2, 3);
    group.AddChild(std::move(seam), false);
    auto empty = std::make_unique<PathShape>();
    empty->layer = layers[0];
    group.AddChild(std::move(empty), false);

    std::vector<std::unique_ptr<PathShape>> out;
    ShapeToSubpaths(&group, out, 0.01f);
    // A null shape adds nothing and leaves the list as it was. The empty path adds nothing either,
    // so the seam is the one entry after both calls.
    ShapeToSubpaths(nullptr, out, 0.01f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->prims.Size(), 2);
    EXPECT_NEAR(out[0]->GetLength(&Matrix2x3::Identity), 7.0, 1e-4);
}

namespace {

// The rings of an outcome, each as its vertex list started at its smallest
// vertex, sorted: the same outlines give the same list whatever their order.
std::vector<std::vector<std::pair<float, float>>> RingSet(Shape* outcome)
{
    std::vector<std::vector<std::pair<float, float>>> rings;
    for (PathShape* p : ResultPaths(outcome)) {
        std::vector<std::pair<float, float>> ring;
        for (const PathPrim& prim : p->prims)
            ring.emplace_back(p->verts[prim.p0].x, p->verts[prim.p0].y);
        // Turns the ring to start at its smallest x, then smallest y: (5, 5), (0, 0), (5, 0)
        // becomes (0, 0), (5, 0), (5, 5). The direction is kept, so a ring running the other way
        // would count as different.
        if (!ring.empty())
            std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
        rings.push_back(ring);
    }
    std::sort(rings.begin(), rings.end());
    return rings;
}

} // namespace

TEST(OffsetEngineTest, UnionByClusterGivesTheSameOutlinesAsOneSweep)
{
    TestLayers layers;
    struct Case {
        const char* name;
        std::vector<std::unique_ptr<PathShape>> shapes;
        int rings;
    };
    std::vector<Case> cases;
    // The cases are moved in one by one because they own their shapes through unique_ptr, and an
    // initializer list would have to copy them.
    auto add = [&](const char* name, int rings, std::vector<std::unique_ptr<PathShape>> shapes) {
        cases.push_back(Case{name, std::move(shapes), rings});
    };
    {
        std::vector<std::unique_ptr<PathShape>> s;
        s.push_back(SquarePath(0, 0, 10, layers[0]));
        s.push_back(SquarePath(5, 5, 10, layers[0]));
        s.push_back(SquarePath(30, 0, 2, layers[0]));
        add("two overlapping squares and one apart", 2, std::move(s));
    }
    {
        // A ring with a hole, a circle inside the hole (its own island) and
        // a chain of circles each overlapping the next.
        std::vector<std::unique_ptr<PathShape>> s;
        s.push_back(SquarePath(0, 0, 20, layers[0]));
        s.push_back(SquarePath(4, 4, 12, layers[0]));
        s.push_back(CirclePath(10, 10, 3, layers[0]));
        for (int i = 0; i < 6; ++i)
            s.push_back(CirclePath(30.0f + 3.0f * float(i), 10.0f, 2.0f, layers[0]));
        // Four rings: the outer edge, the hole's edge, the island, and one outline for the whole
        // chain, whose circles stand 3 apart with radius 2.
        add("hole with an island and a chain", 4, std::move(s));
    }
    {
        // Squares whose edges touch exactly, and a row of glyph-like
        // separate squares on one line.
        std::vector<std::unique_ptr<PathShape>> s;
        s.push_back(SquarePath(0, 0, 5, layers[0]));
        s.push_back(SquarePath(5, 0, 5, layers[0]));
        for (int i = 0; i < 20; ++i)
            s.push_back(SquarePath(20.0f + 4.0f * float(i), 0.0f, 3.0f, layers[0]));
        // The two squares sharing the edge x = 5 must merge into one outline. With the 20 that
        // stand 1 apart this makes 21; treating the touching pair as separate would give 22.
        add("touching squares and a row apart", 21, std::move(s));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVector<Shape*> inputs;
        for (const auto& s : c.shapes)
            inputs.append(s.get());
        std::unique_ptr<Shape> outcome[2];
        // The first run is the single sweep and the second the union by cluster; all other
        // settings are the same, so a difference can come only from that switch.
        for (int k = 0; k < 2; ++k) {
            OffsetEngine engine;
            engine.inputs = inputs;
            engine.distance = 0.0f;
            engine.cornerStyle = 2;
            engine.unionByCluster = k == 1;
            engine.Compute(false, 1);
            outcome[k] = std::move(engine.result);
        }
        ASSERT_TRUE(outcome[0] && outcome[1]);
        EXPECT_EQ(ResultPaths(outcome[1].get()).size(), c.rings);
        // Coordinates are compared exactly, so clustering may change the order and the starting
        // points of the rings but not a single vertex.
        EXPECT_EQ(RingSet(outcome[0].get()), RingSet(outcome[1].get()));
        EXPECT_NEAR(NetArea(outcome[0].get()), NetArea(outcome[1].get()), 1e-6);
    }
}
