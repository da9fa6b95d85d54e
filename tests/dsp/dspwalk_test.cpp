// The plan walk the three DSP encoders share: units, powers, scan codes,
// the relative/absolute choice, passes and the overcut.
#include "dsp/dspplanwalk.h"

#include "dspjobplan.h"
#include "gcode/joboutputoptions.h"

#include <gtest/gtest.h>

namespace {

TEST(DspWalk, NumbersAsTheControllerTakesThem)
{
    // Halves (exact in binary) round away from zero.
    EXPECT_EQ(DspWalk::ToMicrons(1.0625f), 1063);
    EXPECT_EQ(DspWalk::ToMicrons(-1.0625f), -1063);
    EXPECT_EQ(DspWalk::ToMicrons(-2.5f), -2500);
    // PowerValue takes a percentage and lifts 0 to 16, while RasterPower takes a fraction and
    // leaves 0 at 0. Both end at 16383, the largest 14-bit number; half of it, 8191.5, rounds up
    // to 8192.
    EXPECT_EQ(DspWalk::PowerValue(0.0f), 16);
    EXPECT_EQ(DspWalk::PowerValue(100.0f), 16383);
    EXPECT_EQ(DspWalk::PowerValue(50.0f), 8192);
    EXPECT_EQ(DspWalk::RasterPower(0.0f), 0);
    EXPECT_EQ(DspWalk::RasterPower(1.0f), 16383);
    // Relative offsets are in microns and must stay below 8000 in size on both axes.
    EXPECT_TRUE(DspWalk::FitsRelative(7999, -7999));
    EXPECT_FALSE(DspWalk::FitsRelative(8000, 0));
    EXPECT_FALSE(DspWalk::FitsRelative(0, -8000));
}

TEST(DspWalk, ScanCodesByAngleAndDirection)
{
    DspJobPlan job;
    CutSetting* fill = job.AddLayer(CutType::Fill, 100, 50, 0);
    struct Case
    {
        float angle;
        bool bidir;
        int body;
        int table;
    };
    // Level angles give codes 1 and 2, upright ones 3 and 4, and 45 degrees gives 0. One-way
    // scanning swaps the body and table codes. Angles half a turn apart are alike: 540 acts as 0
    // and -90 as 90.
    const Case cases[] = {
        {0.0f, true, 1, 2},   {180.0f, true, 1, 2}, {-180.0f, false, 2, 1}, {540.0f, true, 1, 2},
        {90.0f, true, 3, 4},  {270.0f, false, 4, 3}, {-90.0f, true, 3, 4},  {45.0f, true, 0, 0},
    };
    for (const Case& c : cases) {
        fill->GetSubLayer().bidir = c.bidir;
        EXPECT_EQ(DspWalk::ScanModeCode(*fill, c.angle, false), c.body) << c.angle;
        EXPECT_EQ(DspWalk::ScanModeCode(*fill, c.angle, true), c.table) << c.angle;
    }
    CutSetting* line = job.AddLayer(CutType::Line, 100, 50, 1);
    EXPECT_EQ(DspWalk::ScanModeCode(*line, 0.0f, false), 0);
}

// Records the walk's steps as text.
struct Recorder : DspWalk::PrimitiveSink
{
    void MoveToStart(const PathShape&, int prim) override { steps.append(QStringLiteral("m%1").arg(prim)); }
    void BeforeCut(const PathShape&, int) override {}
    void CutTo(const PathShape&, int prim, const Point2& end) override
    {
        steps.append(QStringLiteral("c%1(%2,%3)").arg(prim).arg(double(end.x)).arg(double(end.y)));
    }
    QStringList steps;
};

TEST(DspWalk, OvercutGoesRoundAgainAndEndsPartWay)
{
    DspJobPlan job;
    CutSetting* line = job.AddLayer(CutType::Line, 100, 50, 0);
    PathShape* square = job.AddSquare(line, 0, 0, 10);
    Recorder r;
    // The lap is 40 mm, so 25 mm covers two sides of 10 and 5 of the third, which runs from
    // (10,10) towards (0,10) and so ends at (5,10).
    DspWalk::WalkOvercut(*square, 25.0f, r);
    EXPECT_EQ(r.steps.join(' '), QStringLiteral("m0 c0(10,0) m1 c1(10,10) m2 c2(5,10)"));
}

TEST(DspWalk, OvercutOfAShapeWithoutLengthEnds)
{
    DspJobPlan job;
    CutSetting* line = job.AddLayer(CutType::Line, 100, 50, 0);
    PathShape* dot = job.AddPath(line, {Point2(3, 3), Point2(3, 3), Point2(3, 3)}, true);
    Recorder r;
    // No primitive uses up any of the 5 mm, so counting down the remaining length alone would
    // never end. One lap of three primitives gives three moves and three cuts.
    DspWalk::WalkOvercut(*dot, 5.0f, r);
    EXPECT_EQ(r.steps.size(), 6); // one lap, then it stops
}

TEST(DspWalk, ResumeSkipsEarlierShapesAndPasses)
{
    DspJobPlan job;
    CutSetting* line = job.AddLayer(CutType::Line, 100, 50, 0);
    for (int i = 0; i < 5; ++i)
        job.AddSquare(line, float(i) * 20, 0, 10);
    JobOutputOptions options;
    options.resumeEnabled = true;
    options.resumeShape = 3;
    options.resumePass = 1;
    options.resumePrimitive = 2;
    QStringList visits;
    // Shapes 0 to 2 are skipped. Shape 3 starts at pass 1 and primitive 2, but shape 4 starts from
    // 0 and 0 again, since the resume point belongs to shape 3 alone. Only shape 4 carries the
    // last flag.
    DspWalk::VisitShapes(job.plan.shapes, options, true, [&](const DspWalk::ShapeVisit& v) {
        visits.append(QStringLiteral("%1:%2:%3:%4").arg(v.index).arg(v.firstPass).arg(v.firstPrimitive).arg(v.last));
    });
    EXPECT_EQ(visits.join(' '), QStringLiteral("3:1:2:0 4:0:0:1"));
}

TEST(DspWalk, LayerBlockDueOnAnyChange)
{
    DspJobPlan job;
    CutSetting* fill = job.AddLayer(CutType::Fill, 100, 50, 0);
    PathShape* a = job.AddRaster(fill, {{Point2(0, 0), Point2(1, 0)}}, {});
    PathShape* b = job.AddRaster(fill, {{Point2(0, 1), Point2(1, 1)}}, {});
    DspWalk::LayerTracker tracker;
    EXPECT_TRUE(tracker.Due(*a));
    tracker.Remember(*a);
    EXPECT_FALSE(tracker.Due(*b));
    b->scanAngle = 90.0f;
    EXPECT_TRUE(tracker.Due(*b));
    // The angle goes back to its remembered value, so the cleared output flag is the only
    // difference left.
    b->scanAngle = 0.0f;
    b->SetOutputFlag(PathShape::IsRasterOutput, false);
    EXPECT_TRUE(tracker.Due(*b));
    tracker.Forget();
    EXPECT_TRUE(tracker.Due(*a));
}

} // namespace
