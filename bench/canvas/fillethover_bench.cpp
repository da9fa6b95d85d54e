// Hovering the corners of a 10,000-prim path with the fillet tool: each
// mouse move finds the nearest node and segment, checks the corner between
// two lines and, where that fails, runs the curved solver. The path mixes
// line corners with room for the arc, corners whose short side forces the
// solver to reach further, and corners between curves. Goal: under 16 ms a
// mouse move.
#include <benchmark/benchmark.h>

#include <cmath>

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/fillettool.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

class BenchSelection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            list.Add(s);
    }
    ShapeList list;
};

class BenchHost : public EditWindowHost
{
public:
    void SetToolMode(int) override {}
    void DeleteSelection(bool) override {}
    void FrameSelection() override {}
    Core_MachineControl* MachineControl() const override { return nullptr; }
    void RotateSelection(float) override {}
    void SetHighlitMessage(const QString&, bool) override {}
    void ClearHighlitMessage_Slot() override {}
    void RunCommand(HostCommand) override {}
    float GetFilletRadius() const override { return radius; }
    float radius = 1.0f;
};

// Argument: the radius (mm). 1 mm fits most line corners; 3 mm sends the
// short-sided corners to the curved solver.
void BM_FilletHover(benchmark::State& st)
{
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    state.workArea.width = 400.0f;
    state.workArea.height = 300.0f;
    state.undoList = MakeOwned<UndoList>();
    BenchSelection selection;
    state.selection = &selection;
    auto layer = MakeOwned<CutSetting>();
    LayerEntry entry;
    entry.color = QColor(0, 0, 220);
    entry.kind = 1;
    entry.isPrivate = true;
    layer->SetLayerEntry(&entry);
    state.vectorLayers.push_back(std::move(layer));

    // A closed zigzag of 10,000 prims over 100 rows: long teeth (4 mm),
    // short chamfer-like steps (0.8 mm) and every fifth tooth a curve.
    const int n = 10000;
    auto path = std::make_unique<PathShape>();
    path->layer = state.vectorLayers.back().get();
    for (int i = 0; i < n; ++i) {
        const int row = i / 100, col = i % 100;
        const float x = 4.0f + float(col) * 3.9f;
        const float y = 4.0f + float(row) * 2.9f + ((col % 2) ? (col % 3 ? 0.8f : 2.4f) : 0.0f);
        path->AddVertex(PathVertex::Line(row % 2 ? 4.0f + 99 * 3.9f - (x - 4.0f) : x, y));
    }
    for (int i = 0; i < n; ++i) {
        path->AddPrim(i % 5 == 4 ? PathPrim::BezierType : PathPrim::LineType, i, (i + 1) % n);
        if (i % 5 == 4) {
            const Point2 a = path->verts[i].Pos(), b = path->verts[(i + 1) % n].Pos();
            const Point2 d = b - a;
            path->verts.Edit(i).SetC0(a + Point2(d.x / 3 - d.y * 0.3f, d.y / 3 + d.x * 0.3f));
            path->verts.Edit((i + 1) % n).SetC1(a + Point2(d.x * 2 / 3 - d.y * 0.3f, d.y * 2 / 3 + d.x * 0.3f));
        }
    }
    PathShape* p = path.get();
    state.document = MakeOwned<Document>();
    state.document->AddShape(std::move(path), false);
    selection.SetSelection({p});

    BenchHost host;
    host.radius = float(st.range(0));
    EditWindow canvas;
    canvas.SetHost(&host);
    canvas.resize(800, 600);
    canvas.ZoomToRect(QPointF(0, 0), QPointF(400, 300));
    canvas.SetTool(8);
    auto* tool = static_cast<FilletTool*>(canvas.Tool());
    p->GetBounds();
    int i = 0, fits = 0;
    for (auto _ : st) {
        const int v = (i * 7919) % n;
        ++i;
        tool->MouseMove(p->verts[v].Pos());
        fits += tool->Status() == FilletStatus::Fits;
    }
    st.counters["fits"] = benchmark::Counter(double(fits) / std::max(1, i));
    canvas.SetTool(0);
    selection.list.Clear();
}
BENCHMARK(BM_FilletHover)->ArgNames({"radius"})->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
