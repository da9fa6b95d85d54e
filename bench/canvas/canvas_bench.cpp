#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <chrono>
#include <thread>

#include "../largedesign.h"
#include "canvas/editwindow.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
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

// The project benchmark's large design: 2,000 open-looking paths of 500
// random vertices each (closed line rings) spread over 600 x 400 mm, one
// line layer, seen at fit zoom. Each segment crosses a good part of the
// view, so the frame is bound by the pixels the strokes cover.
struct LargeDesign {
    AppState state;
    CutSetting* layer = nullptr;
    explicit LargeDesign(bool antialiasing)
    {
        state.preferences = MakeOwned<Preferences>();
        state.workArea.width = 600.0f;
        state.workArea.height = 400.0f;
        state.preferences->Antialiasing = antialiasing;
        auto l = MakeOwned<CutSetting>();
        LayerEntry entry;
        entry.color = QColor(0, 0, 220);
        entry.kind = 1;
        entry.isPrivate = true;
        l->SetLayerEntry(&entry);
        l->GetSubLayer().type = CutType::Line;
        state.vectorLayers.push_back(std::move(l));
        layer = state.vectorLayers.back().get();
        state.document = MakeOwned<Document>();
        state.document->SetPathDataSharing(true);
        largedesign::Lcg rng;
        for (int p = 0; p < largedesign::kPaths; ++p) {
            std::unique_ptr<PathShape> path = largedesign::NextPath(rng);
            path->layer = layer;
            state.document->AddShape(std::move(path), true);
        }
    }
};

constexpr int kCanvasW = 1200;
constexpr int kCanvasH = 800;

// Frames until the canvas has the whole design on it: its long outlines
// are drawn away from the window's thread and the canvas repaints when
// their picture is ready.
void RenderUntilDrawn(EditWindow& canvas, QPixmap& target)
{
    canvas.render(&target);
    while (canvas.DesignPicturePending())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    canvas.render(&target);
}

// The first frame of the design in a new canvas, until the design is on
// it: what the user waits for after the file is read. With "selected" every
// shape is selected (Ctrl+A): the outlines are dashed.
void BM_LargeDesignFirstFrame(benchmark::State& st)
{
    LargeDesign design(st.range(0) != 0);
    if (st.range(1) != 0)
        for (Shape* s = design.state.document->GetFirstShape(); s; s = s->Next())
            s->selected = true;
    QPixmap target(kCanvasW, kCanvasH);
    for (auto _ : st) {
        EditWindow canvas;
        canvas.resize(kCanvasW, kCanvasH);
        canvas.ZoomToRect(QPointF(0, 0), QPointF(600, 400));
        RenderUntilDrawn(canvas, target);
    }
}
BENCHMARK(BM_LargeDesignFirstFrame)
    ->ArgNames({"aa", "selected"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A repaint with nothing changed (a menu closed over the canvas, the cursor
// moved).
void BM_LargeDesignRepaint(benchmark::State& st)
{
    LargeDesign design(st.range(0) != 0);
    QPixmap target(kCanvasW, kCanvasH);
    EditWindow canvas;
    canvas.resize(kCanvasW, kCanvasH);
    canvas.ZoomToRect(QPointF(0, 0), QPointF(600, 400));
    RenderUntilDrawn(canvas, target);
    for (auto _ : st)
        canvas.render(&target);
}
BENCHMARK(BM_LargeDesignRepaint)->ArgNames({"aa"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A view change (0: the window resized, every iteration to the other of
// two sizes; 1: the view scrolled by 40 pixels, up and down in turn). With
// ready 0 the time is the frame the user sees at once (the last picture
// moved to the new view); with ready 1 until the new picture is on it.
void BM_LargeDesignViewChange(benchmark::State& st)
{
    LargeDesign design(true);
    const bool scroll = st.range(0) != 0;
    const bool ready = st.range(1) != 0;
    QPixmap target(kCanvasW, kCanvasH);
    EditWindow canvas;
    canvas.resize(kCanvasW, kCanvasH);
    canvas.ZoomToRect(QPointF(0, 0), QPointF(600, 400));
    RenderUntilDrawn(canvas, target);
    int step = 0;
    for (auto _ : st) {
        ++step;
        if (scroll)
            canvas.PanByPixels(0.0f, (step % 2) != 0 ? 40.0f : -40.0f);
        else
            canvas.resize(kCanvasW - (step % 2) * 40, kCanvasH - (step % 2) * 30);
        if (ready) {
            RenderUntilDrawn(canvas, target);
        } else {
            canvas.render(&target);
            st.PauseTiming();
            RenderUntilDrawn(canvas, target);
            st.ResumeTiming();
        }
    }
}
BENCHMARK(BM_LargeDesignViewChange)
    ->ArgNames({"scroll", "ready"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
