#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "document/cutsetting.h"
#include "document/ellipseshape.h"
#include "document/layerentry.h"
#include "geometry/convexhull.h"

namespace {

QVector<Point2> RandomCloud(int count)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<float> coordinate(0.0f, 1000.0f);
    QVector<Point2> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append(Point2(coordinate(random), coordinate(random)));
    return points;
}

// Compute sorts its points in place, so each run starts from the same
// unsorted copy (copied outside the timing).
void BM_ConvexHullCompute(benchmark::State& state)
{
    const QVector<Point2> cloud = RandomCloud(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ConvexHull hull;
        hull.points = cloud;
        hull.points.detach();
        state.ResumeTiming();
        hull.Compute();
        benchmark::DoNotOptimize(hull.hull.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvexHullCompute)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A hull frame of many shapes: each ellipse converted to its outline at the
// framing tolerance, then one hull of them all.
void BM_ConvexHullFrameOfShapes(benchmark::State& state)
{
    LayerEntry entry;
    entry.index = 0;
    CutSetting layer;
    layer.SetLayerEntry(&entry);
    std::vector<std::unique_ptr<EllipseShape>> shapes;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto ellipse = std::make_unique<EllipseShape>(4.0f, 3.0f);
        ellipse->layer = &layer;
        Matrix2x3 place;
        place.Translate(Point2(float(i % 100) * 10.0f, float(i / 100) * 10.0f));
        ellipse->SetTransform(place);
        shapes.push_back(std::move(ellipse));
    }
    for (auto _ : state) {
        ConvexHull hull;
        for (auto& shape : shapes)
            hull.AddShape(shape.get(), 0.5f);
        hull.Compute();
        benchmark::DoNotOptimize(hull.hull.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvexHullFrameOfShapes)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
