// The records behind Push to Back, Push Forward and Delete of a selection of
// n shapes out of n, with the undo and redo of each: every figure must grow
// with n, not with its square (40,000 shapes took seconds when each shape
// was looked for in the document and in the selection one by one). The
// window's own figures, where the user waits, come from
// bench/app/draworder_window.sh.

#include <benchmark/benchmark.h>
#include <memory>

#include "document/document.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"
#include "undo/undochangedraworder.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

namespace {

class BenchSelection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override { list.SetShapes(shapes); }
    ShapeList list;
};

struct DrawOrderScene
{
    explicit DrawOrderScene(int n)
    {
        app.document = MakeOwned<Document>();
        app.undoList = MakeOwned<UndoList>();
        app.selection = &selection;
        QVector<Shape*> all;
        all.reserve(n);
        for (int i = 0; i < n; ++i) {
            auto rect = std::make_unique<RectShape>(1.0f, 1.0f);
            all.append(rect.get());
            app.document->AddShape(std::move(rect), false);
        }
        // Every other shape first, then the rest, as a user's picking could.
        for (int i = 0; i < n; i += 2)
            picked.append(all[i]);
        for (int i = 1; i < n; i += 2)
            picked.append(all[i]);
        selection.SetSelection(picked);
    }
    ~DrawOrderScene()
    {
        // The selection lets go of the shapes before the document deletes them.
        selection.list.Clear();
        app.undoList.reset();
        app.selection = nullptr;
    }

    BenchSelection selection;
    AppState app;
    QVector<Shape*> picked;
};

// One change, then its undo and redo; the phase argument picks the one timed.
template <class MakeRecord>
void RunRecord(benchmark::State& state, MakeRecord make)
{
    const char* phase[] = {"do", "undo", "redo"};
    const int which = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<DrawOrderScene>(int(state.range(0)));
        if (which == 0)
            state.ResumeTiming();
        scene->app.undoList->Push(make(*scene));
        if (which == 0)
            state.PauseTiming();
        if (which == 1)
            state.ResumeTiming();
        scene->app.undoList->Undo();
        if (which == 1)
            state.PauseTiming();
        if (which == 2)
            state.ResumeTiming();
        scene->app.undoList->Redo();
        if (which == 2)
            state.PauseTiming();
        // The scene goes while the clock stands still.
        scene.reset();
        state.ResumeTiming();
    }
    state.SetLabel(phase[which]);
    state.SetComplexityN(state.range(0));
}

void BM_PushToBackOfHalf(benchmark::State& state)
{
    // Every other shape: each of them moves.
    RunRecord(state, [](DrawOrderScene& s) {
        QVector<Shape*> half = s.picked.mid(0, s.picked.size() / 2);
        return std::make_unique<UndoChangeDrawOrder>(half, false, true);
    });
}

void BM_PushForwardOfHalf(benchmark::State& state)
{
    RunRecord(state, [](DrawOrderScene& s) {
        QVector<Shape*> half = s.picked.mid(0, s.picked.size() / 2);
        return std::make_unique<UndoChangeDrawOrder>(half, true, false);
    });
}

void BM_DeleteSelection(benchmark::State& state)
{
    RunRecord(state, [](DrawOrderScene& s) { return std::make_unique<UndoDeleteShapes>(s.picked, false); });
}

void DrawOrderSizes(benchmark::internal::Benchmark* b)
{
    for (int phase = 0; phase < 3; ++phase)
        for (int n : {5000, 10000, 20000, 40000})
            b->Args({n, phase});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_PushToBackOfHalf)->Apply(DrawOrderSizes);
BENCHMARK(BM_PushForwardOfHalf)->Apply(DrawOrderSizes);
BENCHMARK(BM_DeleteSelection)->Apply(DrawOrderSizes);

} // namespace
