// Throughput of the curve routines that run for every curve of every shape when a job
// is prepared or the canvas hit-tests.

#include "foundation/curvemath.h"
#include "foundation/intersections.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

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

// The bounds of outlines as a path takes them (its ends first, a curve's
// flattened points only where its control points leave the bounds so far):
// 2,000 outlines of twelve pieces, lines and cubics spread over a 600 by
// 400 mm page at the output tolerance, as the large drawing of the import
// benchmark has them.
void BM_FlattenedBoundsOfOutlines(benchmark::State& state)
{
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<float> x(0.0f, 600.0f), y(0.0f, 400.0f), pick(0.0f, 1.0f);
    std::vector<std::vector<Bezier>> outlines(2000);
    for (auto& o : outlines) {
        Point2 at(x(rng), y(rng));
        for (int k = 0; k < 12; ++k) {
            const Point2 end(x(rng), y(rng));
            // A line is a curve whose control points are its ends.
            if (pick(rng) < 0.5f)
                o.push_back(Bezier(at, at, end, end));
            else
                o.push_back(Bezier(at, Point2(x(rng), y(rng)), Point2(x(rng), y(rng)), end));
            at = end;
        }
    }
    const float tolerance = 0.05f;
    for (auto _ : state) {
        for (const auto& o : outlines) {
            Rect2 bounds = Rect2::FromPoint(o.front().p0);
            for (const Bezier& b : o) {
                bounds.IncludePoint(b.p0);
                bounds.IncludePoint(b.p3);
                if (bounds.ContainsPoint(b.c1) && bounds.ContainsPoint(b.c2))
                    continue;
                IncludeFlattenedBezier(b.p0, b.c1, b.c2, b.p3, tolerance, bounds);
            }
            benchmark::DoNotOptimize(bounds);
        }
    }
    state.counters["outlines/s"] =
        benchmark::Counter(double(state.iterations() * outlines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlattenedBoundsOfOutlines);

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
