/*
 * Checks the cutting of shapes to a band, the stretch between a minimum and a maximum along X or
 * Y. The tests build small paths, pass them to ClipShapesToBand and compare the ends, vertex count
 * and power factors of the new shapes it puts into the caller's vector. Paths that cross an edge
 * come back as straight pieces, while a path that lies inside comes back as a copy with its
 * curves. The last test goes through a CutBuilder and its plan instead. The sources must stay as
 * they were.
 */
#include <gtest/gtest.h>

#include <QList>
#include <utility>
#include <vector>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "planning/bandclip.h"
#include "planning/cutbuilder.h"
#include "plantestsupport.h"

namespace {

using Segment = std::pair<Point2, Point2>;

// The expected segments stand in output order. The vertex count shows which pieces are joined: two
// joined segments have 3 vertices, two separate ones have 4.
struct BandCase {
    const char* name;
    std::vector<Point2> points;
    bool closed;
    float min;
    float max;
    bool alongX;
    std::vector<Segment> expected; // empty: no output
    int expectedVertices;
};

// Links each new vertex to the one before it; a closed line gets one more prim from the last
// vertex back to the first. With fewer than two points there is nothing to link, so closed expects
// more.
std::unique_ptr<PathShape> PolylineOf(const std::vector<Point2>& points, bool closed)
{
    auto path = std::make_unique<PathShape>();
    for (const Point2& p : points) {
        PathVertex v = PathVertex::Line(p);
        v.c0x = 0.5f; // a reduced power factor that every piece keeps
        v.c1x = 0.5f;
        const int i = path->AddVertex(v);
        if (i > 0)
            path->AddPrim(PathPrim::LineType, i - 1, i);
    }
    if (closed)
        path->AddPrim(PathPrim::LineType, path->verts.Size() - 1, 0);
    return path;
}

void ExpectNear(const Point2& got, const Point2& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
}

} // namespace

TEST(BandClipTest, CrossingPathsBecomeStraightPiecesAtTheirOwnPower)
{
    // The diagonal from (0, 0) to (40, 20) meets x 10 after a quarter and x 20 after half of its
    // way, hence y 5 and 10. The square loses its side at x 25, and its closing side ends on a
    // vertex of its own, not on the first one, which makes 5. An upper limit at or below the lower
    // one gives nothing, and a piece of 0.00005 is dropped.
    const BandCase cases[] = {
        {"line across the band", {{0, 5}, {30, 5}}, false, 10, 20, true, {{{10, 5}, {20, 5}}}, 2},
        {"bounds equal to the band are clipped", {{10, 5}, {20, 5}}, false, 10, 20, true, {{{10, 5}, {20, 5}}}, 2},
        {"reversed line", {{30, 5}, {0, 5}}, false, 10, 20, true, {{{20, 5}, {10, 5}}}, 2},
        {"along Y", {{5, 0}, {5, 30}}, false, 10, 20, false, {{{5, 10}, {5, 20}}}, 2},
        {"diagonal interpolates the other axis", {{0, 0}, {40, 20}}, false, 10, 20, true, {{{10, 5}, {20, 10}}}, 2},
        {"square over the upper edge stays open",
         {{12, 0}, {25, 0}, {25, 10}, {12, 10}}, true, 10, 20, true,
         {{{12, 0}, {20, 0}}, {{20, 10}, {12, 10}}, {{12, 10}, {12, 0}}}, 5},
        {"leaving and re-entering starts a new run",
         {{15, 0}, {30, 0}, {30, 10}, {15, 10}}, false, 10, 20, true,
         {{{15, 0}, {20, 0}}, {{20, 10}, {15, 10}}}, 4},
        {"zigzag keeps shared vertices",
         {{0, 0}, {15, 1}, {30, 2}}, false, 10, 20, true,
         {{{10, 2.0f / 3.0f}, {15, 1}}, {{15, 1}, {20, 4.0f / 3.0f}}}, 3},
        {"empty band", {{0, 5}, {30, 5}}, false, 20, 10, true, {}, 0},
        {"band of zero width", {{0, 5}, {30, 5}}, false, 10, 10, true, {}, 0},
        {"only a tiny piece inside", {{0, 0}, {10.00005f, 0}}, false, 10, 20, true, {}, 0},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = plantest::Layer({0});
        auto source = PolylineOf(c.points, c.closed);
        source->layer = layer.get();
        // Any number other than the usual start would do; it shows that the order is carried over
        // to the pieces, as the layer is. The layer is only pointed to, so it has to outlive
        // source and output.
        source->cutOrder = 7;
        const int sourcePrims = source->prims.Size();
        std::vector<std::unique_ptr<Shape>> out;
        ClipShapesToBand({source.get()}, c.min, c.max, c.alongX, out);
        EXPECT_EQ(source->prims.Size(), sourcePrims);
        EXPECT_FLOAT_EQ(source->verts[0].c0x, 0.5f);
        // Where nothing remains, no shape may be added, not even a path without prims.
        if (c.expected.empty()) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0]->GetType(), ShapeType::Path);
        auto* path = static_cast<PathShape*>(out[0].get());
        // Also a line that fills the band exactly comes back as a new object, never as the source
        // itself.
        EXPECT_NE(path, source.get());
        EXPECT_EQ(path->layer, layer.get());
        EXPECT_EQ(path->cutOrder, 7u);
        EXPECT_EQ(path->verts.Size(), c.expectedVertices);
        ASSERT_EQ(path->prims.Size(), int(c.expected.size()));
        for (int i = 0; i < path->prims.Size(); ++i) {
            const PathPrim& p = path->prims[i];
            EXPECT_EQ(p.type, PathPrim::LineType);
            ExpectNear(path->verts[p.p0].Pos(), c.expected[i].first);
            ExpectNear(path->verts[p.p1].Pos(), c.expected[i].second);
        }
        // Vertices made at the band edges must carry the same factors as the ones taken from the
        // source.
        for (const PathVertex& v : path->verts) {
            EXPECT_EQ(v.C0(), Point2(0.5f, 0));
            EXPECT_EQ(v.C1(), Point2(0.5f, 0));
            EXPECT_EQ(v.sm, 0);
        }
    }
}

// The factor of a clipped end is the prim's own at that point; runs of
// different grey levels that meet stay apart, each at its level.
TEST(BandClipTest, PiecesKeepThePowerOfThePrimTheyWereCutFrom)
{
    struct Vertex {
        Point2 at;
        float factor;
    };
    struct Case {
        const char* name;
        std::vector<Vertex> verts;
        std::vector<std::pair<int, int>> prims;
        std::vector<Vertex> expected; // the ends of every output prim, in order
    };
    // The ramp rises from 0.2 to 0.8 over 30 mm, so a third of the way in, at x 10, it stands at
    // 0.4 and at x 20 at 0.6. The two grey runs meet at x 15 with a vertex each; joining them by
    // position would lose either 0.25 or 0.75.
    const Case cases[] = {
        {"a ramp cut at both ends", {{{0, 5}, 0.2f}, {{30, 5}, 0.8f}}, {{0, 1}}, {{{10, 5}, 0.4f}, {{20, 5}, 0.6f}}},
        {"a ramp backwards", {{{30, 5}, 0.8f}, {{0, 5}, 0.2f}}, {{0, 1}}, {{{20, 5}, 0.6f}, {{10, 5}, 0.4f}}},
        {"grey runs side by side",
         {{{0, 5}, 0.25f}, {{15, 5}, 0.25f}, {{15, 5}, 0.75f}, {{30, 5}, 0.75f}},
         {{0, 1}, {2, 3}},
         {{{10, 5}, 0.25f}, {{15, 5}, 0.25f}, {{15, 5}, 0.75f}, {{20, 5}, 0.75f}}},
        {"an end inside the band keeps its factor",
         {{{12, 0}, 0.3f}, {{25, 0}, 0.3f}},
         {{0, 1}},
         {{{12, 0}, 0.3f}, {{20, 0}, 0.3f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathShape source;
        for (const Vertex& v : c.verts) {
            PathVertex pv = PathVertex::Line(v.at);
            pv.c0x = pv.c1x = v.factor;
            source.AddVertex(pv);
        }
        for (const auto& [a, b] : c.prims)
            source.AddPrim(PathPrim::LineType, a, b);
        std::vector<std::unique_ptr<Shape>> out;
        ClipShapesToBand({&source}, 10, 20, true, out);
        // Runs that stay apart still end up in one path, as separate prims.
        ASSERT_EQ(out.size(), 1u);
        auto* path = static_cast<PathShape*>(out[0].get());
        ASSERT_EQ(path->prims.Size() * 2, int(c.expected.size()));
        for (int i = 0; i < path->prims.Size(); ++i) {
            const PathVertex& from = path->verts[path->prims[i].p0];
            const PathVertex& to = path->verts[path->prims[i].p1];
            // Prim i owns the entries 2i and 2i + 1 of the expected list, its start and its end.
            ExpectNear(from.Pos(), c.expected[size_t(2 * i)].at);
            ExpectNear(to.Pos(), c.expected[size_t(2 * i + 1)].at);
            EXPECT_NEAR(from.c0x, c.expected[size_t(2 * i)].factor, 1e-6) << "prim " << i;
            EXPECT_NEAR(to.c0x, c.expected[size_t(2 * i + 1)].factor, 1e-6) << "prim " << i;
            EXPECT_EQ(from.c1x, from.c0x);
            EXPECT_EQ(to.c1x, to.c0x);
        }
    }
}

TEST(BandClipTest, ShapeInsideIsClonedWithItsCurvesAndPower)
{
    auto inside = std::make_unique<PathShape>();
    PathVertex a = PathVertex::Line(12, 0);
    // On a curve c0 and c1 hold the control points, here (13, 4) and (17, 4). On the straight
    // lines above the same fields carry the power factor, so clipping may not treat both alike.
    a.c0x = 13;
    a.c0y = 4;
    PathVertex b = PathVertex::Line(18, 0);
    b.c1x = 17;
    b.c1y = 4;
    inside->AddVertex(a);
    inside->AddVertex(b);
    inside->AddPrim(PathPrim::BezierType, 0, 1);
    auto outside = plantest::Polyline({Point2(30, 0), Point2(40, 0)}, false);
    auto beforeBand = plantest::Polyline({Point2(0, 0), Point2(9, 0)}, false);
    auto endsAtMin = plantest::Polyline({Point2(0, 0), Point2(10, 0)}, false);
    GroupShape group;
    std::vector<std::unique_ptr<Shape>> out;
    // Only the curve from x 12 to 18 yields output. The paths before and after the band and the
    // empty group are passed over without a gap in the result.
    ClipShapesToBand({outside.get(), &group, inside.get(), beforeBand.get()}, 10, 20, true, out);
    ASSERT_EQ(out.size(), 1u);
    auto* copy = static_cast<PathShape*>(out[0].get());
    ASSERT_EQ(copy->prims.Size(), 1);
    // The prim is still a curve and both vertices equal the originals, so a shape inside the band
    // is not broken into lines.
    EXPECT_EQ(copy->prims[0].type, PathPrim::BezierType);
    EXPECT_EQ(copy->verts[0], a);
    EXPECT_EQ(copy->verts[1], b);

    // A shape ending exactly on min reaches into the band by a point only.
    out.clear();
    ClipShapesToBand({endsAtMin.get()}, 10, 20, true, out);
    EXPECT_TRUE(out.empty());
}

TEST(BandClipTest, PlanClipLeavesThePlanAlone)
{
    CutBuilder builder;
    // The builder takes over the path and returns a plain pointer; the entry joins the plan only
    // when it is appended to shapes.
    Shape* entry = builder.AdoptEntry(plantest::Polyline({Point2(0, 5), Point2(30, 5)}, false));
    builder.shapes.append(entry);
    std::vector<std::unique_ptr<Shape>> out;
    builder.ClipPlanToBand(10, 20, true, out);
    ASSERT_EQ(out.size(), 1u);
    // The plan keeps its one entry with its start at x 0, so the same plan can be clipped again to
    // another band.
    EXPECT_EQ(builder.shapes.size(), 1);
    EXPECT_EQ(static_cast<PathShape*>(entry)->verts[0].Pos(), Point2(0, 5));
    auto* piece = static_cast<PathShape*>(out[0].get());
    EXPECT_EQ(piece->verts[0].Pos(), Point2(10, 5));
    EXPECT_EQ(piece->verts[1].Pos(), Point2(20, 5));
}
