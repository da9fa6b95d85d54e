#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include "canvas/editwindow.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

namespace {

// One frame of an empty 1000 x 1000 mm bed at fit zoom on an 800 x 600
// canvas, with the grid spacing of the argument (hundredths of a mm).
void BM_GridFrame(benchmark::State& st)
{
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    state.workArea.width = 1000.0f;
    state.workArea.height = 1000.0f;
    state.preferences->SetGridSpacing(st.range(0) / 100.0f);
    EditWindow canvas;
    canvas.resize(800, 600);
    canvas.ZoomToRect(QPointF(0, 0), QPointF(1000, 1000));
    QPixmap target(800, 600);
    for (auto _ : st)
        canvas.render(&target);
}
BENCHMARK(BM_GridFrame)->Arg(5)->Arg(1000)->Unit(benchmark::kMillisecond);

// One frame of 20,000 rectangles (200 x 100, 1.8 x 2.8 mm on a 2 x 3 mm
// pitch) filling a 400 x 300 mm bed at fit zoom on an 800 x 600 canvas.
// Arguments: filled view (0/1), antialiasing (0/1).
void BM_ShapesFrame(benchmark::State& st)
{
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    state.workArea.width = 400.0f;
    state.workArea.height = 300.0f;
    state.preferences->FilledView = st.range(0) != 0;
    state.preferences->Antialiasing = st.range(1) != 0;

    auto layer = MakeOwned<CutSetting>();
    LayerEntry entry;
    entry.color = QColor(0, 0, 220);
    entry.kind = 1;
    entry.isPrivate = true;
    layer->SetLayerEntry(&entry);
    layer->GetSubLayer().type = st.range(0) != 0 ? CutType::Fill : CutType::Line;
    state.vectorLayers.push_back(std::move(layer));
    CutSetting* l = state.vectorLayers.back().get();

    state.document = MakeOwned<Document>();
    for (int row = 0; row < 100; ++row) {
        for (int col = 0; col < 200; ++col) {
            auto rect = std::make_unique<RectShape>(0.9f, 1.4f);
            rect->layer = l;
            rect->Translate(Point2(col * 2.0f + 1.0f, row * 3.0f + 1.5f));
            state.document->AddShape(std::move(rect), false);
        }
    }
    EditWindow canvas;
    canvas.resize(800, 600);
    canvas.ZoomToRect(QPointF(0, 0), QPointF(400, 300));
    QPixmap target(800, 600);
    canvas.render(&target);  // builds the outlines and bounds once
    for (auto _ : st)
        canvas.render(&target);
}
BENCHMARK(BM_ShapesFrame)
    ->ArgNames({"filled", "aa"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
