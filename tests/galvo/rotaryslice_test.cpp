/*
 * Checks the planning that turns a flat design into slices for a rotary: where the motor stands
 * for each band, which pieces are marked there and how framing outlines are shifted. Settings
 * become a geometry, the planner cuts the design into bands or keeps shapes whole, and each band
 * centre is snapped to a motor step. Slice positions are measured from the work-area centre, 150
 * on X, while shapes stay in design coordinates. Fixed cases pin the arithmetic, and random
 * designs check that the bands cover the strokes.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <memory>
#include <vector>

#include "document/pathshape.h"
#include "galvo/rotaryslice.h"
#include "gcode/galvorotarysettings.h"

namespace {

// Builds an open polyline by joining each point to the one before. The first has no predecessor,
// marked by -1, so n points give n - 1 segments.
std::unique_ptr<PathShape> RsLine(std::initializer_list<Point2> points)
{
    auto path = std::make_unique<PathShape>();
    int prev = -1;
    for (const Point2& p : points) {
        const int v = path->AddVertex(PathVertex::Line(p));
        if (prev >= 0)
            path->AddPrim(0, prev, v);
        prev = v;
    }
    return path;
}

// 5000 steps a turn, 50 mm object, 300 x 200 work area, rotary at 0.
RotaryGeometry RsGeometry(bool reverse = false, int position = 0, int axis = 0)
{
    GalvoRotarySettings s;
    s.reverse = reverse;
    s.axis = axis;
    return RotaryPlanning::MakeGeometry(s, position, 300, 200);
}

// The list holds raw pointers to the shapes in owned, which stay valid when the vector grows. A
// plan that keeps shapes whole points at the same objects, so the design must outlive it.
struct RsDesign {
    std::vector<std::unique_ptr<PathShape>> owned;
    QList<Shape*> list;
    Shape* Add(std::unique_ptr<PathShape> p)
    {
        list.append(p.get());
        owned.push_back(std::move(p));
        return list.back();
    }
};

} // namespace

TEST(RotaryPlanning, WrapModulusIsAWholeNumberOfTurnsNearTwoToTheSeventeen)
{
    struct Case { float steps; int modulus; };
    // The turns are rounded to the nearest whole count: 131072 / 5000 = 26.2 gives 26 × 5000 =
    // 130000, and 131072 / 3200 = 40.96 gives 41 × 3200 = 131200. One turn is the least, as for
    // 400000. A fraction of a step is cut off, so 5000.9 counts as 5000 and 0.5 gives 0.
    for (const Case& c : {Case{5000, 130000}, Case{3200, 131200}, Case{1, 131072}, Case{0.5f, 0}, Case{0, 0},
                          Case{-10, 0}, Case{400000, 400000}, Case{5000.9f, 130000}}) {
        EXPECT_EQ(RotaryPlanning::WrapModulus(c.steps), c.modulus) << c.steps;
    }
}

TEST(RotaryPlanning, PositionSnapsTowardZeroAndWraps)
{
    RotaryGeometry g = RsGeometry();
    const float step = g.circumference / 5000;   // about 0.0314 mm
    struct Case { float centre; bool reverse; int position; int steps; float snapOffset; };
    // The centre in steps is cut toward zero, the rotary's position is added, and the sum is
    // reduced by the modulus with its sign kept. In the last case 2.5 steps become 2, 129999 + 2 =
    // 130001 wraps to 1, and the snap offset is -0.5 step. Reversing negates the steps but not the
    // offset.
    const Case cases[] = {
        {-0.02f, false, 0, 0, 0.02f},            // truncation, not rounding
        {10.0f, false, 0, 318, 318 * step - 10}, // 10 / 157.08 × 5000 = 318.3
        {10.0f, true, 0, -318, 318 * step - 10},
        {0.0f, false, 130001, 1, 0},             // M + 1 wraps to 1
        {0.0f, false, -130001, -1, 0},
        {0.0f, false, 129999, 129999, 0},
        {step * 2.5f, false, 129999, 129999 + 2 - 130000, step * 2 - step * 2.5f},
    };
    for (const Case& c : cases) {
        g.reverse = c.reverse;
        g.position = c.position;
        RotarySlice slice;
        slice.start = c.centre - 1;
        slice.end = c.centre + 1;
        RotaryPlanning::ComputeSlicePosition(slice, g);
        EXPECT_EQ(slice.steps, c.steps) << c.centre << " " << c.position;
        EXPECT_NEAR(slice.snapOffset, c.snapOffset, 1e-4) << c.centre;
        EXPECT_NEAR(slice.snappedCentre, slice.centre + slice.snapOffset, 1e-5);
        EXPECT_LT(std::abs(slice.steps), g.wrapModulus);
    }
}

TEST(RotaryPlanning, SettingsThatCannotDriveARunAreNamed)
{
    GalvoRotarySettings s;
    EXPECT_TRUE(RotaryPlanning::SettingsProblem(s).isEmpty());
    s.steps = 0.5f;
    EXPECT_FALSE(RotaryPlanning::SettingsProblem(s).isEmpty());
    s.steps = 5000;
    s.diameter = 0;
    EXPECT_FALSE(RotaryPlanning::SettingsProblem(s).isEmpty());
    // Comparisons with NaN are false, so a plain check for diameter <= 0 would let it pass.
    s.diameter = NAN;
    EXPECT_FALSE(RotaryPlanning::SettingsProblem(s).isEmpty());
}

TEST(RotaryPlanning, BandsAreSplitPlusOverlapAndEmptyBandsAreDropped)
{
    RsDesign d;
    // Two short strokes 21 mm apart along X around the work-area centre 150.
    d.Add(RsLine({Point2(140, 50), Point2(142, 60)}));
    d.Add(RsLine({Point2(161, 50), Point2(163, 60)}));
    const RotaryGeometry g = RsGeometry();
    RotaryPlanning::PlanOptions o;
    o.split = 5;
    o.overlap = 0.1f;
    RotaryPlanning::Plan plan = RotaryPlanning::PlanSlices(d.list, g, o);
    ASSERT_TRUE(plan.hasExtent);
    // The strokes span 140 to 163. The extent gains a quarter of the overlap, 0.025, at each end,
    // so it starts at 139.975 and is 23 + 0.05 long.
    EXPECT_NEAR(plan.boundsStart, 139.975, 1e-4);
    EXPECT_NEAR(plan.boundsLength, 23.05, 1e-4);
    // ceil(23.05 / 5) = 5 bands, of which only the first and the last hold
    // a part.
    ASSERT_EQ(plan.slices.size(), 2u);
    for (const RotarySlice& s : plan.slices) {
        EXPECT_NEAR(s.end - s.start, 5.1, 1e-4);
        EXPECT_EQ(s.shapes.size(), int(s.ownedShapes.size()));
        // Every piece lies inside its snapped band.
        for (Shape* piece : s.shapes) {
            const Rect2 b = piece->GetBounds();
            EXPECT_GE(b.x, 150 + s.start + s.snapOffset - 1e-3);
            EXPECT_LE(b.Right(), 150 + s.end + s.snapOffset + 1e-3);
        }
    }
    // The start is 139.975 - 150. Bands advance by the split of 5, not by their width of 5.1, so
    // the fifth starts 4 × 5 = 20 after the first.
    EXPECT_NEAR(plan.slices[0].start, -10.025, 1e-4);
    EXPECT_NEAR(plan.slices[1].start, -10.025 + 20, 1e-4);

    // A design shorter than the split gives one band, split + overlap wide.
    RsDesign small;
    small.Add(RsLine({Point2(150, 10), Point2(151, 12)}));
    plan = RotaryPlanning::PlanSlices(small.list, g, o);
    ASSERT_EQ(plan.slices.size(), 1u);
    EXPECT_NEAR(plan.slices[0].end - plan.slices[0].start, 5.1, 1e-5);

    // No path: no extent, no slices.
    plan = RotaryPlanning::PlanSlices({}, g, o);
    EXPECT_FALSE(plan.hasExtent);
    EXPECT_TRUE(plan.slices.empty());
}

TEST(RotaryPlanning, LayerGroupsAtOneMotorPositionMergeInOrder)
{
    RsDesign d;
    Shape* a = d.Add(RsLine({Point2(150, 10), Point2(151, 10)}));
    Shape* b = d.Add(RsLine({Point2(150, 20), Point2(151, 20)}));
    RotaryPlanning::PlanOptions o;
    // Both strokes lie at the same place along X, so the two groups reach one motor position and
    // share a slice. Group 0 must still come before group 1.
    o.groupOf = [&](Shape* s) { return s == a ? 0 : 1; };
    RotaryPlanning::Plan plan = RotaryPlanning::PlanSlices(d.list, RsGeometry(), o);
    ASSERT_EQ(plan.slices.size(), 1u);
    ASSERT_EQ(plan.slices[0].shapes.size(), 2);
    EXPECT_NEAR(plan.slices[0].shapes[0]->GetBounds().y, 10, 1e-4);
    EXPECT_NEAR(plan.slices[0].shapes[1]->GetBounds().y, 20, 1e-4);
    (void)b;
}

TEST(RotaryPlanning, WholeShapesAreKeptUpToTheMaximumAndSplitBeyond)
{
    struct Case { float width; size_t slices; };
    // The maximum of 20 is inclusive: 20.0 stays whole, while 20.5 is split into ceil(20.5 / 5) =
    // 5 parts.
    for (const Case& c : {Case{20.0f, 1u}, Case{20.5f, 5u}, Case{12.0f, 1u}}) {
        RsDesign d;
        d.Add(RsLine({Point2(150, 10), Point2(150 + c.width, 10)}));
        RotaryPlanning::PlanOptions o;
        o.splitByShape = true;
        o.maxShapeSize = 20;
        o.split = 5;
        o.overlap = 0.2f;
        RotaryPlanning::Plan plan = RotaryPlanning::PlanSlices(d.list, RsGeometry(), o);
        ASSERT_EQ(plan.slices.size(), c.slices) << c.width;
        if (c.slices == 1) {
            // Kept whole: the plan's own shape, not a piece.
            EXPECT_EQ(plan.slices[0].shapes.value(0), d.list[0]);
            EXPECT_TRUE(plan.slices[0].ownedShapes.empty());
            continue;
        }
        // The parts are equal, 20.5 / 5 = 4.1 mm, and half the overlap of 0.2 is added on each
        // side. Part 1 thus runs from 4.0 to 8.3.
        const float p = c.width / float(c.slices);
        for (size_t k = 0; k < c.slices; ++k) {
            EXPECT_NEAR(plan.slices[k].start, float(k) * p - 0.1f, 1e-3) << k;
            EXPECT_NEAR(plan.slices[k].end, float(k) * p + p + 0.1f, 1e-3) << k;
            EXPECT_EQ(plan.slices[k].shapes.size(), 1);
        }
    }
    // Two shapes with the same extent become one slice.
    RsDesign twins;
    twins.Add(RsLine({Point2(140, 10), Point2(145, 10)}));
    twins.Add(RsLine({Point2(140, 30), Point2(145, 30)}));
    RotaryPlanning::PlanOptions o;
    o.splitByShape = true;
    RotaryPlanning::Plan plan = RotaryPlanning::PlanSlices(twins.list, RsGeometry(), o);
    ASSERT_EQ(plan.slices.size(), 1u);
    EXPECT_EQ(plan.slices[0].shapes.size(), 2);
}

TEST(RotaryPlanning, RandomDesignsAreCoveredByTheirBands)
{
    QRandomGenerator random(110);
    for (int round = 0; round < 20; ++round) {
        RsDesign d;
        const int n = 1 + int(random.bounded(30));
        for (int i = 0; i < n; ++i) {
            const float x = float(random.bounded(300.0));
            const float y = float(random.bounded(200.0));
            d.Add(RsLine({Point2(x, y), Point2(x + float(random.bounded(40.0)), y + float(random.bounded(5.0)))}));
        }
        const bool alongX = random.bounded(2) == 0;
        // The rotary position is drawn from -200000 to 199999, past the modulus of 130000 in both
        // directions, so wrapping is exercised too.
        RotaryGeometry g = RsGeometry(random.bounded(2) == 0, int(random.bounded(400000)) - 200000, alongX ? 0 : 1);
        RotaryPlanning::PlanOptions o;
        o.split = 1 + float(random.bounded(10.0));
        o.overlap = float(random.bounded(0.5));
        RotaryPlanning::Plan plan = RotaryPlanning::PlanSlices(d.list, g, o);
        ASSERT_TRUE(plan.hasExtent);
        // The bands (before empty ones were dropped) cover the extent.
        const int bands = int(std::ceil(plan.boundsLength / o.split));
        EXPECT_GE(float(bands) * o.split + o.overlap, plan.boundsLength);
        float covered = 0;
        for (const RotarySlice& s : plan.slices) {
            EXPECT_LT(std::abs(s.steps), g.wrapModulus);
            for (Shape* piece : s.shapes) {
                const Rect2 b = piece->GetBounds();
                const float lo = alongX ? b.x : b.y;
                const float hi = alongX ? b.Right() : b.Bottom();
                EXPECT_GE(lo, g.workCentre + s.start + s.snapOffset - 1e-2);
                EXPECT_LE(hi, g.workCentre + s.end + s.snapOffset + 1e-2);
                // Material inside an overlap is counted in both bands, so the sum may exceed the
                // wanted length and is checked from below alone.
                covered += hi - lo;
            }
        }
        // Every stroke's length along the axis is marked at least once.
        float wanted = 0;
        for (Shape* s : d.list) {
            const Rect2 b = s->GetBounds();
            wanted += alongX ? b.w : b.h;
        }
        EXPECT_GE(covered, wanted - 1e-2f * float(n + 1)) << round;
    }
}

TEST(RotaryPlanning, FramingBandsFollowTheCurvature)
{
    struct Case { float diameter; int segments; float band; };
    // The band is the circumference divided by the segments: 157.08 / 10 = 15.708, and 6.283 / 3 =
    // 2.094 for the smallest object, which still gets 3 segments.
    for (const Case& c : {Case{50, 10, 15.708f}, Case{10, 4, 7.854f}, Case{3, 3, 3.1415927f}, Case{2, 3, 2.0944f}}) {
        EXPECT_EQ(RotaryPlanning::FrameSegments(c.diameter), c.segments) << c.diameter;
        EXPECT_NEAR(RotaryPlanning::FrameBandWidth(c.diameter, 1), c.band, 1e-3) << c.diameter;
    }
    // The second argument is a lower limit: 15.708 is below 20, so 20 is returned.
    EXPECT_NEAR(RotaryPlanning::FrameBandWidth(50, 20), 20, 1e-6);

    // Outlines are moved so that each band's snapped centre lies at the
    // output centre; an empty band keeps an empty outline.
    RsDesign d;
    d.Add(RsLine({Point2(150, 10), Point2(152, 20)}));
    d.Add(RsLine({Point2(190, 10), Point2(192, 20)}));
    const RotaryGeometry g = RsGeometry();
    std::vector<FrameSlice> frames = RotaryPlanning::PlanFrameSlices(d.list, g, 15.708f, 100);
    // A design 42 mm long at 15.708 mm a band needs 3 bands, and the strokes at 150 and 190 fall
    // into the first and the third. The empty middle band is kept here, whereas PlanSlices drops
    // such bands.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[0].outline.isEmpty());
    EXPECT_TRUE(frames[1].outline.isEmpty());
    EXPECT_FALSE(frames[2].outline.isEmpty());
    const RotarySlice& first = frames[0].slice;
    // The band centre is measured from the work centre, so that is added before the output centre
    // of 100 is subtracted. The snap offset belongs in the shift because the motor stops at the
    // snapped centre, not at the exact one.
    const float shift = -(first.centre + first.snapOffset + g.workCentre - 100);
    float minX = 1e9f;
    for (const Point2& p : frames[0].outline)
        minX = std::min(minX, p.x);
    EXPECT_NEAR(minX, 150 + shift, 1e-3);
}
