/*
 * Runs the job time simulator on small plans and checks its times, distances and single blocks
 * against hand calculation, stored figures and a plain second planner. A plan is a list of path
 * and layer pairs held as raw pointers, so the fixtures own the shapes and layers and must outlive
 * the simulator that reads them. Simulate gives the totals; Reset, a target time and repeated
 * StepTo calls then play the same plan back block by block. Lengths are in mm, speeds in mm/s and
 * times in seconds, and a block with power -1 is a move with the laser off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "devicecore/deviceprofile.h"
#include "document/cuttypes.h"
#include "document/sublayer.h"
#include "controller/protocol_dummy.h"
#include "logcapture.h"
#include "planning/cutbuilder.h"
#include "planning/jobtimeestimate.h"
#include "planning/jobtimesimulator.h"
#include "plantestsupport.h"

using plantest::Layer;
using plantest::Polyline;

namespace {

// A plan of polylines on line layers, simulated with the default settings.
struct SimFixture {
    // The simulator gets raw pointers to these objects. Holding them by unique_ptr keeps their
    // addresses fixed while the vectors grow, and since sim is declared last it is destroyed
    // first.
    std::vector<std::unique_ptr<PathShape>> paths;
    std::vector<std::unique_ptr<CutSetting>> layers;
    JobTimeSimulator sim;

    CutSetting* AddLayer(int type, float speed, int passes = 1)
    {
        layers.push_back(Layer({type}));
        layers.back()->GetSubLayer().speed = speed;
        layers.back()->GetSubLayer().numPasses = passes;
        return layers.back().get();
    }
    PathShape* AddPath(std::initializer_list<Point2> points, CutSetting* layer, bool closed = false)
    {
        paths.push_back(Polyline(points, closed));
        // The order of the AddPath calls is the order in which the paths are simulated.
        sim.paths.push_back({paths.back().get(), layer});
        return paths.back().get();
    }
    double Run(Point2 start)
    {
        // Some tests change sim.settings before calling Run and rely on those values, so loading
        // without a profile has to leave them as they are. Tests that need a profile load it and
        // call Simulate themselves.
        sim.LoadSettings(nullptr);
        sim.startPosition = start;
        return sim.Simulate();
    }
    // Every finished block of a playback, in order.
    std::vector<SimBlock> Playback()
    {
        std::vector<SimBlock> blocks;
        sim.Reset(false);
        // With the largest double as target the clock never stops the loop; it ends when no block
        // is left. Call this after Simulate, whose path list and settings it replays.
        sim.targetTime = std::numeric_limits<double>::max();
        while (sim.StepTo())
            blocks.push_back(sim.LastFinishedBlock());
        return blocks;
    }
};

// Seconds of one move from rest-or-corner to corner-or-rest that reaches its
// nominal speed: the textbook trapezoid.
double Trapezoid(double length, double v, double a, double entry, double exit)
{
    // Each ramp covers its mean speed times its duration, and the rest is driven at v. For 100 mm
    // at v = 100 and a = 3000 from rest to rest, both ramps take 0.0333 s over 1.667 mm and the
    // cruise 0.9667 s, in all 1.0333 s. The move must be at least as long as its two ramps, or the
    // cruise term turns negative.
    const double ta = (v - entry) / a;
    const double td = (v - exit) / a;
    const double sa = (v + entry) / 2.0 * ta;
    const double sd = (v + exit) / 2.0 * td;
    return ta + td + (length - sa - sd) / v;
}

} // namespace

TEST(JobTimeSimulatorTest, HandComputedPlans)
{
    struct Case {
        const char* name;
        std::initializer_list<Point2> points;
        float speed;
        Point2 start;
        double seconds;
    };
    // The diagonal has a Y limit of 400, so it runs at 400 * sqrt(2) = 565.7 mm/s with 3000 *
    // sqrt(2) of acceleration: 0.25 s plus 0.1333 s. Out and back stays a little under two full
    // stops (0.266667 s) because the reversal is passed at about 1 mm/s. In the last case the
    // rapid peaks at sqrt(35000) = 187 mm/s, then slows to the 100 mm/s of the cut.
    const Case cases[] = {
        {"100 mm along X at 100 mm/s", {{0, 0}, {100, 0}}, 100, {0, 0}, 1.033333},
        {"1 mm triangle, 2 sqrt(L/A)", {{0, 0}, {1, 0}}, 100, {0, 0}, 0.036515},
        {"diagonal capped by Y", {{0, 0}, {100, 100}}, 1000, {0, 0}, 0.383333},
        {"right-angle corner", {{0, 0}, {10, 0}, {10, 10}}, 100, {0, 0}, 0.261235},
        {"out and back", {{0, 0}, {10, 0}, {0, 0}}, 100, {0, 0}, 0.266003},
        {"three collinear moves", {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 100, {0, 0}, 0.333333},
        {"rapid, then cut", {{10, 0}, {20, 0}}, 100, {0, 0}, 0.208055},
    };
    for (const Case& c : cases) {
        SimFixture f;
        f.AddPath(c.points, f.AddLayer(CutType::Line, c.speed));
        EXPECT_NEAR(f.Run(c.start), c.seconds, 1e-4) << c.name;
        EXPECT_NEAR(f.sim.totalTime, c.seconds, 1e-4) << c.name;
        // Each second belongs either to cutting or to travelling, so the two parts must add up to
        // the total.
        EXPECT_NEAR(f.sim.cutTime + f.sim.rapidTime, f.sim.totalTime, 1e-9) << c.name;
    }
}

TEST(JobTimeSimulatorTest, StatisticsSplitCutsFromMoves)
{
    SimFixture f;
    // The start at the origin lies 10 mm before the path, which gives one rapid and one cut of
    // equal length.
    f.AddPath({{10, 0}, {20, 0}}, f.AddLayer(CutType::Line, 100));
    f.Run(Point2(0, 0));
    EXPECT_DOUBLE_EQ(f.sim.rapidDistance, 10.0);
    EXPECT_DOUBLE_EQ(f.sim.cutDistance, 10.0);
    EXPECT_DOUBLE_EQ(f.sim.totalDistance, 20.0);
    EXPECT_EQ(f.sim.segmentCount, 2);
    // The average is taken over the whole distance, rapids included, not over the cut alone.
    EXPECT_NEAR(f.sim.averageSpeed, 20.0 / f.sim.totalTime, 1e-9);

    // An empty list gives zero totals and an average of 0, not NaN.
    SimFixture empty;
    EXPECT_EQ(empty.Run(Point2()), 0.0);
    EXPECT_EQ(empty.sim.averageSpeed, 0.0);
    EXPECT_EQ(empty.sim.segmentCount, 0);
}

TEST(JobTimeSimulatorTest, LongZigzagLosesNothingInTheRing)
{
    // 200 moves of 50 mm, alternating X and Y, all right-angle corners: with
    // every move long enough to cruise, the total is the sum of single
    // trapezoids between the corner speeds, however far the ring has moved.
    SimFixture f;
    std::vector<Point2> points{{0, 0}};
    for (int i = 0; i < 200; ++i) {
        const Point2 last = points.back();
        points.push_back(i % 2 == 0 ? last + Point2(50, 0) : last + Point2(0, 50));
    }
    // AddPath takes an initializer list, which cannot be filled from computed points, so the path
    // is put together by hand and registered with sim.paths below.
    f.paths.push_back(std::make_unique<PathShape>());
    PathShape* path = f.paths.back().get();
    for (const Point2& p : points)
        path->AddVertex(PathVertex::Line(p));
    for (int i = 0; i + 1 < int(points.size()); ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    f.sim.paths.push_back({path, f.AddLayer(CutType::Line, 100)});

    const double a = 3000.0;
    // s is the sine of half the right angle. With a corner tolerance of 0.01 mm the squared corner
    // speed is 3000 * 0.01 * 0.7071 / 0.2929 = 72.4, or about 8.5 mm/s.
    const double s = std::sqrt(0.5);
    const double corner = std::sqrt(a * 0.01 * s / (1.0 - s));
    double expected = 0.0;
    // The first move starts from rest and the last one ends at rest; all others enter and leave at
    // the corner speed.
    for (int i = 0; i < 200; ++i)
        expected += Trapezoid(50.0, 100.0, a, i == 0 ? 0.0 : corner, i == 199 ? 0.0 : corner);
    EXPECT_NEAR(f.Run(Point2()), expected, 1e-6 * expected);
    EXPECT_EQ(f.sim.segmentCount, 200);
}

TEST(JobTimeSimulatorTest, PlaybackBlocksAddUpToTheTotal)
{
    SimFixture f;
    CutSetting* layer = f.AddLayer(CutType::Line, 50);
    f.AddPath({{5, 5}, {30, 5}, {30, 20}, {5, 5}}, layer);
    f.AddPath({{50, 50}, {60, 52}, {61, 70}}, layer);
    const double total = f.Run(Point2());
    const std::vector<SimBlock> blocks = f.Playback();
    // Each planned segment comes back exactly once, so a block dropped or repeated by the ring
    // shows up in the count as well as in the clock.
    EXPECT_EQ(qint64(blocks.size()), f.sim.segmentCount);
    EXPECT_NEAR(f.sim.PlaybackClock(), total, 1e-9);

    // Halfway through a block the covered fraction lies strictly inside it,
    // and the resume point names the block in play.
    f.sim.Reset(false);
    f.sim.targetTime = total / 2.0;
    // StepTo returns true for each block it finishes and false once the target time falls inside
    // the current one, which then stays in play for the queries below.
    while (f.sim.StepTo()) {
    }
    Point2 start, end;
    float power = 0.0f, fraction = 0.0f;
    f.sim.GetCurrentMove(start, end, power, fraction);
    EXPECT_GT(fraction, 0.0f);
    EXPECT_LE(fraction, 1.0f);
    int path = -1, pass = -1, prim = -1;
    ASSERT_TRUE(f.sim.GetResumePoint(path, pass, prim));
    EXPECT_GE(path, 0);
    // Passes are counted from 0.
    EXPECT_EQ(pass, 0);

    // Past the end nothing is in play.
    f.sim.targetTime = total + 1.0;
    while (f.sim.StepTo()) {
    }
    EXPECT_FALSE(f.sim.GetResumePoint(path, pass, prim));
    // At the end the move shrinks to the last point reached, with the laser off and nothing
    // covered.
    f.sim.GetCurrentMove(start, end, power, fraction);
    EXPECT_EQ(start, Point2(61, 70));
    EXPECT_EQ(power, -1.0f);
    EXPECT_EQ(fraction, 0.0f);
}

TEST(JobTimeSimulatorTest, BrokenKinematicsStillGiveFiniteTotals)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough here because the lambdas capture nothing.
        void (*change)(SimulatorSettings&, SubLayer&);
    };
    const Case cases[] = {
        {"layer speed 0", [](SimulatorSettings&, SubLayer& s) { s.speed = 0; }},
        {"speed factor 0", [](SimulatorSettings& k, SubLayer&) { k.SpeedFactor = 0; }},
        {"global factor 0", [](SimulatorSettings& k, SubLayer&) { k.GlobalFactor = 0; }},
        {"acceleration 0", [](SimulatorSettings& k, SubLayer&) { k.MaxAccelX = k.MaxAccelY = 0; }},
        {"maximum speed 0", [](SimulatorSettings& k, SubLayer&) { k.MaxSpeedX = 0; }},
        {"rapid speed 0", [](SimulatorSettings& k, SubLayer&) { k.RapidSpeed = 0; }},
        {"not a number", [](SimulatorSettings& k, SubLayer& s) {
             // NaN gets past checks such as x <= 0, because each comparison with it is false, so
             // it needs its own case next to the zeros.
             k.MaxAccelY = std::nanf("");
             k.CornerTolerance = std::nanf("");
             s.speed = std::nanf("");
         }},
        {"infinite", [](SimulatorSettings& k, SubLayer& s) {
             k.MaxSpeedX = k.MaxSpeedY = std::numeric_limits<float>::infinity();
             s.speed = std::numeric_limits<float>::infinity();
         }},
    };
    for (const Case& c : cases) {
        SimFixture f;
        CutSetting* layer = f.AddLayer(CutType::Line, 100);
        f.AddPath({{10, 0}, {20, 0}, {20, 10}, {10, 0}}, layer);
        // The change has to come before Run, which simulates straight away.
        c.change(f.sim.settings, layer->GetSubLayer());
        plantest::LogCapture log;
        const double t = f.Run(Point2());
        EXPECT_TRUE(std::isfinite(t)) << c.name;
        EXPECT_GT(t, 0.0) << c.name;
        EXPECT_TRUE(std::isfinite(f.sim.averageSpeed)) << c.name;
        EXPECT_GE(f.sim.PlaybackClock(), 0.0) << c.name;
        // One note in the log, however many moves were floored.
        if (std::string(c.name) != "infinite") {
            EXPECT_EQ(log.lines.filter(QStringLiteral("Simulation: a speed or acceleration")).size(), 1) << c.name;
        }
    }
}

TEST(JobTimeSimulatorTest, PathsWithoutPassesAreSkipped)
{
    // A pass count below 1 sends nothing for the path; the simulation does
    // not wait for a pass count it can never reach.
    SimFixture only;
    only.AddPath({{100, 0}, {200, 0}}, only.AddLayer(CutType::Line, 100, 1));
    // The reference is a 100 mm rapid from the origin followed by the 100 mm cut.
    const double expected = only.Run(Point2(0, 0));
    for (int passes : {0, -3}) {
        SimFixture f;
        f.AddPath({{0, 0}, {100, 0}}, f.AddLayer(CutType::Line, 100, passes));
        f.AddPath({{100, 0}, {200, 0}}, f.AddLayer(CutType::Line, 100, 1));
        // The skipped path runs from 0 to 100. Had it moved the position to its end, the rapid to
        // the second path would vanish and the time would fall short of the reference.
        EXPECT_DOUBLE_EQ(f.Run(Point2(0, 0)), expected) << passes;
        EXPECT_DOUBLE_EQ(f.sim.cutDistance, 100.0) << passes;
    }
}

TEST(JobTimeSimulatorTest, ManySmallBlocksSumWithoutDrift)
{
    // 200,000 collinear moves of 0.1 mm at 100 mm/s: 1 ms each at cruise.
    // A single-precision total would drift by seconds.
    SimFixture f;
    f.paths.push_back(std::make_unique<PathShape>());
    PathShape* path = f.paths.back().get();
    const int n = 200000;
    for (int i = 0; i <= n; ++i)
        path->AddVertex(PathVertex::Line(Point2(0.1f * float(i), 0)));
    for (int i = 0; i < n; ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    f.sim.paths.push_back({path, f.AddLayer(CutType::Line, 100)});
    // The total is length / v plus v / a, about 200 s + 0.033 s. The length is read back from the
    // last vertex because floats near 20000 lie about 0.002 apart, so single steps are not exactly
    // 0.1 mm while their sum still ends at that x.
    const double expected = double(path->verts[n].x) / 100.0 + 100.0 / 3000.0;
    EXPECT_NEAR(f.Run(Point2()), expected, 1e-3);
}

TEST(JobTimeSimulatorTest, TextProtocolAlternatesOpenPathsOnPasses)
{
    DeviceProfile device;
    device.ConsoleDevice = true;
    auto ends = [&](bool closed) {
        SimFixture f;
        f.AddPath({{0, 0}, {10, 0}, {10, 10}}, f.AddLayer(CutType::Line, 100, 3), closed);
        // Run would load no profile, so the three steps are written out here with the text device.
        f.sim.LoadSettings(&device);
        f.sim.startPosition = Point2(0, 0);
        f.sim.Simulate();
        std::vector<Point2> out;
        for (const SimBlock& b : f.Playback())
            out.push_back(b.end);
        return out;
    };
    const std::vector<Point2> open = ends(false);
    // Three passes over two segments give six blocks: out, back and out again. Every second pass
    // runs in reverse, so no travel back to the start appears between passes.
    const std::vector<Point2> forwardBackForward{{10, 0}, {10, 10}, {10, 0}, {0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(open, forwardBackForward);
    const std::vector<Point2> loop = ends(true);
    ASSERT_EQ(loop.size(), 9u);
    // A closed path already ends where it starts, so each pass runs the same way round: its first
    // block ends at (10, 0) and its third at (0, 0).
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loop[i * 3], Point2(10, 0));
        EXPECT_EQ(loop[i * 3 + 2], Point2(0, 0));
    }
}

TEST(JobTimeSimulatorTest, GapsBetweenPrimsTravelAtTheRapidSpeedOnLineLayers)
{
    SimFixture f;
    auto path = plantest::Polyline({{0, 0}, {10, 0}}, false);
    // These vertices are not joined to the first line, which leaves a gap from x = 10 to x = 20.
    const int a = path->AddVertex(PathVertex::Line(Point2(20, 0)));
    const int b = path->AddVertex(PathVertex::Line(Point2(30, 0)));
    path->AddPrim(PathPrim::LineType, a, b);
    f.paths.push_back(std::move(path));
    f.sim.paths.push_back({f.paths.back().get(), f.AddLayer(CutType::Line, 10)});
    f.Run(Point2());
    const std::vector<SimBlock> blocks = f.Playback();
    // The simulation starts on the path's first point, so there is no approach move: the blocks
    // are the first cut, the gap and the second cut.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_GE(blocks[0].power, 0.0f);
    EXPECT_EQ(blocks[1].power, -1.0f);
    // The gap is planned at the 400 mm/s rapid speed even though the layer cuts at 10.
    EXPECT_FLOAT_EQ(blocks[1].nominalSpeed, 400.0f);
    EXPECT_GE(blocks[2].power, 0.0f);
}

// A GRBL-family machine with unequal axis rates ($110=9000, $111=4800):
// each rapid cruises at the slower axis's rate over its share of the move,
// as the firmware plans a G0, never at one mean speed.
TEST(JobTimeSimulatorTest, GrblRapidsAreLimitedPerAxis)
{
    // An axis carries its share of the speed, so the limit is its rate divided by that share, and
    // the smaller result counts. For (100, 20) the X share is 0.981, giving 150 / 0.981 = 153
    // mm/s, with Y at just 30.6. For (-30, 90) Y decides: 80 / 0.949 = 84.3 mm/s.
    struct Case {
        Point2 to;
        double speed; // mm/s
    } cases[] = {
        {{100, 0}, 150.0},
        {{0, 100}, 80.0},
        {{100, 100}, 80.0 * std::sqrt(2.0)},
        {{100, 20}, 150.0 / (100.0 / std::hypot(100.0, 20.0))},
        {{-30, 90}, 80.0 / (90.0 / std::hypot(30.0, 90.0))},
    };
    for (const Case& c : cases) {
        SimFixture f;
        // Rates in mm/min are divided by 60 to give mm/s: 150 for X and 80 for Y.
        f.sim.settings.MaxSpeedX = 9000.0f / 60.0f;
        f.sim.settings.MaxSpeedY = 4800.0f / 60.0f;
        f.sim.settings.SetPerAxisRapids();
        // The path itself is a 1 mm cut beginning at the target, so block 0 is the rapid under
        // test and block 1 the cut.
        f.AddPath({c.to, Point2(c.to.x + 1, c.to.y)}, f.AddLayer(CutType::Line, 10));
        f.Run(Point2());
        const std::vector<SimBlock> blocks = f.Playback();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].power, -1.0f);
        // nominalSpeed is the planned cruising limit, so it holds even where the move is too short
        // to reach it.
        EXPECT_NEAR(blocks[0].nominalSpeed, c.speed, 1e-3 * c.speed) << c.to.x << " " << c.to.y;
    }
}

TEST(JobTimeSimulatorTest, DeviceSettingsSwapAndScanOverscan)
{
    // Swapped axes on a text protocol: a Y move takes the X limits.
    DeviceProfile text;
    text.ConsoleDevice = true;
    text.SetBool(QStringLiteral("SwapXYOutput"), true);
    {
        SimFixture f;
        f.AddPath({{0, 0}, {0, 100}}, f.AddLayer(CutType::Line, 1000));
        f.sim.LoadSettings(&text);
        f.sim.startPosition = Point2();
        f.sim.Simulate();
        // The layer asks for 1000, so the axis limit decides: 500 from X rather than the 400 that
        // Y has without the swap.
        EXPECT_FLOAT_EQ(f.Playback().at(0).nominalSpeed, 500.0f);
        // Loading again swaps from the profile's values, not back.
        f.sim.LoadSettings(&text);
        f.sim.Simulate();
        EXPECT_FLOAT_EQ(f.Playback().at(0).nominalSpeed, 500.0f);
    }
    // A fill at 0 degrees on a DSP controller: each line is run out by
    // v^2 / (2 a) on both ends.
    DeviceProfile dsp;
    {
        SimFixture f;
        CutSetting* fill = f.AddLayer(CutType::Fill, 100);
        PathShape* scan = f.AddPath({{0, 0}, {10, 0}}, fill);
        scan->scanAngle = 0.0f;
        f.sim.LoadSettings(&dsp);
        f.sim.startPosition = Point2(-10, 0);
        f.sim.Simulate();
        // The run-out is 10000 / 6000 = 1.667 mm. The rapid from -10 ends that much before the
        // line, at 8.333 mm, and the scan covers 13.333 mm, in all 21.667 mm.
        const float overscan = 100.0f * 100.0f / (2.0f * 3000.0f);
        EXPECT_NEAR(f.sim.totalDistance, 10.0 - overscan + 10.0 + 2.0 * overscan, 1e-4);
        // The run-outs count as distance travelled but not as distance cut.
        EXPECT_NEAR(f.sim.cutDistance, 10.0, 1e-4);
        // At 45 degrees the same path is ordinary moves.
        scan->scanAngle = 45.0f;
        // A second Simulate starts its totals afresh instead of adding to the first: 10 mm of
        // rapid plus the 10 mm cut.
        f.sim.Simulate();
        EXPECT_NEAR(f.sim.totalDistance, 20.0, 1e-4);
    }
}

TEST(JobTimeSimulatorTest, ReportTimeFormat)
{
    // Minutes are not padded, while seconds have two digits and two decimals. NaN is printed as
    // zero time.
    EXPECT_EQ(JobTimeSimulator::FormatReportTime(125.5), QStringLiteral("2:05.50"));
    EXPECT_EQ(JobTimeSimulator::FormatReportTime(0.0), QStringLiteral("0:00.00"));
    EXPECT_EQ(JobTimeSimulator::FormatReportTime(std::nan("")), QStringLiteral("0:00.00"));

    SimFixture f;
    f.AddPath({{0, 0}, {100, 0}}, f.AddLayer(CutType::Line, 100));
    plantest::LogCapture log;
    f.Run(Point2());
    EXPECT_TRUE(log.Has(QStringLiteral("total time:0:01.03 distance: 100 avg speed:"))) << log.lines.join('\n').toStdString();
}

namespace {

// Plays either kind of controller, as the constructor argument says, and keeps the estimate it is
// handed. A received value of -1 means none arrived, since a real estimate is not negative.
class EstimateProtocol : public Protocol_Dummy
{
public:
    explicit EstimateProtocol(bool text)
        : text(text)
    {
    }
    bool IsTextProtocol() override { return text; }
    void SetJobTimeEstimate(float seconds) override { received = seconds; }
    bool text;
    float received = -1.0f;
};

} // namespace

TEST(JobTimeEstimate, TextProtocolsReceiveTheTotal)
{
    // 1254.97 mm at 10 mm/s with its two ramps: 125.5003 s.
    CutBuilder plan;
    plan.settings.push_back(Layer({CutType::Line}));
    CutSetting* layer = plan.settings.back().get();
    layer->GetSubLayer().speed = 10;
    auto path = Polyline({Point2(0, 0), Point2(1254.97f, 0)}, false);
    // The layer has to be set before the path is moved into the plan below, as the local pointer
    // is empty afterwards.
    path->layer = layer;
    plan.shapes.append(plan.AdoptEntry(std::move(path)));

    EstimateProtocol grbl(true);
    plantest::LogCapture log;
    const double seconds = EstimateJobTime(plan, nullptr, grbl, Point2(0, 0));
    EXPECT_NEAR(seconds, 125.5, 1e-3);
    EXPECT_NEAR(grbl.received, 125.5f, 1e-3f);
    // The space at the end of the search text pins the last digit, so a longer figure would not
    // match.
    EXPECT_TRUE(log.Has(QStringLiteral("total time:2:05.50 "))) << log.lines.join('\n').toStdString();

    EstimateProtocol dsp(false);
    // The same plan on a controller without a text protocol returns -1, and the protocol object is
    // not called, so its initial value stays.
    EXPECT_EQ(EstimateJobTime(plan, nullptr, dsp, Point2(0, 0)), -1.0);
    EXPECT_EQ(dsp.received, -1.0f);
}

TEST(JobTimeSimulatorTest, GalvoWobbleCirclesStartOffAtJumps)
{
    // Galvo: circles of 1 mm every 0.5 mm along two separate 2 mm lines.
    // Each circle has 13 points (12 around, closing on the first); the laser
    // is off only on the way to the path's start and across the gap.
    DeviceProfile galvo;
    galvo.GalvoDevice = true;
    SimFixture f;
    CutSetting* layer = f.AddLayer(CutType::Line, 100);
    SubLayer& s = layer->GetSubLayer();
    s.wobbleEnable = true;
    s.wobbleSize = 1.0f;
    s.wobbleStep = 0.5f;
    auto path = Polyline({{0, 0}, {2, 0}}, false);
    const int a = path->AddVertex(PathVertex::Line(Point2(5, 0)));
    const int b = path->AddVertex(PathVertex::Line(Point2(7, 0)));
    path->AddPrim(PathPrim::LineType, a, b);
    f.paths.push_back(std::move(path));
    f.sim.paths.push_back({f.paths.back().get(), layer});
    f.sim.LoadSettings(&galvo);
    f.sim.startPosition = Point2(0, 0);
    f.sim.Simulate();
    const std::vector<SimBlock> blocks = f.Playback();
    // Each 2 mm line holds 2 / 0.5 = 4 circles, so two lines give 8 circles of 13 moves, 104
    // blocks in all.
    EXPECT_EQ(blocks.size(), 8u * 13u);
    int off = 0;
    for (const SimBlock& block : blocks) {
        // Moves from one circle to the next along the same line keep the laser on, so they are not
        // counted here.
        if (block.power < 0.0f)
            ++off;
        else
            EXPECT_FLOAT_EQ(block.power, 0.2f);
    }
    // One dark move leads to the first circle and one crosses the gap between x = 2 and x = 5.
    EXPECT_EQ(off, 2);
}

namespace {

// Plans of every kind the simulator walks, made from a fixed pseudo-random
// sequence: raster-like scan lines of short runs at varying power (ordinary
// moves on a text protocol, scan lines with overscan on a DSP), polylines at
// every angle with several passes, and wobble circles on a galvo.
struct ComparisonPlan {
    std::vector<std::unique_ptr<PathShape>> paths;
    std::vector<std::unique_ptr<CutSetting>> layers;
    quint32 seed = 12345;

    float Random() // in [0, 1)
    {
        // The shapes depend on the order and number of draws. One more call, or two calls swapped,
        // changes all that follows and with it the reference figures that rest on these plans.
        seed = seed * 1664525u + 1013904223u;
        // Dropping 8 bits leaves 24, which a float holds exactly, so the result stays below 1. All
        // 32 bits could round up to exactly 1.
        return float(seed >> 8) / float(1u << 24);
    }
    CutSetting* AddLayer(int type, float speed, int passes)
    {
        layers.push_back(Layer({type}));
        layers.back()->GetSubLayer().speed = speed;
        layers.back()->GetSubLayer().numPasses = passes;
        return layers.back().get();
    }
    // Scan lines 0.1 mm apart, alternating direction, each a row of runs of
    // 0.1 to 2 mm with gaps between some of them.
    PathShape* Raster(int lines, float width)
    {
        paths.push_back(std::make_unique<PathShape>());
        PathShape* p = paths.back().get();
        p->scanAngle = 0.0f;
        for (int l = 0; l < lines; ++l) {
            const float y = 0.1f * float(l);
            const bool back = l & 1;
            float x = 0.0f;
            int prev = -1;
            while (x < width) {
                const float run = 0.1f + 1.9f * Random();
                const float to = std::min(width, x + run);
                // Odd lines are mirrored: u still grows from 0 to width, but the point moves from
                // the right edge to the left.
                auto at = [&](float u) { return Point2(back ? width - u : u, y); };
                // After a gap or at a line's start a new vertex is needed. Otherwise three in ten
                // runs get their own start vertex at the same place, so touching runs occur with
                // shared and with separate vertices. The second draw is skipped when prev is
                // negative.
                if (prev < 0 || Random() < 0.3f)
                    prev = p->AddVertex(PathVertex::Line(at(x)));
                PathVertex end = PathVertex::Line(at(to));
                // The value sits on the run's end vertex, which is also the start of the next run
                // when the two share it.
                end.c0x = Random();
                const int v = p->AddVertex(end);
                p->AddPrim(PathPrim::LineType, prev, v);
                prev = v;
                x = to + (Random() < 0.3f ? 0.5f * Random() : 0.0f);
                // After a gap the next run must not start from the old end, or the gap would be
                // bridged by a burn.
                if (x != to)
                    prev = -1;
            }
        }
        return p;
    }
    PathShape* Polylines(int count, int points)
    {
        paths.push_back(std::make_unique<PathShape>());
        PathShape* p = paths.back().get();
        // Each polyline starts from a fresh vertex at a random place and is not joined to the one
        // before, so travel moves appear between them.
        for (int c = 0; c < count; ++c) {
            Point2 at(100.0f * Random(), 100.0f * Random());
            int prev = p->AddVertex(PathVertex::Line(at));
            for (int i = 0; i < points; ++i) {
                const double angle = 2.0 * M_PI * Random();
                // About half the steps are 0.05 to 1.05 mm long, the others 5 to 25 mm, so moves
                // that reach their speed alternate with moves that cannot.
                const float step = Random() < 0.5f ? 0.05f + Random() : 5.0f + 20.0f * Random();
                at = Point2(at.x + step * float(std::cos(angle)), at.y + step * float(std::sin(angle)));
                const int v = p->AddVertex(PathVertex::Line(at));
                p->AddPrim(PathPrim::LineType, prev, v);
                prev = v;
            }
        }
        return p;
    }
};

struct Figures {
    double total, cut, rapid, distance;
    qint64 blocks;
};

Figures Simulate(std::vector<SimPathEntry> entries, const DeviceProfile& device)
{
    JobTimeSimulator sim;
    // Only the list is moved in. The paths and layers behind its pointers still belong to the
    // plan, which has to live until Simulate returns.
    sim.paths = std::move(entries);
    sim.LoadSettings(&device);
    // Starting away from the shapes gives every plan an approach move.
    sim.startPosition = Point2(-5, -5);
    sim.Simulate();
    return {sim.totalTime, sim.cutTime, sim.rapidTime, sim.totalDistance, sim.segmentCount};
}

} // namespace

TEST(JobTimeSimulatorTest, EstimatesMatchTheReferenceFigures)
{
    // Figures of the plain planner these plans were first measured with;
    // a faster planner must give the same estimate.
    DeviceProfile grbl;
    grbl.ConsoleDevice = true;
    DeviceProfile dsp;
    DeviceProfile galvo;
    galvo.GalvoDevice = true;

    ComparisonPlan plan;
    CutSetting* image = plan.AddLayer(CutType::Image, 120, 1);
    CutSetting* fill = plan.AddLayer(CutType::Fill, 300, 2);
    CutSetting* line = plan.AddLayer(CutType::Line, 40, 3);
    CutSetting* wobble = plan.AddLayer(CutType::Line, 60, 1);
    wobble->GetSubLayer().wobbleEnable = true;
    wobble->GetSubLayer().wobbleSize = 0.4f;
    wobble->GetSubLayer().wobbleStep = 0.2f;
    // These four calls draw from one random sequence, so their order and arguments are part of the
    // expected figures. AddLayer draws nothing.
    PathShape* raster = plan.Raster(200, 30.0f);
    PathShape* slow = plan.Raster(20, 50.0f);
    PathShape* lines = plan.Polylines(40, 60);
    PathShape* short_ = plan.Polylines(10, 10);

    struct Case {
        const char* name;
        std::vector<SimPathEntry> entries;
        const DeviceProfile* device;
        Figures expected;
    };
    // The block counts can be checked by hand. The DSP raster has 10079 - 9599 = 480 blocks more
    // than the text one: two run-outs on each of 200 + 2 * 20 = 240 lines. The alternating
    // polylines have 3 * (2400 + 100) = 7500 cuts, 3 * (39 + 9) = 144 gaps and 2 approaches,
    // together 7646.
    const Case cases[] = {
        {"raster on a text protocol", {{raster, image}, {slow, fill}}, &grbl,
         {69.301870896723443, 63.014485979768843, 6.2873849169546725, 8051.860923461616, 9599}},
        {"raster scan lines on a DSP", {{raster, image}, {slow, fill}}, &dsp,
         {81.303497712151611, 52.874066930462881, 28.429430781688396, 10214.079333990812, 10079}},
        {"polylines, passes alternating", {{lines, line}, {short_, line}}, &grbl,
         {1578.2065698813462, 1530.3128397589023, 47.89373012244635, 72217.99230293557, 7646}},
        {"polylines on a DSP", {{lines, line}, {raster, image}}, &dsp,
         {1562.1552293166362, 1501.0602903185127, 61.094938998133074, 74579.958787992597, 14967}},
        {"wobble on a galvo", {{short_, wobble}, {lines, line}}, &galvo,
         {1807.25149763135, 1763.7064777879928, 43.545019843359199, 75211.666286367923, 51771}},
    };
    for (const Case& c : cases) {
        const Figures got = Simulate(c.entries, *c.device);
        // The tolerance is relative to the expected figure, about a microsecond for 1000 s. The
        // block count has to match exactly.
        auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); };
        EXPECT_TRUE(near(got.total, c.expected.total)) << c.name << " " << got.total;
        EXPECT_TRUE(near(got.cut, c.expected.cut)) << c.name << " " << got.cut;
        EXPECT_TRUE(near(got.rapid, c.expected.rapid)) << c.name << " " << got.rapid;
        EXPECT_TRUE(near(got.distance, c.expected.distance)) << c.name << " " << got.distance;
        EXPECT_EQ(got.blocks, c.expected.blocks) << c.name;
    }
}

namespace {

// The look-ahead planner in its plain form: at every new block a backward
// pass over every block from the newest to the last planned one, then a
// forward pass back up, on a ring of the simulator's size (`size` slots),
// and a block leaves when the ring is full. Fed the blocks the simulator planned (their
// limits come from the moves, not from the passes), it gives the entry
// speeds and the total that any faster planner must reproduce exactly.
struct PlainPlanner {
    std::vector<float> entries; // squared, in the order the blocks leave
    double total = 0.0;

    void Run(const std::vector<SimBlock>& blocks, int size)
    {
        std::vector<SimBlock> ring(static_cast<size_t>(size));
        // tail is the oldest block and head the next free slot, so equal indices mean an empty
        // ring and one slot always stays unused. planned marks the newest block whose entry speed
        // can no longer change; the passes need not go further back.
        int tail = 0, head = 0, planned = 0;
        auto next = [size](int i) { return (i + 1) % size; };
        auto prev = [size](int i) { return (i + size - 1) % size; };
        auto full = [&] { return next(head) == tail; };
        size_t fed = 0;
        auto add = [&] {
            SimBlock b = blocks[fed++];
            // A block that enters an empty ring has nothing before it and starts from rest. In a
            // ring of two slots that holds for each block. Otherwise the entry speed copied from
            // the simulator is replaced below before it is used.
            if (tail == head)
                b.entrySpeedSq = 0.0f;
            ring[size_t(head)] = b;
            head = next(head);
            int i = prev(head);
            if (i == planned)
                return;
            // Nothing is known yet of what follows, so the newest block must be able to stop at
            // its own end: its squared entry speed may not exceed 2 * a * length. For 1 mm at 3000
            // that is 6000, or 77 mm/s.
            ring[size_t(i)].entrySpeedSq = std::min(ring[size_t(i)].maxEntrySpeedSq, ring[size_t(i)].twoAccelLength);
            // Going back, each block may enter only as fast as it can still slow to the entry
            // speed of the next one. The planned block itself is left alone.
            for (i = prev(i); i != planned; i = prev(i)) {
                SimBlock& c = ring[size_t(i)];
                c.entrySpeedSq = std::min(c.maxEntrySpeedSq, ring[size_t(next(i))].entrySpeedSq + c.twoAccelLength);
            }
            for (i = planned; next(i) != head; i = next(i)) {
                const SimBlock& c = ring[size_t(i)];
                SimBlock& n = ring[size_t(next(i))];
                // Here the block cannot gain enough speed: from rest with 2 * a * length = 6000, a
                // next entry of 10000 is cut to 6000. That limit comes from behind, so later
                // blocks cannot raise it and planned moves up.
                if (c.entrySpeedSq < n.entrySpeedSq && c.entrySpeedSq + c.twoAccelLength < n.entrySpeedSq) {
                    n.entrySpeedSq = c.entrySpeedSq + c.twoAccelLength;
                    planned = next(i);
                }
                // An entry already at its maximum cannot rise either, so the passes may stop there
                // from now on.
                if (n.entrySpeedSq == n.maxEntrySpeedSq)
                    planned = next(i);
            }
        };
        // The ring is filled before the first block leaves, so that block is already planned with
        // the full look-ahead.
        while (!full() && fed < blocks.size())
            add();
        for (;;) {
            // From here one block comes in for each that leaves, until the input runs out and the
            // ring drains.
            if (!full() && fed < blocks.size())
                add();
            if (tail == head)
                break;
            // A block leaves at the entry speed of its successor; the last one of the plan ends at
            // rest.
            const float exitSq = next(tail) == head ? 0.0f : ring[size_t(next(tail))].entrySpeedSq;
            entries.push_back(ring[size_t(tail)].entrySpeedSq);
            total += JobTimeSimulator::BlockTime(ring[size_t(tail)], exitSq);
            // When the leaving block is the planned one, the mark moves on with the tail. Left
            // behind, it would point to a slot outside the ring's contents and the backward pass
            // would not stop where it should.
            if (planned == tail)
                planned = next(tail);
            tail = next(tail);
        }
    }
};

// Straight 0.01 mm steps along a slow arc, at a speed whose ramps are
// longer than the ring.
PathShape* TinySteps(ComparisonPlan& plan, int steps)
{
    plan.paths.push_back(std::make_unique<PathShape>());
    PathShape* p = plan.paths.back().get();
    int prev = p->AddVertex(PathVertex::Line(Point2(0, 0)));
    Point2 at;
    for (int i = 0; i < steps; ++i) {
        // The direction turns by just 0.0005 rad per step, so the corners hardly slow the path.
        // Braking from 40 mm/s at 3000 takes 1600 / 6000 = 0.27 mm, or 27 steps, more than a
        // planner of 15 blocks can see.
        const double angle = 0.0005 * i;
        at = Point2(at.x + 0.01f * float(std::cos(angle)), at.y + 0.01f * float(std::sin(angle)));
        const int v = p->AddVertex(PathVertex::Line(at));
        p->AddPrim(PathPrim::LineType, prev, v);
        prev = v;
    }
    return p;
}

// Out and back along X, `count` times, each leg `leg` mm long.
PathShape* Reversals(ComparisonPlan& plan, int count, float leg)
{
    plan.paths.push_back(std::make_unique<PathShape>());
    PathShape* p = plan.paths.back().get();
    int prev = p->AddVertex(PathVertex::Line(Point2(0, 50)));
    for (int i = 0; i < count; ++i) {
        // Even steps go out to leg and odd ones back to 0, so each junction is a full reversal. A
        // 0.3 mm leg at 3000 peaks near sqrt(900) = 30 mm/s and a 20 mm leg near 245, both far
        // below a layer speed of 2000.
        const int v = p->AddVertex(PathVertex::Line(Point2(i % 2 ? 0.0f : leg, 50)));
        p->AddPrim(PathPrim::LineType, prev, v);
        prev = v;
    }
    return p;
}

} // namespace

TEST(JobTimeSimulatorTest, PlannerMatchesThePlainFullPasses)
{
    DeviceProfile grbl;
    grbl.ConsoleDevice = true;
    DeviceProfile dsp;
    DeviceProfile galvo;
    galvo.GalvoDevice = true;

    ComparisonPlan plan;
    CutSetting* image = plan.AddLayer(CutType::Image, 120, 1);
    CutSetting* fastImage = plan.AddLayer(CutType::Image, 400, 1);
    CutSetting* fill = plan.AddLayer(CutType::Fill, 300, 2);
    CutSetting* slowLine = plan.AddLayer(CutType::Line, 5, 1);
    CutSetting* line = plan.AddLayer(CutType::Line, 40, 3);
    CutSetting* fastLine = plan.AddLayer(CutType::Line, 2000, 1);
    CutSetting* wobble = plan.AddLayer(CutType::Line, 60, 1);
    wobble->GetSubLayer().wobbleEnable = true;
    wobble->GetSubLayer().wobbleSize = 0.4f;
    wobble->GetSubLayer().wobbleStep = 0.2f;
    PathShape* raster = plan.Raster(60, 30.0f);
    PathShape* polylines = plan.Polylines(20, 40);
    PathShape* tiny = TinySteps(plan, 6000);
    PathShape* shortBackAndForth = Reversals(plan, 300, 0.3f);
    PathShape* longBackAndForth = Reversals(plan, 40, 20.0f);

    struct Case {
        const char* name;
        std::vector<SimPathEntry> entries;
        const DeviceProfile* device;
    };
    // Several cases use one path on more than one layer, so the same geometry is planned at
    // different speeds and the limits change abruptly where one entry ends and the next begins.
    const Case cases[] = {
        {"raster lines as moves", {{raster, image}, {raster, fastImage}}, &grbl},
        {"raster scan lines with overscan", {{raster, fill}, {raster, fastImage}}, &dsp},
        {"tiny segments, slow and fast", {{tiny, slowLine}, {tiny, fastLine}, {tiny, line}}, &grbl},
        {"direction reversals", {{shortBackAndForth, fastLine}, {longBackAndForth, fastLine}, {shortBackAndForth, slowLine}}, &grbl},
        {"speed changes between paths", {{polylines, line}, {tiny, fastLine}, {raster, image}, {polylines, fastLine},
                                        {shortBackAndForth, slowLine}}, &grbl},
        {"wobble circles", {{polylines, wobble}, {tiny, wobble}}, &galvo},
    };
    // The ring of a controller that reports no planner depth, GRBL's 15
    // blocks, and a planner of a single block.
    for (const int depth : {0, 15, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(depth);
            JobTimeSimulator sim;
            sim.paths = c.entries;
            sim.LoadSettings(c.device);
            // Set after LoadSettings, so that loading the profile cannot replace the depth under
            // test.
            sim.settings.PlannerBlocks = depth;
            sim.startPosition = Point2(-5, -5);
            const double total = sim.Simulate();
            std::vector<SimBlock> blocks;
            // The totals come from Simulate, so the single blocks are fetched by a playback of the
            // same plan.
            sim.Reset(false);
            sim.targetTime = std::numeric_limits<double>::max();
            while (sim.StepTo())
                blocks.push_back(sim.LastFinishedBlock());
            ASSERT_EQ(qint64(blocks.size()), sim.segmentCount) << c.name;
            // With more blocks than slots the ring is sure to wrap, which is where a wrong index
            // would show.
            ASSERT_GT(blocks.size(), size_t(sim.RingSlots())) << c.name;

            PlainPlanner plain;
            // Both planners must look equally far ahead, as a larger ring would allow higher entry
            // speeds; hence the slot count is derived from the same depth.
            plain.Run(blocks, JobTimeSimulator::RingSlotsFor(depth));
            ASSERT_EQ(plain.entries.size(), blocks.size()) << c.name;
            size_t differing = 0;
            // Entry speeds are compared exactly, without a tolerance. Each mismatch is counted,
            // but only the first three are printed, so a broken planner does not flood the output
            // with thousands of lines.
            for (size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i].entrySpeedSq != plain.entries[i] && differing++ < 3)
                    ADD_FAILURE() << c.name << ": block " << i << " enters at " << blocks[i].entrySpeedSq << " instead of "
                                  << plain.entries[i];
            EXPECT_EQ(differing, 0u) << c.name;
            // The sums may be added up in a different order, so the totals are allowed a relative
            // rounding error of 1e-12.
            EXPECT_NEAR(total, plain.total, 1e-12 * plain.total) << c.name;
            EXPECT_NEAR(sim.PlaybackClock(), plain.total, 1e-12 * plain.total) << c.name;
        }
    }
}
