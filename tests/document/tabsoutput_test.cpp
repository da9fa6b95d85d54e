/*
 * Checks the steps that turn shapes into paths ready for output: perforation, leads, flattening,
 * tabs and splitting by another outline. A test runs one operation on a small path and measures
 * the result by separate means, such as x ranges, distance along a polygon or dense sampling. For
 * tabs, the layer says whether they apply, the shape stores the points in its own coordinates,
 * GetTabs brings them up to date and SplitAtTabs cuts the path at them. Change marks on shape and
 * layer decide when GetTabs generates tabs anew, so the setups clear them by hand.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <functional>

#include "document/cutsetting.h"
#include "document/sublayer.h"
#include "document/tabpoints.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "text/fontregistry.h"
#include "shapetestsupport.h"

namespace {

// The x ranges the prims of a path along the x axis cover, joined where
// they touch.
QVector<QPair<float, float>> Stretches(const PathShape& path)
{
    // Just x is read and a prim is compared with the one before it, so the path must run along the
    // axis in order. A stretch that crosses a vertex comes back whole: 3..4 and 4..5 are returned
    // as 3..5.
    QVector<QPair<float, float>> out;
    for (const PathPrim& p : path.prims) {
        const float a = path.verts[p.p0].x;
        const float b = path.verts[p.p1].x;
        if (!out.isEmpty() && std::fabs(out.last().second - a) < 1e-5f)
            out.last().second = b;
        else
            out.append({a, b});
    }
    return out;
}

// Distance along a closed polygon from its first point to the nearest
// point on it.
float DistanceAlong(const QVector<Point2>& poly, const Point2& p)
{
    float walked = 0.0f, best = 1e9f, at = 0.0f;
    for (int i = 0; i < poly.size(); ++i) {
        // The modulo adds the edge back to the start. For an open line this is a return trip over
        // the same points, but a later edge must be strictly nearer to win, so the outbound
        // distance is kept.
        const Point2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const float e = (b - a).Length();
        float t = 0.0f;
        const float d = ProjectPointToLine(p, a, b, t);
        // The small slack on t lets a point on a corner count despite rounding.
        if (t >= -1e-4f && t <= 1 + 1e-4f && d < best) {
            best = d;
            // On a 50 mm square the point (50, 25) lies halfway along the second edge: 50 walked
            // plus 0.5 * 50 gives 75.
            at = walked + t * e;
        }
        walked += e;
    }
    return at;
}

// A line layer with automatic tabs enabled.
void AutomaticTabs(CutSetting& layer)
{
    // Tabs need a line sub-layer with tabs enabled; with manualTabs off, GetTabs generates the
    // points itself.
    layer.GetSubLayer().type = CutType::Line;
    layer.GetSubLayer().tabsEnabled = true;
    layer.manualTabs = false;
    layer.changed = false;
}

} // namespace

TEST(PathOutput, PerforateCutsThePatternAcrossPrims)
{
    struct Case {
        QVector<Point2> line;
        float on, off, firstOn;
        QVector<QPair<float, float>> expected;
    };
    // With 2 on and 1 off the pattern repeats after 3, and the last cut stops at the path's end: 9
    // to 10. The split at x = 4 must not restart it. A first cut of 0.5 puts the next one at 0.5 +
    // 1 = 1.5. A length of 2.5, shorter than one period, gives the gap first and then a cut from 1
    // to the end, while 1.5 is shorter than one cut and stays whole.
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, 2, 1, 0, {{0, 2}, {3, 5}, {6, 8}, {9, 10}}},
        {{{0, 0}, {4, 0}, {10, 0}}, 2, 1, 0, {{0, 2}, {3, 5}, {6, 8}, {9, 10}}},
        {{{0, 0}, {10, 0}}, 2, 1, 0.5f, {{0, 0.5f}, {1.5f, 3.5f}, {4.5f, 6.5f}, {7.5f, 9.5f}}},
        {{{0, 0}, {2.5f, 0}}, 2, 1, 0, {{1, 2.5f}}},
        {{{0, 0}, {1.5f, 0}}, 2, 1, 0, {{0, 1.5f}}},
    };
    for (const Case& c : cases) {
        auto path = Polyline(c.line);
        path->powerScale = 1.0f;
        const auto out = path->Perforate(c.on, c.off, c.firstOn);
        const auto got = Stretches(*out);
        ASSERT_EQ(got.size(), c.expected.size()) << "length " << c.line.last().x << " first " << c.firstOn;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-5);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-5);
        }
    }
    // Without prims there is no length to walk, and the result is an empty path, not null.
    PathShape empty;
    EXPECT_TRUE(empty.Perforate(2, 1, 0)->prims.IsEmpty());
}

TEST(PathOutput, PerforateRefusesLengthsNotAboveZero)
{
    // A negative or zero stretch would never advance along the path: the
    // pattern is refused and the whole path comes back, as it was.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float on, off;
    };
    // NaN gets its own cases because each ordered comparison with it is false: a test such as on
    // <= 0 would let it through.
    for (const Case& c : {Case{0, 0}, Case{-1, 1}, Case{2, -1}, Case{-2, -3}, Case{0, 1}, Case{2, 0}, Case{nan, 1},
                          Case{1, nan}}) {
        SCOPED_TRACE(testing::Message() << c.on << " / " << c.off);
        auto line = Polyline({{0, 0}, {3, 0}, {3, 4}});
        line->powerScale = 1.0f;
        const auto out = line->Perforate(c.on, c.off, 0);
        // The corner path keeps its two prims and both ends, so refusing the pattern loses no
        // geometry.
        ASSERT_EQ(out->prims.Size(), 2);
        EXPECT_EQ(out->verts[out->prims[0].p0].Pos(), Point2(0, 0));
        EXPECT_EQ(out->verts[out->prims[1].p1].Pos(), Point2(3, 4));
    }
}

TEST(PathOutput, ZeroAngleLeadsExtendTheEndSegments)
{
    auto path = Polyline({{0, 0}, {10, 0}, {10, 5}});
    path->AddLeads(true, true, 2.0f, 0.0f, 0);
    // Two prims of the path plus one straight lead at each end. The lead-in comes first and the
    // lead-out last, in cutting order.
    ASSERT_EQ(path->prims.Size(), 4);
    const PathPrim in = path->prims[0];
    // The first segment runs along +x, so a lead of 2 starts at 0 - 2 = -2 and ends on the old
    // start point.
    EXPECT_NEAR(path->verts[in.p0].x, -2, 1e-5);
    EXPECT_NEAR(path->verts[in.p0].y, 0, 1e-5);
    EXPECT_EQ(path->verts[in.p1].Pos(), Point2(0, 0));
    const PathPrim out = path->prims.Last();
    EXPECT_EQ(path->verts[out.p0].Pos(), Point2(10, 5));
    // The last segment runs along +y, so the lead goes on from 5 to 7 while x stays at 10.
    EXPECT_NEAR(path->verts[out.p1].x, 10, 1e-5);
    EXPECT_NEAR(path->verts[out.p1].y, 7, 1e-5);

    // Angled arc leads leave the path's ends on the same side of the cut.
    auto arcs = Polyline({{0, 0}, {10, 0}});
    arcs->AddLeads(true, true, 3.0f, 45.0f, 1);
    // One cut line with a single prim per lead would make exactly 3, so a larger count shows that
    // the arcs are built from several pieces.
    EXPECT_GT(arcs->prims.Size(), 3);
    EXPECT_EQ(arcs->verts[arcs->prims[0].p0].Pos().Length() > 0.5f, true);
}

TEST(PathOutput, FlatPathOfAnEllipseIsLinesOnTheCurveWithThePower)
{
    EllipseShape ellipse(20, 10);
    ellipse.powerScale = 0.5f;
    ellipse.SetTransform(Matrix2x3::FromTranslation(Point2(5, 5)));
    auto flat = ellipse.ToFlatPath(0.01f, Matrix2x3::Identity);
    ASSERT_GT(flat->prims.Size(), 16);
    QSet<QPair<float, float>> seen;
    for (int i = 0; i < flat->verts.Size(); ++i) {
        const PathVertex& v = flat->verts[i];
        // On a line vertex these fields carry the power instead of a control point: the shape's
        // 0.5 moves into the vertices.
        EXPECT_EQ(v.C0(), Point2(0.5f, 0));
        EXPECT_EQ(v.C1(), Point2(0.5f, 0));
        // Undoing the move by 5 and dividing by the radii 20 and 10 maps the ellipse to the unit
        // circle, where x * x + y * y is 1.
        const double x = (v.x - 5) / 20.0, y = (v.y - 5) / 10.0;
        EXPECT_NEAR(x * x + y * y, 1.0, 0.01) << "on the ellipse";
        // A closed loop has to return to its first vertex by index. An equal vertex appended at
        // the end would be caught here.
        EXPECT_FALSE(seen.contains({v.x, v.y})) << "no vertex repeated at the seam";
        seen.insert({v.x, v.y});
    }
    for (const PathPrim& p : flat->prims)
        EXPECT_FALSE(p.IsBezier());
    // The power is already in the vertices, so the path's own scale must be 1 or it would count
    // twice.
    EXPECT_EQ(flat->powerScale, 1.0f);
    EXPECT_TRUE(flat->transform.IsIdentity());

    std::vector<std::unique_ptr<PathShape>> parts;
    auto ring = Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // The second loop's indices start after the square's four vertices: its prims are 4-5, 5-6 and
    // 6-4. The two loops share no vertex.
    const int base = ring->verts.Size();
    for (Point2 p : {Point2(3, 3), Point2(7, 3), Point2(7, 7)})
        ring->AddVertex(PathVertex::Line(p));
    for (int i = 0; i < 3; ++i)
        ring->AddPrim(PathPrim::LineType, base + i, base + (i + 1) % 3);
    ring->AppendFlatSubpaths(parts, 0.01f, Matrix2x3::Identity);
    EXPECT_EQ(parts.size(), 2u) << "one path per loop";
    // The function appends to the vector, so it is emptied before the next count.
    parts.clear();
    Polyline({{0, 0}, {5, 0}, {5, 5}})->AppendFlatSubpaths(parts, 0.01f, Matrix2x3::Identity);
    EXPECT_EQ(parts.size(), 1u);
}

TEST(Tabs, AutomaticTabsAreEvenlySpacedAlongTheOutline)
{
    struct Case {
        bool useSpacing;
        float spacing;
        int count;
        bool closedSquare; // a 50 mm square (200 mm) or a 175 mm line
        QVector<float> expected;
    };
    // Without spacing the count is exact and the first tab sits half a step in: 200 / 4 = 50, so
    // 25, 75 and so on. With spacing the tabs begin at the path's start and the count is a
    // minimum: 175 / 50 rounds up to 4 tabs, at 0, 50, 100 and 150. Too few tabs switch back to
    // the even layout.
    const Case cases[] = {
        {false, 0, 4, true, {25, 75, 125, 175}},
        {true, 50, 0, false, {0, 50, 100, 150}},
        {true, 60, 4, true, {0, 60, 120, 180}}, // ceil(200 / 60) = 4 is not below 4
        {true, 100, 4, true, {25, 75, 125, 175}}, // 2 are too few: refitted to 4
    };
    for (const Case& c : cases) {
        CutSetting layer;
        AutomaticTabs(layer);
        layer.tabsUseSpacing = c.useSpacing;
        layer.tabSpacing = c.spacing;
        layer.tabCount = c.count;
        const QVector<Point2> outline = c.closedSquare
                                            ? QVector<Point2>{{0, 0}, {50, 0}, {50, 50}, {0, 50}}
                                            : QVector<Point2>{{0, 0}, {175, 0}};
        auto path = Polyline(outline, c.closedSquare);
        path->layer = &layer;
        path->SetTransform(Matrix2x3(0, 1, -1, 0, 100, 0)); // tabs are kept in local coordinates
        const QVector<Point2> tabs = path->GetTabs(true, false);
        ASSERT_EQ(tabs.size(), c.expected.size()) << "spacing " << c.spacing << " count " << c.count;
        for (int i = 0; i < tabs.size(); ++i)
            EXPECT_NEAR(DistanceAlong(outline, tabs[i]), c.expected[i], 1e-3);
        // Generating tabs is not an edit: the points do not become manual ones, and the path is
        // not marked as changed.
        EXPECT_FALSE(path->manualTabs);
        EXPECT_FALSE(path->changed);
    }
}

TEST(Tabs, GetTabsRegeneratesOnlyAfterAChange)
{
    CutSetting layer;
    AutomaticTabs(layer);
    layer.tabsUseSpacing = false;
    layer.tabCount = 2;
    auto path = Polyline({{0, 0}, {100, 0}});
    path->layer = &layer;
    // The first call generates two tabs and leaves the path up to date, which the next steps build
    // on.
    ASSERT_EQ(path->GetTabs(true, false).size(), 2);

    path->AddTab(Point2(1, 1), false); // a mark that a regeneration would wipe
    EXPECT_EQ(path->GetTabs(true, false).size(), 3) << "a second GetTabs does not regenerate";
    // The change makes the next GetTabs start over, so the added mark disappears and 3 points
    // become 2.
    path->MarkChanged();
    EXPECT_EQ(path->GetTabs(true, false).size(), 2) << "a change does";

    layer.GetSubLayer().tabsEnabled = false;
    EXPECT_TRUE(path->GetTabs(true, false).isEmpty());
    layer.GetSubLayer().type = CutType::Fill;
    layer.GetSubLayer().tabsEnabled = true;
    EXPECT_TRUE(path->GetTabs(true, true).isEmpty()) << "no line sub-layer, no tabs";

    // Manual tabs survive disabled tabs for the writer.
    CutSetting manual;
    manual.GetSubLayer().type = CutType::Line;
    manual.changed = false;
    auto other = Polyline({{0, 0}, {10, 0}});
    other->layer = &manual;
    // The repeated point is stored as given; the count of 3 further down depends on it.
    other->SetTabs({Point2(5, 0), Point2(5, 0), Point2(7, 0)}, true);
    other->ClearChanged();
    EXPECT_TRUE(other->GetTabs(true, false).isEmpty());
    // The second argument asks for the stored manual points even where the layer has tabs switched
    // off. With false the same shape reports none.
    EXPECT_EQ(other->GetTabs(true, true).size(), 3);
    other->RemoveTab(Point2(5, 0), true);
    EXPECT_EQ(other->tabs, QVector<Point2>{Point2(7, 0)}) << "duplicates go too";

    // A preview keeps the real tabs apart.
    other->SetTabPreview(true, true);
    // While the preview is on, the new point goes to a separate list. Ending the preview on the
    // next line brings back the one real tab.
    other->AddTab(Point2(2, 0), true);
    other->SetTabPreview(false, false);
    EXPECT_EQ(other->tabs, QVector<Point2>{Point2(7, 0)});
}

TEST(Tabs, SplitAtTabsGivesCutSkippedAndPulsedPieces)
{
    CutSetting layer;
    layer.GetSubLayer().type = CutType::Line;
    layer.GetSubLayer().tabsEnabled = true;
    layer.changed = false;
    auto path = Polyline({{0, 0}, {10, 0}});
    path->layer = &layer;
    // The point lies 0.2 beside the line on purpose: it is near enough to count and takes effect
    // at its projection, 5 along the path.
    path->SetTabs({Point2(5, 0.2f)}, true);
    path->ClearChanged();

    auto lengthOf = [](const PathShape& p) { return p.GetLength(&Matrix2x3::Identity); };
    {
        // A tab 1 wide centred at 5 takes out 4.5 to 5.5, which leaves 4.5 on either side and the
        // skipped piece in the middle.
        const auto pieces = path->SplitAtTabs(1.0f, 0.0f, 0.05f);
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_NEAR(lengthOf(*pieces[0]), 4.5, 1e-5);
        EXPECT_TRUE(pieces[1]->prims.IsEmpty()) << "a skipped piece carries no geometry";
        // The skipped piece stays in the list, marked by this flag, so the order of pieces still
        // shows where the gap is.
        EXPECT_TRUE(pieces[1]->planFlags & PathShape::TabPieceFlag);
        EXPECT_NEAR(lengthOf(*pieces[2]), 4.5, 1e-5);
        EXPECT_FALSE(pieces[2]->planFlags & PathShape::TabPieceFlag);
    }
    {
        // The tab of width 1 is divided into steps of 0.2, five in all. A quarter of a step is
        // cut, 0.05, and the other 0.15 is skipped. Ten tab pieces and the two long cuts make 12.
        const QVector<TabPiece> seq = TabPieceSequence({4.5f, 4.5f}, 1.0f, false, 0.25f, 0.2f);
        ASSERT_EQ(seq.size(), 12);
        for (int i = 1; i <= 10; ++i) {
            EXPECT_EQ(seq[i].kind, i % 2 ? TabPiece::Skipped : TabPiece::TabCut);
            EXPECT_NEAR(seq[i].length, i % 2 ? 0.15 : 0.05, 1e-5);
        }
        // The same share as above, given here as 25 percent and not as the fraction 0.25. Index 2
        // is the first pulse, after the opening cut and the first skipped part.
        const auto pieces = path->SplitAtTabs(1.0f, 25.0f, 0.2f);
        ASSERT_EQ(pieces.size(), 12u);
        EXPECT_NEAR(lengthOf(*pieces[2]), 0.05, 1e-5) << "the pulse is cut";
    }
    // Joins the cut pieces into one path: 10 long less the tab of 1 gives 9.
    auto joined = path->ApplyTabs(1.0f, 0.0f, 0.05f);
    EXPECT_NEAR(lengthOf(*joined), 9.0, 1e-4);

    path->SetTabs({Point2(5, 3)}, true);
    path->ClearChanged();
    // With no usable tab both functions return something empty and not the uncut path, so a caller
    // has to fall back on the original itself.
    EXPECT_TRUE(path->SplitAtTabs(1.0f, 0.0f, 0.05f).empty()) << "a tab far from the outline is ignored";
    EXPECT_TRUE(path->ApplyTabs(1.0f, 0.0f, 0.05f)->verts.IsEmpty());
}

TEST(Tabs, OverlapsAndLoopsStartingInsideATabFormOneTab)
{
    struct Case {
        QVector<float> lengths;
        bool closed;
        QVector<float> expected; // signed: negative lengths are skipped pieces
    };
    // The input lists the cuts between tabs, negative where two tabs overlap. In the first case
    // the second tab adds just 1 - 0.5 = 0.5 to the gap. In the second a tab reaches 0.25 back
    // over the start: 0.75 is skipped there and the last cut shrinks from 4 to 3.75. In the third
    // the tab runs 0.25 past the end, so the loop opens with a skipped 0.25 and the first cut
    // drops to 4.75.
    const Case cases[] = {
        {{3, -0.5f, 4}, false, {3, -1, -0.5f, 4}},
        {{-0.25f, 5, 4}, true, {-0.75f, 5, -1, 3.75f}},
        {{5, 4, -0.25f}, true, {-0.25f, 4.75f, -1, 4, -0.75f}},
    };
    for (const Case& c : cases) {
        const QVector<TabPiece> seq = TabPieceSequence(c.lengths, 1.0f, c.closed, 0.0f, 0.0f);
        QVector<float> got;
        for (const TabPiece& p : seq)
            got.append(p.kind == TabPiece::Skipped ? -p.length : p.length);
        ASSERT_EQ(got.size(), c.expected.size());
        for (int i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-6) << i;
    }
}

TEST(PathShape, LengthOfACurveFarFromTheOriginIsBoundedAndClose)
{
    // Float rounding at 1e6 mm keeps the straightness test failing; the
    // walk still ends, and the length matches dense sampling in double.
    PathShape far;
    // Floats near one million are 0.0625 apart, so points on this curve cannot be placed more
    // finely than that.
    PathVertex a = PathVertex::Line(1e6f, 1e6f);
    PathVertex b = PathVertex::Line(1e6f + 100, 1e6f);
    a.SetC0(Point2(1e6f + 30, 1e6f + 40));
    b.SetC1(Point2(1e6f + 70, 1e6f + 40));
    far.AddVertex(a);
    far.AddVertex(b);
    far.AddPrim(PathPrim::BezierType, 0, 1);
    double dense = 0.0;
    // The cubic Bezier formula in double, one coordinate at a time.
    auto at = [](double t, double p0, double c1, double c2, double p3) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
    };
    double px = 0, py = 0;
    for (int i = 0; i <= 20000; ++i) {
        const double t = i / 20000.0;
        // Samples the same curve moved to the origin. Length does not depend on position, and the
        // small numbers keep the reference free of the rounding under test.
        const double x = at(t, 0, 30, 70, 100), y = at(t, 0, 40, 40, 0);
        if (i > 0)
            dense += std::hypot(x - px, y - py);
        px = x;
        py = y;
    }
    // The margin is relative, 0.2 percent, to leave room for the float rounding in the measured
    // length.
    EXPECT_NEAR(far.GetLength(&Matrix2x3::Identity), dense, dense * 2e-3);
}

TEST(PathSplit, SplitByOutlineSeparatesInsideAndOutsideParts)
{
    RectShape cutter(5, 5); // -5..5 square
    cutter.SetTransform(Matrix2x3::FromTranslation(Point2(0, 0)));

    auto line = Polyline({{-20, 0}, {20, 0}});
    auto split = line->SplitByOutline(cutter);
    ASSERT_TRUE(split.split);
    ASSERT_TRUE(split.inside && split.outside);
    // The line is 40 long and the square covers -5 to 5: one stretch of 10 lies inside, and two of
    // 15, held in a single path, add up to 30 outside.
    EXPECT_EQ(split.inside->prims.Size(), 1);
    EXPECT_EQ(split.outside->prims.Size(), 2);
    EXPECT_NEAR(split.inside->GetLength(&Matrix2x3::Identity), 10.0, 1e-4);
    EXPECT_NEAR(split.outside->GetLength(&Matrix2x3::Identity), 30.0, 1e-4);

    auto apart = Polyline({{20, 20}, {30, 20}});
    auto none = apart->SplitByOutline(cutter);
    // Without a crossing no parts are built; the flags tell on which side the original path lies.
    EXPECT_FALSE(none.split);
    EXPECT_TRUE(none.wholeOutside) << "the outside result is the path itself";
    EXPECT_FALSE(none.inside);

    auto endsOnEdge = Polyline({{0, 0}, {5, 0}});
    auto onEdge = endsOnEdge->SplitByOutline(cutter);
    EXPECT_FALSE(onEdge.split);
    EXPECT_TRUE(onEdge.wholeInside) << "an end on the outline counts as inside";

    // A curve that touches the cutter only at its ends lies on the side of
    // its point at t = 0.05.
    PathShape arch;
    // At t = 0.05 the arch is at about (-4.93, 2.85). The square on the left ends at x = -5, so
    // this point is outside it and so is the whole curve.
    PathVertex a = PathVertex::Line(-5, 0), b = PathVertex::Line(5, 0);
    a.SetC0(Point2(-5, 20));
    b.SetC1(Point2(5, 20));
    arch.AddVertex(a);
    arch.AddVertex(b);
    arch.AddPrim(PathPrim::BezierType, 0, 1);
    RectShape left(5, 5);
    left.SetTransform(Matrix2x3::FromTranslation(Point2(-10, 0)));
    EXPECT_TRUE(arch.SplitByOutline(left).wholeOutside);
}

// ---- manual tabs on every shape kind ------------------------------------------

namespace {

// Distance from a world point to a shape's outline, from a dense sampling
// of every prim: an oracle independent of the snapping search.
float DistanceToOutline(Shape& shape, const Point2& world)
{
    PathShape* outline = shape.GetPath();
    // The outline is in the shape's own coordinates, so its points are mapped to the world before
    // measuring.
    const Matrix2x3 w = shape.GetWorldMatrix();
    float best = 1e9f;
    for (const PathPrim& p : outline->prims) {
        const PathVertex& a = outline->verts[p.p0];
        const PathVertex& b = outline->verts[p.p1];
        if (!p.IsBezier()) {
            float t = 0.0f;
            const float d = ProjectPointToLine(world, w.Map(a.Pos()), w.Map(b.Pos()), t);
            // The distance to the endless line counts only where the projection falls on the
            // segment. Beyond its ends the nearest point is an end, which the next step covers.
            if (t >= 0.0f && t <= 1.0f)
                best = std::min(best, d);
            best = std::min({best, (world - w.Map(a.Pos())).Length(), (world - w.Map(b.Pos())).Length()});
            continue;
        }
        for (int k = 0; k <= 4000; ++k) {
            // The control points are the start vertex's C0 and the end vertex's C1.
            const Point2 q = BezierPointAt(w.Map(a.Pos()), w.Map(a.C0()), w.Map(b.C1()), w.Map(b.Pos()), k / 4000.0f);
            best = std::min(best, (q - world).Length());
        }
    }
    return best;
}

// The middle of the outline's rightmost prim (by its middle), in the
// shape's own coordinates: a point of a side, not of a corner, so that a
// widening leaves it off the outline.
Point2 RightmostOutlinePoint(Shape& shape)
{
    PathShape* outline = shape.GetPath();
    // Starts far to the left, so the first prim replaces it. On equal x the earlier prim stays.
    Point2 best(-1e9f, 0.0f);
    for (const PathPrim& p : outline->prims) {
        const PathVertex& a = outline->verts[p.p0];
        const PathVertex& b = outline->verts[p.p1];
        const Point2 mid = p.IsBezier() ? BezierPointAt(a.Pos(), a.C0(), b.C1(), b.Pos(), 0.5f)
                                        : Point2::Lerp(a.Pos(), b.Pos(), 0.5f);
        if (mid.x > best.x)
            best = mid;
    }
    return best;
}

} // namespace

TEST(Tabs, ManualTabsFollowAResizeOnEveryShapeKind)
{
    // A tab on the right side of each kind; the shape is widened, which
    // leaves the old point about a millimetre inside. The next GetTabs moves
    // it onto the new outline, and the output split finds it.
    AppState state;
    CutSetting layer;
    layer.GetSubLayer().type = CutType::Line;
    layer.GetSubLayer().tabsEnabled = true;
    layer.manualTabs = true;
    layer.tabSize = 0.5f; // snap distance 2
    layer.changed = false;

    struct Case {
        const char* name;
        std::function<std::unique_ptr<Shape>()> make;
        std::function<void(Shape&)> widen;
    };
    // Written out ahead of the table because it needs several steps; the size set here, 10, is
    // what the widening raises to 12.
    auto text = [] {
        auto t = std::make_unique<TextShape>();
        t->font = FontRegistry::GetTTFFont("DejaVu Sans");
        t->height = 10.0f;
        t->SetText(QStringLiteral("I"));
        return t;
    };
    const Case cases[] = {
        {"path", [] {
             auto p = Polyline({{-5, -3}, {5, -3}, {5, 3}, {-5, 3}}, true);
             return std::unique_ptr<Shape>(std::move(p));
         },
         [](Shape& s) {
             auto& p = static_cast<PathShape&>(s);
             // Vertices 1 and 2 are the right corners; moving them from x = 5 to 6 leaves the old
             // tab 1 inside the outline.
             for (int i : {1, 2}) {
                 PathVertex v = p.verts[i];
                 v.x += 1.0f;
                 p.verts.Edit()[i] = v;
             }
             // The vertices were changed directly, so the path has to be told, or it would go on
             // using cached geometry.
             p.MarkGeometryDirty();
         }},
        {"rectangle", [] { return std::unique_ptr<Shape>(std::make_unique<RectShape>(5.0f, 3.0f)); },
         [](Shape& s) { s.SetFloatProperty(3, 12.0f); }},
        {"rounded rectangle", [] { return std::unique_ptr<Shape>(std::make_unique<RectShape>(5.0f, 3.0f, 1.0f)); },
         [](Shape& s) { s.SetFloatProperty(3, 12.0f); }},
        {"ellipse", [] { return std::unique_ptr<Shape>(std::make_unique<EllipseShape>(5.0f, 3.0f)); },
         [](Shape& s) { s.SetFloatProperty(3, 12.0f); }},
        {"polygon", [] { return std::unique_ptr<Shape>(std::make_unique<PolygonShape>(5.0f, 5.0f, 6)); },
         [](Shape& s) { s.SetFloatProperty(3, 12.0f); }},
        {"text", [&text] { return std::unique_ptr<Shape>(text()); },
         [](Shape& s) {
             auto& t = static_cast<TextShape&>(s);
             t.height = 12.0f;
             // The height is written straight to the field, so the cache bits are set by hand to
             // have the text outline built again.
             t.SetCacheBits(Shape::ContentChangeBits);
             t.MarkGeometryDirty();
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> shape = c.make();
        shape->layer = &layer;
        shape->SetTransform(Matrix2x3::FromTranslation(Point2(40, 20)));
        // Taken before the widening and in local coordinates, the form in which tabs are stored.
        const Point2 tab = RightmostOutlinePoint(*shape);
        shape->SetTabs({tab}, true);
        // Compared exactly: a point already on the outline must come back untouched, not snapped
        // again with a small rounding shift.
        ASSERT_EQ(shape->GetTabs(true, false), QVector<Point2>{tab}) << c.name << ": an unchanged outline keeps the point";

        c.widen(*shape);
        const Matrix2x3 w = shape->GetWorldMatrix();
        // Without this check a widening that did nothing would let the test pass. The old point
        // has to be at least 0.2 off, a hundred times the distance allowed after the snap.
        ASSERT_GT(DistanceToOutline(*shape, w.Map(tab)), 0.2f) << c.name << ": the widening moved the outline";
        const QVector<Point2> after = shape->GetTabs(true, false);
        ASSERT_EQ(after.size(), 1) << c.name;
        EXPECT_LT(DistanceToOutline(*shape, w.Map(after[0])), 2e-3f) << c.name << ": the tab is back on the outline";
        // Output splits the flattened outline, which carries the tabs.
        std::unique_ptr<PathShape> flat = shape->ToFlatPath(0.01f, Matrix2x3::Identity);
        // Flattening puts the shape's move to (40, 20) into the vertices, so the tabs must be
        // moved along with them. Left in local coordinates they would lie far from the outline and
        // the split would come back empty.
        ASSERT_TRUE(flat) << c.name;
        EXPECT_FALSE(flat->SplitAtTabs(1.0f, 0.0f, 0.0f).empty()) << c.name << ": the part keeps its tab";
    }
}
