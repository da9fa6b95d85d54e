// G-code text of large plans: 50,000 vector segments, and a 100 x 100 mm
// raster at 0.1 mm line interval (plain lines and clustered; and by the
// template-driven writer of a "Custom GCode" device on "grbl", and by the
// xTool writer). Reports megabytes of G-code per second, plan segments per
// second and the process's peak memory.

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "foundation/point2.h"
#include "gcode/joboutputoptions.h"
#include "devicecore/deviceprofile.h"
#include "gcode/protocol_gcode_generic.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_xtool.h"
#include "planning/cutbuilder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// Builds cut plans in memory and times how fast the G-code writers turn them into text. VectorPlan
// and RasterPlan fill a plan, making its layer with AddLayer and handing each path over through
// Adopt. RunProtocol then calls GenerateCuts on the finished plan once per iteration and sets the
// counters; the custom device's benchmark does the same in a loop of its own. Each plan is built
// before the timed loop and reused by every iteration, so building it is not part of the result.
CutSetting* AddLayer(CutBuilder& plan, int type, float speed, float power)
{
    auto setting = std::make_unique<CutSetting>();
    setting->GetSubLayer().type = type;
    setting->GetSubLayer().speed = speed;
    setting->GetSubLayer().maxPower = power;
    setting->name = QStringLiteral("C00");
    // Taken before the move, which leaves the unique_ptr null. The plan owns the setting from then
    // on, so the pointer returned must not be used after the plan is gone.
    CutSetting* raw = setting.get();
    plan.settings.push_back(std::move(setting));
    return raw;
}

void Adopt(CutBuilder& plan, std::unique_ptr<PathShape> path, CutSetting* layer)
{
    path->layer = layer;
    plan.shapes.append(plan.AdoptEntry(std::move(path)));
}

// 2,500 closed 20-gons (50,000 segments) on a 50 x 50 grid.
void VectorPlan(CutBuilder& plan)
{
    CutSetting* cut = AddLayer(plan, CutType::Line, 30.0f, 80.0f);
    for (int gy = 0; gy < 50; ++gy) {
        for (int gx = 0; gx < 50; ++gx) {
            auto path = std::make_unique<PathShape>();
            // Centres lie 4 mm apart and the radius is 1.7 mm, so neighbouring outlines keep a gap
            // of about 0.6 mm and never touch.
            const float cx = 4.0f * gx + 2.0f;
            const float cy = 4.0f * gy + 2.0f;
            for (int i = 0; i < 20; ++i) {
                const float a = float(i) * 6.2831853f / 20.0f;
                path->AddVertex(PathVertex::Line(cx + 1.7f * std::cos(a), cy + 1.7f * std::sin(a)));
            }
            // The modulo closes the outline: segment 19 runs from vertex 19 back to vertex 0. The
            // indices match because the path starts empty.
            for (int i = 0; i < 20; ++i)
                path->AddPrim(PathPrim::LineType, i, (i + 1) % 20);
            Adopt(plan, std::move(path), cut);
        }
    }
}

// 1,000 rows of 100 mm at 0.1 mm, alternating direction, made of lit runs
// of 1 to 8 pixels with grey levels, gaps of 1 to 4 pixels between them.
void RasterPlan(CutBuilder& plan)
{
    CutSetting* image = AddLayer(plan, CutType::Image, 300.0f, 60.0f);
    // The fixed seed gives every raster benchmark the same runs, gaps and greys, so their figures
    // can be set side by side.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> runLength(1, 8);
    std::uniform_int_distribution<int> gapLength(1, 4);
    std::uniform_int_distribution<int> grey(1, 16);
    auto path = std::make_unique<PathShape>();
    for (int row = 0; row < 1000; ++row) {
        const float y = 0.1f * row;
        const bool back = row % 2 == 1;
        int px = 0;
        while (px < 1000) {
            // Clipped so that a run never passes the row's end: at px 997 a drawn length of 8
            // becomes 3.
            const int run = std::min(runLength(random), 1000 - px);
            float x0 = 0.1f * px;
            float x1 = 0.1f * (px + run);
            // Odd rows are mirrored. A run of 3 pixels at px 0 goes from x 0 to 0.3 on an even row
            // and from 100 to 99.7 on an odd one.
            if (back) {
                x0 = 100.0f - x0;
                x1 = 100.0f - x1;
            }
            const int a = path->AddVertex(PathVertex::Line(x0, y));
            PathVertex end = PathVertex::Line(x1, y);
            // The run's level travels in c0x of its end vertex, from 1/16 to 1. It has to be set
            // before AddVertex is given the vertex.
            end.c0x = float(grey(random)) / 16.0f;
            const int b = path->AddVertex(end);
            // Each run has two vertices of its own, and no segment joins it to the next, so the
            // gaps are absent from the path. With runs of 4.5 pixels and gaps of 2.5 on average,
            // the plan holds roughly 143,000 segments.
            path->AddPrim(PathPrim::LineType, a, b);
            px += run + gapLength(random);
        }
    }
    path->SetOutputFlag(PathShape::IsRasterOutput, true);
    Adopt(plan, std::move(path), image);
}

// Highest resident size of the whole process so far; it never falls when memory is released.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

// The cast relies on plan.shapes holding nothing but PathShape objects, which is true of plans
// filled through Adopt.
double PlanSegments(CutBuilder& plan)
{
    double segments = 0;
    for (Shape* shape : plan.shapes)
        segments += static_cast<PathShape*>(shape)->prims.Size();
    return segments;
}

void RunProtocol(benchmark::State& state, CutBuilder& plan, Protocol& protocol)
{
    JobOutputOptions options;
    qint64 bytes = 0;
    for (auto _ : state) {
        // A new array for each iteration, so its growth is timed with the writing and its size is
        // that of one job.
        QByteArray out;
        protocol.GenerateCuts(plan, options, out, 0);
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
        state.counters["job_MB"] = double(out.size()) / 1e6;
        state.counters["lines"] = double(out.count('\n'));
    }
    state.SetBytesProcessed(bytes);
    // kIsRate divides by the elapsed time, so the value must be the total over all iterations:
    // 50,000 segments written 10 times in 2 s give 250,000 per second.
    state.counters["segments/s"] =
        benchmark::Counter(PlanSegments(plan) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
}

void RunWriter(benchmark::State& state, void (*build)(CutBuilder&), bool clustered)
{
    CutBuilder plan;
    build(plan);
    Protocol_GRBL grbl;
    grbl.clustering = clustered;
    RunProtocol(state, plan, grbl);
}

void BM_VectorJob50kSegments(benchmark::State& state)
{
    RunWriter(state, VectorPlan, false);
}

void BM_Raster100mmAt0_1(benchmark::State& state)
{
    RunWriter(state, RasterPlan, false);
}

void BM_Raster100mmAt0_1Clustered(benchmark::State& state)
{
    RunWriter(state, RasterPlan, true);
}

// The same raster through the xTool writer, to set beside the GRBL one.
void BM_Raster100mmAt0_1XTool(benchmark::State& state)
{
    CutBuilder plan;
    RasterPlan(plan);
    Protocol_XTool xtool;
    RunProtocol(state, plan, xtool);
}

// The same raster through the custom device's blocks.
void BM_Raster100mmAt0_1Custom(benchmark::State& state)
{
    CutBuilder plan;
    RasterPlan(plan);
    // Declared before the writer that is given its address, so it is destroyed after it.
    DeviceProfile profile;
    profile.SetString(QStringLiteral("GCodeFlavor"), QStringLiteral("grbl"));
    Protocol_GCode_Generic custom;
    custom.SetDeviceProfile(&profile);
    custom.LoadSettings();
    JobOutputOptions options;
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray out;
        // SkipWithError does not leave a range-based loop by itself, hence the break. The refused
        // output is not added to the byte count.
        if (!custom.GenerateCuts(plan, options, out, 0)) {
            state.SkipWithError("the custom writer refused the job");
            break;
        }
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
        state.counters["job_MB"] = double(out.size()) / 1e6;
        state.counters["lines"] = double(out.count('\n'));
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_MB"] = PeakMegabytes();
}

} // namespace

// Benchmarks run in the order of registration within one process, so peak_MB of a later one
// includes what an earlier one reached. Run a single one with --benchmark_filter to see its own
// peak.
BENCHMARK(BM_VectorJob50kSegments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raster100mmAt0_1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raster100mmAt0_1Clustered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raster100mmAt0_1XTool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raster100mmAt0_1Custom)->Unit(benchmark::kMillisecond);
