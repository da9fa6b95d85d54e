// Throughput of the curve routines that run for every curve of every shape when a job
// is prepared or the canvas hit-tests.

#include "foundation/curvemath.h"
#include "foundation/intersections.h"

#include <benchmark/benchmark.h>

namespace {

// A design-sized curve (tens of millimetres) with a real bend.
const Bezier kCurve(Point2(0, 0), Point2(15, 40), Point2(45, -20), Point2(60, 10));
const Bezier kCrossing(Point2(0, 20), Point2(20, -30), Point2(40, 50), Point2(60, -5));

void BM_FlattenBezier(benchmark::State& state)
{
    const float tolerance = float(state.range(0)) / 1000.0f;  // micrometres -> mm
    QVector<Point2> out;
    out.reserve(2048);
    for (auto _ : state) {
        out.clear();
        FlattenBezier(kCurve.p0, kCurve.c1, kCurve.c2, kCurve.p3, tolerance, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["curves/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["points"] = double(out.size());
}
BENCHMARK(BM_FlattenBezier)->Arg(10)->Arg(100)->ArgName("tol_um");

void BM_NearestBezierParam(benchmark::State& state)
{
    Point2 p(30, 25);
    for (auto _ : state) {
        benchmark::DoNotOptimize(NearestBezierParam(p, kCurve.p0, kCurve.c1, kCurve.c2, kCurve.p3));
        p.x += 1e-3f;
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NearestBezierParam);

void BM_IntersectBeziers(benchmark::State& state)
{
    QVector<Point2> points;
    QVector<float> params;
    for (auto _ : state) {
        points.clear();
        params.clear();
        IntersectBeziers(kCurve, kCrossing, 0.01f, points, params);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["pairs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["crossings"] = double(points.size());
}
BENCHMARK(BM_IntersectBeziers);

} // namespace

BENCHMARK_MAIN();
