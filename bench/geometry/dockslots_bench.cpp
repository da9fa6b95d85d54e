// Docking a grid of rectangles left, shape by shape (without moving as a
// group), through the edge tree and through the end-to-end search it
// replaced; and the slot search the slot resizer dialog runs on every
// keystroke. Goals: 2,000 shapes docked under 2 s and at most 16 times the
// time of 500; FindSlots over 2,000 parts of 40 notches each under 100 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "geometry/dockshapes.h"
#include "geometry/slotresizer.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

// Builds an axis-aligned rectangle with its lowest corner at (x, y). The prims run from vertex i
// to (i + 1) % 4, so the fourth one leads from vertex 3 back to 0 and closes the outline. The
// layer is only pointed to, so it has to outlive the shape.
std::unique_ptr<PathShape> DockBenchBox(float x, float y, float w, float h, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    p->layer = layer;
    const Point2 c[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    for (const Point2& q : c)
        p->AddVertex(PathVertex::Line(q));
    for (int i = 0; i < 4; ++i)
        p->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    return p;
}

// Arguments: columns, rows, 1 for the end-to-end search.
void BM_DockGridLeft(benchmark::State& state)
{
    const int cols = int(state.range(0));
    const int rows = int(state.range(1));
    LayerEntry entry;
    CutSetting layer;
    layer.SetLayerEntry(&entry);
    AppState app;
    // The area is sized to hold the whole grid: with 20 columns it is 150 wide, and the rightmost
    // box ends at 30 + 19 * 5 + 3 = 128.
    app.workArea.width = 50.0f + float(cols) * 5.0f;
    app.workArea.height = 10.0f + float(rows) * 5.0f;
    Preferences prefs;
    prefs.DockMoveAsGroup = false;
    prefs.DockLockInner = false;
    prefs.DockPadding = 0.0f;
    DockShapesContext context;
    context.progress = [](int, int, int) { return false; };
    context.linearSearch = state.range(2) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Docking moves the shapes, so every round starts from a new document, undo list and grid.
        // Otherwise the second round would time boxes that are already docked.
        app.document = MakeOwned<Document>();
        app.undoList = MakeOwned<UndoList>();
        QVector<Shape*> shapes;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // At a pitch of 5, boxes of 3 x 3.5 leave gaps of 2 between columns and 1.5
                // between rows, so there is room to close up on the left.
                auto box = DockBenchBox(30.0f + float(c) * 5.0f, 5.0f + float(r) * 5.0f, 3.0f, 3.5f, &layer);
                // The raw pointer is taken before the move below, which leaves box empty.
                shapes << box.get();
                app.document->AddShape(std::move(box), false);
            }
        state.ResumeTiming();
        DockShapes(shapes, 1, prefs, context);
        benchmark::DoNotOptimize(shapes.first()->GetBounds());
    }
    state.counters["shapes"] = double(cols * rows);
}
// The grids are 500 and 2,000 shapes, once per search, so the growth over a fourfold count can be
// read for both. The iteration count is fixed, which limits how often the slow cases and their
// untimed setup run.
BENCHMARK(BM_DockGridLeft)
    ->Args({20, 25, 0})
    ->Args({40, 50, 0})
    ->Args({20, 25, 1})
    ->Args({40, 50, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);

// A 300 x 60 part with `notches` notches 3 wide and 5 deep along its bottom.
std::unique_ptr<PathShape> NotchedPart(float x, float y, int notches, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    p->layer = layer;
    QVector<Point2> points = {{x, y}};
    for (int k = 0; k < notches; ++k) {
        // Notches repeat every 7 units: with 40 of them the last spans x + 278 to x + 281. Up to
        // 42 fit in the width of 300.
        const float at = x + 5.0f + float(k) * 7.0f;
        // The outline goes up the left side, across and down the right side; the edge to the next
        // notch's first point then forms the 4 wide land between them.
        points << Point2(at, y) << Point2(at, y + 5.0f) << Point2(at + 3.0f, y + 5.0f) << Point2(at + 3.0f, y);
    }
    points << Point2(x + 300.0f, y) << Point2(x + 300.0f, y + 60.0f) << Point2(x, y + 60.0f);
    for (const Point2& q : points)
        p->AddVertex(PathVertex::Line(q));
    // With 40 notches this closes a ring of 1 + 4 * 40 + 3 = 164 vertices.
    for (int i = 0; i < points.size(); ++i)
        p->AddPrim(PathPrim::LineType, i, (i + 1) % points.size());
    return p;
}

void BM_FindSlots(benchmark::State& state)
{
    const int parts = int(state.range(0));
    LayerEntry entry;
    CutSetting layer;
    layer.SetLayerEntry(&entry);
    std::vector<std::unique_ptr<PathShape>> owned;
    QVector<Shape*> shapes;
    for (int i = 0; i < parts; ++i) {
        // Parts stand 40 to a row with gaps of 10 both ways, so neighbours never touch.
        owned.push_back(NotchedPart(float(i % 40) * 310.0f, float(i / 40) * 70.0f, 40, &layer));
        shapes << owned.back().get();
    }
    SlotResizer resizer;
    resizer.tree.logTiming = false;
    resizer.SetShapes(shapes);
    // This equals the notch width that NotchedPart draws, so the search has slots to find.
    resizer.oldSize = 3.0f;
    resizer.newSize = 4.0f;
    resizer.SetTolerance(0.01f);
    resizer.mode = SlotResizer::SlotWidth;
    for (auto _ : state) {
        resizer.FindSlots();
        benchmark::DoNotOptimize(resizer.matches.size());
    }
    state.counters["matches"] = double(resizer.matches.size());
}
BENCHMARK(BM_FindSlots)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
