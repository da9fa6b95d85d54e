// Compacting a path finds its vertices by content in a hash table. Drawings
// on a round grid (whole millimetres, imported CAD) give floats whose low
// bits are all alike: the cost must stay linear in the vertex count there
// as well as for scattered points.

#include "document/pathshape.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// One open path through n vertices; on the grid: rows of 200 points 2 mm
// apart, else points spread by an irrational step.
std::unique_ptr<PathShape> GridPath(int n, bool grid)
{
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < n; ++i) {
        const float x = grid ? float(i % 200) * 2.0f : float(i) * 1.6180339f;
        const float y = grid ? float(i / 200) * 2.0f : float(i % 97) * 0.7071067f;
        path->AddVertex(PathVertex::Line(x, y));
        if (i > 0)
            path->AddPrim(PathPrim::LineType, i - 1, i);
    }
    return path;
}

void BM_CompactPath(benchmark::State& state)
{
    const auto source = GridPath(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto path = source->ClonePath();
        // A vertex list of its own, with a rotation, so that the walk renumbers.
        path->RotatePrims(1);
        path->verts.Edit();
        state.ResumeTiming();
        path->Compact();
        benchmark::DoNotOptimize(path->verts.Size());
    }
}
BENCHMARK(BM_CompactPath)
    ->ArgNames({"vertices", "grid"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
