// JoinShapes over one chain of segments given in shuffled order, without
// undo or progress (the importer's use). Goal: 20,000 segments under 1 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "document/cutsetting.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "geometry/joinshapes.h"

namespace {

void BM_JoinShuffledChain(benchmark::State& state)
{
    const int n = int(state.range(0));
    LayerEntry entry;
    CutSetting layer;
    layer.SetLayerEntry(&entry);
    std::vector<std::unique_ptr<PathShape>> segments;
    QVector<Shape*> input;
    std::mt19937 random(20000);
    // A zig-zag walk, so that the chain does not come back on itself.
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<PathShape>();
        p->layer = &layer;
        const float x = float(i % 200) * 2.0f, y = float(i / 200) * 2.0f;
        const bool odd = (i / 200) % 2;
        const Point2 a(odd ? 400.0f - x : x, y), b(odd ? 398.0f - x : x + 2.0f, (i % 200 == 199) ? y + 2.0f : y);
        p->AddVertex(PathVertex::Line(a));
        p->AddVertex(PathVertex::Line(b));
        p->AddPrim(PathPrim::LineType, 0, 1);
        input.append(p.get());
        segments.push_back(std::move(p));
    }
    std::shuffle(input.begin(), input.end(), random);
    for (auto _ : state) {
        JoinShapesParams params;
        params.showProgress = false;
        params.recordUndo = false;
        params.SetShapes(input);
        benchmark::DoNotOptimize(JoinShapes(params));
        auto made = params.TakeCreated();
        benchmark::DoNotOptimize(made.size());
    }
}
BENCHMARK(BM_JoinShuffledChain)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
