#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/pathdatapool.h"
#include "document/pathshape.h"
#include "controller/protocol_dummy.h"
#include "planning/cutbuilder.h"

// Whole plans from the main pass: total time, time per stage (summed over
// the pre-sort groups) and the process's peak memory. Four times the shapes
// should take well under eight times as long. (main() and the application
// object come with the scanner benchmark of this folder.)
//   build-bench/bench/planning/bench_planning --benchmark_counters_tabular=true

namespace {

CutSetting* MakeLayer(std::vector<std::unique_ptr<CutSetting>>& layers, int type, int priority)
{
    auto s = std::make_unique<CutSetting>();
    SubLayer& sub = s->GetSubLayer();
    sub.type = type;
    sub.interval = 0.1f;
    s->priority = priority;
    s->name = QStringLiteral("C%1").arg(int(layers.size()));
    layers.push_back(std::move(s));
    return layers.back().get();
}

// A closed ring of 100 vertices.
std::unique_ptr<PathShape> Ring(float cx, float cy, float r, CutSetting* layer)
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

// The builder's debug lines would drown the table.
void Quiet()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// `faultsBefore`: the process's minor page faults when the build began;
// the pages made present in bulk count too, one fault per page.
void Report(benchmark::State& state, const CutBuilder& b, long faultsBefore)
{
    for (const auto& stage : b.stageTimes)
        state.counters[stage.first] = benchmark::Counter(stage.second);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["faults"] = benchmark::Counter(double(usage.ru_minflt - faultsBefore));
    state.counters["peakMB"] = benchmark::Counter(double(usage.ru_maxrss) / 1024.0);
    state.counters["entries"] = benchmark::Counter(double(b.shapes.size()));
}

// n rings of 3 mm on a grid, every second one on the fill layer. With
// `pooled`, the rings' lists are registered in path data pools, as those of
// a loaded project are.
void BuildRings(benchmark::State& state, bool pooled)
{
    Quiet();
    const int n = int(state.range(0));
    PathDataPool vertexPool;
    PathDataPool primPool;
    std::vector<std::unique_ptr<CutSetting>> layers;
    CutSetting* line = MakeLayer(layers, CutType::Line, 0);
    CutSetting* fill = MakeLayer(layers, CutType::Fill, 1);
    std::vector<std::unique_ptr<Shape>> shapes;
    QList<Shape*> input;
    const int columns = int(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        auto ring = Ring(float(i % columns) * 4.0f, float(i / columns) * 4.0f, 1.5f, i % 2 ? fill : line);
        if (pooled)
            RegisterPathInPools(*ring, vertexPool, primPool);
        input.append(ring.get());
        shapes.push_back(std::move(ring));
    }
    Protocol_Dummy protocol;
    for (auto _ : state) {
        const long faults = MinorFaults();
        CutBuilder b;
        b.SetOption(CutBuilder::Optimize | CutBuilder::InnerToOuter, true);
        b.Build(input, Point2(0, 0), &protocol, Matrix2x3::Identity);
        state.PauseTiming();
        Report(state, b, faults);
        b.Clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

void BM_BuildPaths(benchmark::State& state)
{
    BuildRings(state, false);
}

void BM_BuildPooledPaths(benchmark::State& state)
{
    BuildRings(state, true);
}
// Once per size, as the cases are and as a user builds a plan: repeated
// builds reuse the memory of the ones before and make the small sizes look
// cheaper than they are.
BENCHMARK(BM_BuildPaths)
    ->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_BuildPooledPaths)->Arg(16000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One 100 x 100 mm photo at 254 dpi (1000 x 1000 pixels).
void BM_BuildImage(benchmark::State& state)
{
    Quiet();
    std::vector<std::unique_ptr<CutSetting>> layers;
    CutSetting* image = MakeLayer(layers, CutType::Image, 0);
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
    Protocol_Dummy protocol;
    for (auto _ : state) {
        const long faults = MinorFaults();
        CutBuilder b;
        b.SetOption(CutBuilder::Optimize, true);
        b.Build(input, Point2(0, 0), &protocol, Matrix2x3::Identity);
        state.PauseTiming();
        Report(state, b, faults);
        b.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildImage)->Unit(benchmark::kMillisecond);

} // namespace
