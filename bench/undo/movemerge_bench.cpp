// An arrow-key nudge of a large selection pushes a move record per key
// press, and each new record checks that it moves the same shapes as the one
// before it. That check must grow with the number of shapes, not with its
// square.

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "undo/undolist.h"
#include "undo/undomoveshapes.h"

namespace {

void BM_MoveMergeOfNudgedSelection(benchmark::State& state)
{
    AppState app;
    app.undoList = MakeOwned<UndoList>();
    qint64 now = 0;
    app.undoList->SetClock([&now] { return now; });
    std::vector<std::unique_ptr<RectShape>> owned;
    QVector<Shape*> shapes;
    for (int i = 0; i < state.range(0); ++i) {
        owned.push_back(std::make_unique<RectShape>(1.0f, 1.0f));
        shapes.append(owned.back().get());
    }
    app.undoList->Push(std::make_unique<UndoMoveShapes>(shapes, Point2(1, 0)));
    for (auto _ : state) {
        now += 100;  // within the merge window: every press folds
        app.undoList->Push(std::make_unique<UndoMoveShapes>(shapes, Point2(1, 0)));
    }
    app.undoList.reset();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MoveMergeOfNudgedSelection)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
