#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "controller/protocol_dummy.h"
#include "planning/cutbuilder.h"
#include "planning/jobtimesimulator.h"

// The job time estimate that follows the plan build at every start of a
// G-code job, on the plans of BM_BuildPaths/16000 and BM_BuildImage. Each
// repetition builds the plan afresh and then simulates it, so that a busy
// machine weighs on both alike; the figure that counts is the ratio of the
// two within one repetition (simPerBuild: median, and simPerBuildWorst over
// the repetitions, on wall time; simPerBuildCpu on the thread's CPU time).
// The goal is at most a quarter of the build for the paths and half of it
// for the raster. The benchmark's own time is the simulation's (manual
// time). `estimateS` is the estimate itself, to compare versions of the
// planner. The last argument is the controller's planner depth: 0 for one
// that reports none (the ring of 64), 15 for GRBL 1.1.
//   build-release/bench/planning/bench_planning --benchmark_filter=Simulate --benchmark_counters_tabular=true

namespace {

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

CutSetting* AddLayer(std::vector<std::unique_ptr<CutSetting>>& layers, int type, int priority)
{
    auto s = std::make_unique<CutSetting>();
    SubLayer& sub = s->GetSubLayer();
    sub.type = type;
    sub.interval = 0.1f;
    s->priority = priority;
    s->name = QStringLiteral("S%1").arg(int(layers.size()));
    layers.push_back(std::move(s));
    return layers.back().get();
}

// The rings of BM_BuildPaths: closed, 100 vertices.
std::unique_ptr<PathShape> RingOf100(float cx, float cy, float r, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    p->layer = layer;
    for (int i = 0; i < 100; ++i) {
        const double a = 2.0 * M_PI * i / 100;
        p->AddVertex(PathVertex::Line(Point2(cx + r * float(std::cos(a)), cy + r * float(std::sin(a)))));
    }
    for (int i = 0; i < 100; ++i)
        p->AddPrim(PathPrim::LineType, i, (i + 1) % 100);
    return p;
}

void Silence()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

double SimulatorMedian(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// Builds the plan and simulates it as the job start does for a G-code
// device, once per repetition, the two timed side by side.
void RunBuildThenSimulate(benchmark::State& state, const QList<Shape*>& input, quint32 options,
                          int plannerBlocks)
{
    DeviceProfile grbl;
    grbl.ConsoleDevice = true;
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    std::vector<double> simMs;
    std::vector<double> buildMs;
    double estimate = 0.0;
    qint64 blocks = 0;
    double prims = 0.0;
    for (auto _ : state) {
        Protocol_Dummy protocol;
        CutBuilder plan;
        plan.SetOption(options, true);
        QElapsedTimer build;
        build.start();
        const double buildCpu = ThreadCpuMs();
        plan.Build(input, Point2(0, 0), &protocol, Matrix2x3::Identity);
        const double buildCpuMs = ThreadCpuMs() - buildCpu;
        const double buildWallMs = double(build.nsecsElapsed()) / 1e6;

        JobTimeSimulator sim;
        for (Shape* s : plan.shapes)
            sim.paths.push_back({static_cast<PathShape*>(s), s->layer});
        sim.LoadSettings(&grbl);
        sim.settings.PlannerBlocks = plannerBlocks;
        QElapsedTimer t;
        t.start();
        const double cpu = ThreadCpuMs();
        estimate = sim.Simulate();
        benchmark::DoNotOptimize(estimate);
        const double cpuMs = ThreadCpuMs() - cpu;
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);

        ratios.push_back(ms / std::max(1e-9, buildWallMs));
        cpuRatios.push_back(cpuMs / std::max(1e-9, buildCpuMs));
        simMs.push_back(ms);
        buildMs.push_back(buildWallMs);
        blocks = sim.segmentCount;
        prims = 0.0;
        for (const SimPathEntry& e : sim.paths)
            prims += e.path->prims.Size();
    }
    state.counters["simPerBuild"] = benchmark::Counter(SimulatorMedian(ratios));
    state.counters["simPerBuildWorst"] = benchmark::Counter(*std::max_element(ratios.begin(), ratios.end()));
    state.counters["simPerBuildCpu"] = benchmark::Counter(SimulatorMedian(cpuRatios));
    state.counters["simMs"] = benchmark::Counter(SimulatorMedian(simMs));
    state.counters["buildMs"] = benchmark::Counter(SimulatorMedian(buildMs));
    state.counters["reps"] = benchmark::Counter(double(ratios.size()));
    state.counters["estimateS"] = benchmark::Counter(estimate);
    state.counters["blocks"] = benchmark::Counter(double(blocks));
    state.counters["nsPerBlock"] = benchmark::Counter(SimulatorMedian(simMs) * 1e6 / std::max<double>(1.0, double(blocks)));
    state.counters["prims"] = benchmark::Counter(prims);
}

void BM_SimulatePaths(benchmark::State& state)
{
    Silence();
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<CutSetting>> layers;
    CutSetting* line = AddLayer(layers, CutType::Line, 0);
    CutSetting* fill = AddLayer(layers, CutType::Fill, 1);
    std::vector<std::unique_ptr<Shape>> shapes;
    QList<Shape*> input;
    const int columns = int(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        shapes.push_back(RingOf100(float(i % columns) * 4.0f, float(i / columns) * 4.0f, 1.5f, i % 2 ? fill : line));
        input.append(shapes.back().get());
    }
    RunBuildThenSimulate(state, input, CutBuilder::Optimize | CutBuilder::InnerToOuter, int(state.range(1)));
}
BENCHMARK(BM_SimulatePaths)->Args({16000, 0})->Args({16000, 15})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_SimulateImage(benchmark::State& state)
{
    Silence();
    std::vector<std::unique_ptr<CutSetting>> layers;
    CutSetting* image = AddLayer(layers, CutType::Image, 0);
    image->dpi = 254.0f;
    QImage pixels(1000, 1000, QImage::Format_Grayscale8);
    for (int y = 0; y < pixels.height(); ++y) {
        uchar* row = pixels.scanLine(y);
        for (int x = 0; x < pixels.width(); ++x)
            row[x] = uchar((x * 7 + y * 3 + (x * y) % 61) & 0xff);
    }
    auto bitmap = std::make_unique<BitmapShape>(50.0f, 50.0f);
    bitmap->layer = image;
    bitmap->SetImage(pixels, false, false, true);
    bitmap->halfWidth = 50.0f;
    bitmap->halfHeight = 50.0f;
    bitmap->SetTransform(Matrix2x3::FromTranslation(Point2(60, 60)));
    const QList<Shape*> input{bitmap.get()};
    RunBuildThenSimulate(state, input, CutBuilder::Optimize, int(state.range(0)));
}
BENCHMARK(BM_SimulateImage)->Arg(0)->Arg(15)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
