// Dragging one node of a 100,000-vertex path with the node edit tool: each
// mouse move snaps, takes the previous edit back and applies the next (the
// record), and the canvas draws the frame with every node marker of the
// path. Goal: under 50 ms per move, record and frame together.
#include <benchmark/benchmark.h>

#include <QPixmap>

#include "canvas/editwindow.h"
#include "canvas/nodeedittool.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"
#include "services/preferences.h"
#include "undo/undochangeselection.h"
#include "undo/undolist.h"

namespace {

class NodeDragSelection : public SelectionService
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

// Arguments: vertices, whether each move also draws a frame.
void BM_NodeDrag(benchmark::State& st)
{
    const int n = int(st.range(0));
    const bool frame = st.range(1) != 0;
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    state.workArea.width = 400.0f;
    state.workArea.height = 300.0f;
    state.undoList = MakeOwned<UndoList>();
    NodeDragSelection selection;
    state.selection = &selection;

    auto layer = MakeOwned<CutSetting>();
    LayerEntry entry;
    entry.color = QColor(0, 0, 220);
    entry.kind = 1;
    entry.isPrivate = true;
    layer->SetLayerEntry(&entry);
    state.vectorLayers.push_back(std::move(layer));

    // Rows of 1,000 vertices 0.4 mm apart, 3 mm between rows, one open path.
    auto path = std::make_unique<PathShape>();
    path->layer = state.vectorLayers.back().get();
    for (int i = 0; i < n; ++i) {
        const int row = i / 1000, col = i % 1000;
        const float x = (row % 2 ? 999 - col : col) * 0.4f;
        path->AddVertex(PathVertex::Line(x, 2.0f + float(row) * 3.0f));
        if (i > 0)
            path->AddPrim(PathPrim::LineType, i - 1, i);
    }
    PathShape* p = path.get();
    state.document = MakeOwned<Document>();
    state.document->AddShape(std::move(path), false);
    selection.SetSelection({p});

    EditWindow canvas;
    canvas.resize(800, 600);
    canvas.ZoomToRect(QPointF(0, 0), QPointF(400, 300));
    canvas.SetTool(11);
    auto* tool = static_cast<NodeEditTool*>(canvas.Tool());
    QPixmap target(800, 600);
    canvas.render(&target);  // builds the outline and bounds once

    // Grab the middle vertex and start the drag.
    const PathVertex& v = p->verts[n / 2];
    const Point2 grabbed(v.x, v.y);
    tool->MousePress(grabbed);
    tool->MouseMove(grabbed + Point2(5, 5));
    int i = 0;
    for (auto _ : st) {
        const float d = 5.0f + float(i++ % 20);
        tool->MouseMove(grabbed + Point2(d, d * 0.5f));
        if (frame)
            canvas.render(&target);
    }
    tool->MouseRelease(grabbed + Point2(5, 5));
    canvas.SetTool(0);
    state.undoList->Clear();
    selection.list.Clear();
}
BENCHMARK(BM_NodeDrag)
    ->ArgNames({"vertices", "frame"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
