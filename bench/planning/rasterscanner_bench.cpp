/*
 * Times RasterScanner::Scan on a perforated disc, with plain and with region output, and holds the
 * main() that runs the registered benchmarks. The disc is built once before each timed loop and
 * one scanner serves all passes, so building the shape stays out of the figures.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <memory>

#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "planning/rasterscanner.h"

namespace {

// A disc of many line prims with n round holes across it.
std::unique_ptr<PathShape> PerforatedDisc(int holes, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    p->layer = layer;
    auto ring = [&](float cx, float cy, float r, int n) {
        // All rings share one path, so indices start at this ring's first vertex and wrap within
        // it: with first = 2000 and n = 64 the last prim joins 2063 to 2000.
        const int first = p->verts.Size();
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * 3.14159265358979 * i / n;
            p->AddVertex(PathVertex::Line(Point2(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)))));
            p->AddPrim(PathPrim::LineType, first + i, first + (i + 1) % n);
        }
    };
    ring(100, 100, 95, 2000);
    // The count is per side: 10 gives 100 holes of radius 3 at a pitch of 12, 40 gives 1600 of
    // radius 0.75 at a pitch of 3.
    for (int i = 0; i < holes; ++i)
        for (int j = 0; j < holes; ++j)
            ring(40 + 120.0f * i / holes, 40 + 120.0f * j / holes, 30.0f / holes, 64);
    return p;
}

// A 200 mm disc at 0.1 mm and an angle: 2000 lines, crossings of every hole.
void BM_ScanDisc(benchmark::State& state)
{
    CutSetting layer;
    auto disc = PerforatedDisc(int(state.range(0)), &layer);
    // Benchmark arguments are integers, so the ramp is passed in tenths: 5 becomes 0.5.
    layer.GetSubLayer().rampLength = state.range(1) / 10.0f;
    layer.GetSubLayer().rampOuter = true;
    RasterScanner scanner;
    for (auto _ : state) {
        scanner.Scan({disc.get()}, 30.0f, 0.1f, 2.0f, true, false, 0.0f);
        benchmark::DoNotOptimize(scanner.outputPath);
    }
}
BENCHMARK(BM_ScanDisc)->Args({10, 0})->Args({40, 0})->Args({10, 5})->Unit(benchmark::kMillisecond);

// Region output of the same disc: the segment chains are rebuilt per region.
void BM_ScanDiscRegions(benchmark::State& state)
{
    CutSetting layer;
    auto disc = PerforatedDisc(int(state.range(0)), &layer);
    RasterScanner scanner;
    scanner.snake = state.range(1) != 0;
    for (auto _ : state) {
        scanner.Scan({disc.get()}, 0.0f, 0.1f, 0.0f, true, true, 0.5f);
        benchmark::DoNotOptimize(scanner.outputPath);
    }
}
BENCHMARK(BM_ScanDiscRegions)->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
