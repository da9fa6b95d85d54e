#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The estimate on the look-ahead of the controller's own planner, checked
// against GRBL's planner written out here from its published rules.

namespace {

// GRBL's kinematics for the comparison: $110/$111 = 6000 mm/min,
// $120/$121 = 1000 mm/s², $11 = 0.01 mm, no minimum junction speed.
constexpr double kRate = 100.0;
constexpr double kAccel = 1000.0;
constexpr double kDeviation = 0.01;

// One line of the job as the controller gets it: where to, and the feed
// (G0 at the maximum rate).
struct GrblMove
{
    double x, y;
    double feed; // mm/s
};

// GRBL's planner: a ring of `blocks` + 1 slots (one stays free), each new
// block limited at its junction by the junction deviation, then a backward
// pass from the newest block (which must be able to stop) down to the last
// planned one and a forward pass back up; a block leaves when the ring is
// full and runs a trapezoid from its entry to the next block's entry.
class GrblReferencePlanner
{
public:
    explicit GrblReferencePlanner(int blocks)
        : ringSize(blocks + 1)
        , ring(size_t(blocks + 1))
    {
    }

    double Run(double startX, double startY, const std::vector<GrblMove>& moves)
    {
        x = startX;
        y = startY;
        double seconds = 0.0;
        size_t fed = 0;
        auto feedOne = [&] {
            while (fed < moves.size() && !Plan(moves[fed++])) {
            }
        };
        while (!Full() && fed < moves.size())
            feedOne();
        while (tail != head) {
            if (!Full())
                feedOne();
            const Block& b = ring[size_t(tail)];
            const double exitSq = Next(tail) == head ? 0.0 : ring[size_t(Next(tail))].entrySq;
            seconds += Seconds(b, exitSq);
            if (planned == tail)
                planned = Next(tail);
            tail = Next(tail);
        }
        return seconds;
    }

private:
    struct Block
    {
        double entrySq = 0, maxEntrySq = 0, nominalSq = 0, accel = 0, mm = 0;
    };

    int Next(int i) const { return (i + 1) % ringSize; }
    int Prev(int i) const { return (i + ringSize - 1) % ringSize; }
    bool Full() const { return Next(head) == tail; }

    // The smallest of the per-axis limits along a unit vector.
    static double AxisLimit(double limit, double ux, double uy)
    {
        double v = 1e300;
        if (ux != 0.0)
            v = std::min(v, limit / std::fabs(ux));
        if (uy != 0.0)
            v = std::min(v, limit / std::fabs(uy));
        return v;
    }

    bool Plan(const GrblMove& m)
    {
        const double dx = m.x - x;
        const double dy = m.y - y;
        const double mm = std::hypot(dx, dy);
        if (mm < 1e-6)
            return false; // no steps, no block
        const double ux = dx / mm;
        const double uy = dy / mm;
        Block b;
        b.mm = mm;
        b.accel = AxisLimit(kAccel, ux, uy);
        const double nominal = std::min(m.feed, AxisLimit(kRate, ux, uy));
        b.nominalSq = nominal * nominal;
        double junctionSq;
        if (tail == head) {
            junctionSq = 0.0; // from rest
        } else {
            const double cosTheta = -(prevUx * ux + prevUy * uy);
            if (cosTheta > 0.999999) {
                junctionSq = 0.0; // a full reversal
            } else if (cosTheta < -0.999999) {
                junctionSq = 1e38; // straight on
            } else {
                double jx = ux - prevUx;
                double jy = uy - prevUy;
                const double j = std::hypot(jx, jy);
                jx /= j;
                jy /= j;
                const double junctionAccel = AxisLimit(kAccel, jx, jy);
                const double sinHalf = std::sqrt(0.5 * (1.0 - cosTheta));
                junctionSq = junctionAccel * kDeviation * sinHalf / (1.0 - sinHalf);
            }
        }
        b.maxEntrySq = std::min({junctionSq, b.nominalSq, prevNominalSq});
        ring[size_t(head)] = b;
        head = Next(head);
        prevUx = ux;
        prevUy = uy;
        prevNominalSq = b.nominalSq;
        x = m.x;
        y = m.y;
        Recalculate();
        return true;
    }

    void Recalculate()
    {
        int i = Prev(head);
        if (i == planned)
            return;
        Block* next = &ring[size_t(i)];
        next->entrySq = std::min(next->maxEntrySq, 2.0 * next->accel * next->mm);
        for (i = Prev(i); i != planned; i = Prev(i)) {
            Block& c = ring[size_t(i)];
            if (c.entrySq != c.maxEntrySq)
                c.entrySq = std::min(c.maxEntrySq, next->entrySq + 2.0 * c.accel * c.mm);
            next = &c;
        }
        for (i = planned; Next(i) != head; i = Next(i)) {
            const Block& c = ring[size_t(i)];
            Block& n = ring[size_t(Next(i))];
            if (c.entrySq < n.entrySq) {
                const double reachable = c.entrySq + 2.0 * c.accel * c.mm;
                if (reachable < n.entrySq) {
                    n.entrySq = reachable;
                    planned = Next(i);
                }
            }
            if (n.entrySq == n.maxEntrySq)
                planned = Next(i);
        }
    }

    // Accelerate from the entry, cruise, decelerate to the exit; without a
    // cruise the two ramps meet where their speeds are equal.
    static double Seconds(const Block& b, double exitSq)
    {
        const double peakSq = std::min(b.nominalSq, (2.0 * b.accel * b.mm + b.entrySq + exitSq) / 2.0);
        const double peak = std::sqrt(peakSq);
        const double ramps = (2.0 * peakSq - b.entrySq - exitSq) / (2.0 * b.accel);
        const double cruise = std::max(0.0, b.mm - ramps);
        return (2.0 * peak - std::sqrt(b.entrySq) - std::sqrt(exitSq)) / b.accel + cruise / peak;
    }

    int ringSize;
    std::vector<Block> ring;
    int tail = 0, head = 0, planned = 0;
    double x = 0, y = 0;
    double prevUx = 0, prevUy = 0, prevNominalSq = 0;
};

// Plans of the comparison, each path with its layer, and the same job as
// controller moves: the first move to a path at the maximum rate, a gap
// inside it at the layer's speed on an image layer and at the maximum rate
// on a line layer, cuts at the layer's speed.
struct DepthPlan
{
    std::vector<std::unique_ptr<PathShape>> paths;
    std::vector<std::unique_ptr<CutSetting>> layers;
    std::vector<SimPathEntry> entries;
    quint32 seed = 777;

    float Random() // in [0, 1)
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    }
    CutSetting* AddLayer(int type, float speed)
    {
        layers.push_back(plantest::Layer({type}));
        layers.back()->GetSubLayer().speed = speed;
        layers.back()->GetSubLayer().numPasses = 1;
        return layers.back().get();
    }
    PathShape* NewPath(CutSetting* layer)
    {
        paths.push_back(std::make_unique<PathShape>());
        entries.push_back({paths.back().get(), layer});
        return paths.back().get();
    }
    // Lines 0.1 mm apart, alternating direction; along each, runs of
    // `minRun` to `maxRun` mm with gaps of up to `maxGap` between them. A
    // grayscale run is a prim for every 0.1 mm pixel, with the pixel's
    // power; a threshold run is one prim.
    void Raster(CutSetting* layer, int lines, float width, float minRun, float maxRun, float maxGap,
                bool grayscale)
    {
        PathShape* p = NewPath(layer);
        for (int l = 0; l < lines; ++l) {
            const float y = 0.1f * float(l);
            const bool back = l & 1;
            auto at = [&](float u) { return Point2(back ? width - u : u, y); };
            float x = 0.0f;
            while (x < width - 0.05f) {
                const float run = minRun + (maxRun - minRun) * Random();
                const int pixels = std::clamp(int(std::lround(run / 0.1f)), 1, int(std::lround((width - x) / 0.1f)));
                int prev = p->AddVertex(PathVertex::Line(at(x)));
                const int step = grayscale ? 1 : pixels;
                for (int i = step; i <= pixels; i += step) {
                    PathVertex v = PathVertex::Line(at(x + 0.1f * float(i)));
                    v.c0x = 0.05f + 0.9f * Random();
                    const int next = p->AddVertex(v);
                    p->AddPrim(PathPrim::LineType, prev, next);
                    prev = next;
                }
                x += 0.1f * float(pixels) + 0.1f * std::floor(maxGap * 10.0f * Random());
            }
        }
    }
    void Rectangles(CutSetting* layer, int count, float size)
    {
        for (int i = 0; i < count; ++i) {
            const float x = float(i % 4) * (size + 5.0f);
            const float y = float(i / 4) * (size + 5.0f);
            paths.push_back(plantest::Square(x, y, size, layer));
            entries.push_back({paths.back().get(), layer});
        }
    }
    void Circles(CutSetting* layer, int count, float radius, float chord)
    {
        const int n = int(std::ceil(2.0 * M_PI * radius / chord));
        for (int c = 0; c < count; ++c) {
            PathShape* p = NewPath(layer);
            const float cx = 30.0f * float(c);
            for (int i = 0; i < n; ++i) {
                const double a = 2.0 * M_PI * i / n;
                p->AddVertex(PathVertex::Line(
                    Point2(cx + radius * float(std::cos(a)), radius * float(std::sin(a)))));
            }
            for (int i = 0; i < n; ++i)
                p->AddPrim(PathPrim::LineType, i, (i + 1) % n);
        }
    }
    // A wavy line of short straight steps turning a little at each vertex.
    void TinySteps(CutSetting* layer, int steps, float step)
    {
        PathShape* p = NewPath(layer);
        Point2 at(0, 50);
        int prev = p->AddVertex(PathVertex::Line(at));
        for (int i = 0; i < steps; ++i) {
            const double angle = 0.6 * std::sin(0.01 * i);
            at = Point2(at.x + step * float(std::cos(angle)), at.y + step * float(std::sin(angle)));
            const int v = p->AddVertex(PathVertex::Line(at));
            p->AddPrim(PathPrim::LineType, prev, v);
            prev = v;
        }
    }

    std::vector<GrblMove> Moves() const
    {
        std::vector<GrblMove> moves;
        Point2 at(0, 0);
        for (const SimPathEntry& e : entries) {
            const SubLayer& s = e.layer->GetSubLayer();
            const double gapFeed = e.layer->IsImage() ? double(s.speed) : kRate;
            for (int i = 0; i < e.path->prims.Size(); ++i) {
                const PathVertex& from = e.path->verts[e.path->prims[i].p0];
                const PathVertex& to = e.path->verts[e.path->prims[i].p1];
                if (from.Pos() != at)
                    moves.push_back({from.x, from.y, i == 0 ? kRate : gapFeed});
                moves.push_back({to.x, to.y, double(s.speed)});
                at = to.Pos();
            }
        }
        return moves;
    }
};

// The device profile of a GRBL controller with the kinematics above.
DeviceProfile GrblDevice()
{
    SimulatorSettings k;
    k.MaxSpeedX = k.MaxSpeedY = float(kRate);
    k.MaxAccelX = k.MaxAccelY = k.ScanAccelX = k.ScanAccelY = float(kAccel);
    k.CornerTolerance = float(kDeviation);
    k.MinCornerSpeed = 0.0f;
    k.RapidSpeed = float(kRate);
    DeviceProfile device;
    k.WriteToProfile(&device);
    device.ConsoleDevice = true;
    return device;
}

double Estimate(const DepthPlan& plan, const DeviceProfile& device, int plannerBlocks)
{
    JobTimeSimulator sim;
    sim.paths = plan.entries;
    sim.LoadSettings(&device);
    sim.settings.PlannerBlocks = plannerBlocks;
    sim.startPosition = Point2(0, 0);
    return sim.Simulate();
}

} // namespace

TEST(PlannerDepth, EstimateWithinTwoPercentOfGrblsPlanner)
{
    const DeviceProfile device = GrblDevice();
    struct Case
    {
        const char* name;
        void (*build)(DepthPlan&);
        // A 64-block look-ahead runs this job visibly faster than GRBL can.
        bool fasterOn64;
    };
    const Case cases[] = {
        {"grayscale raster, 0.1 mm pixels at 150 mm/s",
         [](DepthPlan& p) { p.Raster(p.AddLayer(CutType::Image, 150), 50, 30.0f, 30.0f, 30.0f, 0.0f, true); }, true},
        {"threshold raster, runs of 0.5 to 5 mm at 150 mm/s",
         [](DepthPlan& p) { p.Raster(p.AddLayer(CutType::Image, 150), 50, 30.0f, 0.5f, 5.0f, 2.0f, false); }, false},
        {"rectangles of 20 mm at 50 mm/s", [](DepthPlan& p) { p.Rectangles(p.AddLayer(CutType::Line, 50), 12, 20.0f); },
         false},
        {"circles of 0.5 mm chords at 80 mm/s",
         [](DepthPlan& p) { p.Circles(p.AddLayer(CutType::Line, 80), 3, 10.0f, 0.5f); }, false},
        {"tiny steps of 0.05 mm at 30 mm/s", [](DepthPlan& p) { p.TinySteps(p.AddLayer(CutType::Line, 30), 3000, 0.05f); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthPlan plan;
        c.build(plan);
        const double grbl = GrblReferencePlanner(15).Run(0, 0, plan.Moves());
        const double on15 = Estimate(plan, device, 15);
        const double on64 = Estimate(plan, device, 0);
        ::testing::Test::RecordProperty(c.name, QStringLiteral("GRBL %1 s, depth 15: %2 s, 64: %3 s")
                                                    .arg(grbl, 0, 'f', 3)
                                                    .arg(on15, 0, 'f', 3)
                                                    .arg(on64, 0, 'f', 3)
                                                    .toStdString());
        EXPECT_NEAR(on15, grbl, 0.02 * grbl) << "depth 15: " << on15 << " s, GRBL: " << grbl << " s";
        if (c.fasterOn64)
            EXPECT_LT(on64, 0.9 * grbl) << "depth 64: " << on64 << " s, GRBL: " << grbl << " s";
        else
            EXPECT_NEAR(on64, grbl, 0.02 * grbl) << "depth 64: " << on64 << " s, GRBL: " << grbl << " s";
    }
}

TEST(PlannerDepth, RingFollowsTheReportedDepth)
{
    struct Case
    {
        int reported;
        int ringSize;
    };
    const Case cases[] = {{0, 64}, {-5, 64}, {15, 16}, {1, 2}, {63, 64}, {100, 101}, {1 << 30, 4097}};
    for (const Case& c : cases)
        EXPECT_EQ(JobTimeSimulator::RingSlotsFor(c.reported), c.ringSize) << c.reported;

    // One simulator, run after run on different depths: the ring
    // is sized for each run, and a run on the same depth repeats its total.
    const DeviceProfile device = GrblDevice();
    DepthPlan plan;
    plan.Raster(plan.AddLayer(CutType::Image, 150), 10, 10.0f, 10.0f, 10.0f, 0.0f, true);
    JobTimeSimulator sim;
    sim.paths = plan.entries;
    sim.LoadSettings(&device);
    double totals[3] = {};
    const int depths[3] = {15, 0, 15};
    for (int i = 0; i < 3; ++i) {
        sim.settings.PlannerBlocks = depths[i];
        totals[i] = sim.Simulate();
        EXPECT_EQ(sim.RingSlots(), JobTimeSimulator::RingSlotsFor(depths[i]));
        // Loading the profile again keeps the controller's depth.
        sim.LoadSettings(&device);
        EXPECT_EQ(sim.settings.PlannerBlocks, depths[i]);
    }
    EXPECT_GT(totals[0], totals[1]);
    EXPECT_EQ(totals[0], totals[2]);
}

namespace {

class DepthProtocol : public Protocol_Dummy
{
public:
    explicit DepthProtocol(int blocks)
        : blocks(blocks)
    {
    }
    bool IsTextProtocol() override { return true; }
    int GetPlannerBlocks() override { return blocks; }
    void SetJobTimeEstimate(float seconds) override { received = seconds; }
    int blocks;
    float received = -1.0f;
};

} // namespace

TEST(PlannerDepth, JobStartEstimatesOnTheControllersDepth)
{
    CutBuilder plan;
    plan.settings.push_back(plantest::Layer({CutType::Image}));
    CutSetting* layer = plan.settings.back().get();
    layer->GetSubLayer().speed = 150;
    DepthPlan raster;
    raster.Raster(layer, 10, 10.0f, 10.0f, 10.0f, 0.0f, true);
    for (auto& p : raster.paths) {
        p->layer = layer;
        plan.shapes.append(plan.AdoptEntry(std::move(p)));
    }
    const DeviceProfile device = GrblDevice();
    plantest::LogCapture log;
    for (int blocks : {15, 0}) {
        DepthProtocol controller(blocks);
        const double seconds = EstimateJobTime(plan, &device, controller, Point2(0, 0));
        EXPECT_NEAR(controller.received, seconds, 1e-3) << blocks;
        EXPECT_EQ(seconds, Estimate(raster, device, blocks)) << blocks;
    }
    EXPECT_GT(Estimate(raster, device, 15), Estimate(raster, device, 0));
}
