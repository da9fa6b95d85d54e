/*
 * Times building a path tree, offsetting shapes and removing overlaps, on sheets of nested squares
 * made in memory. Sheet owns the squares and the layer they point to, and hands the code under
 * test a list of raw pointers, so it has to stay alive while a tree, engine or finder uses them.
 * The tree and offset benchmarks reuse one input across rounds, whereas the overlap benchmark
 * builds its input anew with the clock paused. The main function sets up Qt before any benchmark
 * runs.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "document/cutsetting.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "geometry/offsetengine.h"
#include "geometry/overlapfinder.h"
#include "geometry/pathtree.h"

namespace {

std::unique_ptr<PathShape> Square(float x, float y, float side, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    p->layer = layer;
    const Point2 c[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    for (const Point2& q : c)
        p->AddVertex(PathVertex::Line(q));
    for (int i = 0; i < 4; ++i)
        p->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    return p;
}

// A sheet of parts: n x n squares with a hole each, inside one frame.
struct Sheet {
    // Makes 1 + 2 * n * n shapes, 201 for n = 10. Cells are 10 apart, with an 8 wide square and a
    // 4 wide hole set in by 2. The frame runs from -1 to 10 * n + 1, so it encloses them without
    // touching.
    explicit Sheet(int n)
    {
        entry.index = 0;
        layer.SetLayerEntry(&entry);
        shapes.push_back(Square(-1, -1, float(n) * 10 + 2, &layer));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                shapes.push_back(Square(float(i) * 10, float(j) * 10, 8, &layer));
                shapes.push_back(Square(float(i) * 10 + 2, float(j) * 10 + 2, 4, &layer));
            }
        for (auto& s : shapes)
            list.append(s.get());
    }
    // The layer points to entry and the shapes to layer. Members are destroyed in reverse order,
    // so what is pointed to goes last.
    LayerEntry entry;
    CutSetting layer;
    std::vector<std::unique_ptr<PathShape>> shapes;
    QVector<Shape*> list;
};

void BM_PathTreeBuild(benchmark::State& state)
{
    Sheet sheet(int(state.range(0)));
    for (auto _ : state) {
        PathTree tree;
        tree.logTiming = false;
        tree.Build(sheet.list, false, false, true);
        benchmark::DoNotOptimize(tree.nodes.size());
    }
    state.SetItemsProcessed(state.iterations() * sheet.list.size());
}
BENCHMARK(BM_PathTreeBuild)->Arg(10)->Arg(30)->Arg(60);

void BM_OffsetSheet(benchmark::State& state)
{
    Sheet sheet(int(state.range(0)));
    for (auto _ : state) {
        OffsetEngine engine;
        engine.inputs = sheet.list;
        engine.distance = 0.5f;
        engine.Compute(false, 0);
        benchmark::DoNotOptimize(engine.result.get());
    }
}
BENCHMARK(BM_OffsetSheet)->Arg(10)->Arg(30);

void BM_OffsetFillRings(benchmark::State& state)
{
    // Only the layer of this sheet is used; its squares are not part of the input.
    Sheet sheet(1);
    auto big = Square(0, 0, float(state.range(0)), &sheet.layer);
    for (auto _ : state) {
        OffsetEngine engine;
        engine.inputs = {big.get()};
        // Steps of 0.1 from edge to centre give room for about 100 rings in a side of 20 and 250
        // in a side of 50.
        engine.distance = -0.1f;
        engine.repeat = true;
        engine.Compute(false, 0);
        benchmark::DoNotOptimize(engine.result.get());
    }
}
BENCHMARK(BM_OffsetFillRings)->Arg(20)->Arg(50);

void BM_RemoveOverlaps(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Sheet sheet(int(state.range(0)));
        // Every square twice: each copy's sides are all covered.
        std::vector<std::unique_ptr<PathShape>> copies;
        // Appending to this copy detaches it, so sheet.list keeps the originals only.
        QVector<Shape*> inputs = sheet.list;
        for (auto& s : sheet.shapes) {
            copies.push_back(s->ClonePath());
            inputs.append(copies.back().get());
        }
        OverlapFinder finder;
        finder.inputs = inputs;
        state.ResumeTiming();
        finder.RemoveOverlaps(0.025f, nullptr, 0, 0);
    }
}
BENCHMARK(BM_RemoveOverlaps)->Arg(10)->Arg(30);

} // namespace

int main(int argc, char** argv)
{
    // The offset engine shows a progress dialog: widgets need an application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs after the QApplication constructor, which takes Qt's own options out of argc and argv
    // first.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
