// Path length is asked for every outline of a layer whenever automatic tabs
// are placed, so a curve whose straightness test never passes (a cusp, or a
// curve of no extent with far handles) must cost no more than an ordinary one
// by more than the bounded number of steps.

#include "document/pathshape.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<PathShape> Curve(Point2 p0, Point2 c1, Point2 c2, Point2 p3)
{
    auto path = std::make_unique<PathShape>();
    PathVertex a = PathVertex::Line(p0);
    PathVertex b = PathVertex::Line(p3);
    a.SetC0(c1);
    b.SetC1(c2);
    path->AddVertex(a);
    path->AddVertex(b);
    path->AddPrim(PathPrim::BezierType, 0, 1);
    return path;
}

void BM_LengthOrdinaryCurve(benchmark::State& state)
{
    const auto path = Curve({0, 0}, {15, 40}, {45, -20}, {60, 10});
    for (auto _ : state)
        benchmark::DoNotOptimize(path->GetLength(&Matrix2x3::Identity));
}
BENCHMARK(BM_LengthOrdinaryCurve);

void BM_LengthCuspCurve(benchmark::State& state)
{
    // Both ends at one place, handles crossed far out: a sharp cusp.
    const auto path = Curve({0, 0}, {5000, 3000}, {-5000, 3000}, {0, 0});
    for (auto _ : state)
        benchmark::DoNotOptimize(path->GetLength(&Matrix2x3::Identity));
}
BENCHMARK(BM_LengthCuspCurve);

} // namespace

BENCHMARK_MAIN();
