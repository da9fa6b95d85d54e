/*
 * Times two interactive canvas actions, a hover of the scissor tool and a keystroke in the text
 * tool, on a canvas that is never shown. Each benchmark builds its own Bench, picks a tool by
 * number with SetTool and drives it as a user would. Scene building stays outside the timed loop.
 * The hover is measured without drawing, while the keystroke includes rendering the canvas into a
 * pixmap.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include "canvas/editwindow.h"
#include "canvas/scissortool.h"
#include "canvas/texttool.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

struct Bench {
    Bench()
    {
        state.preferences = MakeOwned<Preferences>();
        state.preferences->DefaultFontName = QStringLiteral("DejaVu Sans");
        state.preferences->DefaultFontHeight = 5.0f;
        state.workArea.width = 400.0f;
        state.workArea.height = 300.0f;
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        auto setting = MakeOwned<CutSetting>();
        entry.color = QColor(0, 0, 220);
        entry.kind = 1;
        setting->SetLayerEntry(&entry);
        state.vectorLayers.push_back(std::move(setting));
        // Taken from the list because the move above has emptied the local owner.
        layer = state.vectorLayers.back().get();
        canvas.resize(800, 600);
        canvas.ZoomToRect(QPointF(0, 0), QPointF(400, 300));
        canvas.UpdateViewTransform();
    }
    // Declared before the canvas, so it is built first and destroyed last.
    AppState state;
    LayerEntry entry;
    CutSetting* layer = nullptr;
    EditWindow canvas;
};

// One hover of the scissor tool over a path of 1,000 segments crossed by
// 1,000 lines: the nearest segment, the crossings and the piece.
void BM_ScissorHover(benchmark::State& st)
{
    Bench b;
    auto path = std::make_unique<PathShape>();
    const int segments = 1000;
    for (int i = 0; i <= segments; ++i)
        path->AddVertex(PathVertex::Line(10.0f + 0.38f * float(i), 150.0f + ((i & 1) ? 0.2f : 0.0f)));
    for (int i = 0; i < segments; ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    path->layer = b.layer;
    b.state.document->AddShape(std::move(path), true);
    for (int k = 0; k < 1000; ++k) {
        auto line = std::make_unique<PathShape>();
        const float x = 10.19f + 0.38f * float(k);
        line->AddVertex(PathVertex::Line(x, 100.0f));
        line->AddVertex(PathVertex::Line(x, 200.0f));
        line->AddPrim(PathPrim::LineType, 0, 1);
        line->layer = b.layer;
        b.state.document->AddShape(std::move(line), true);
    }
    b.canvas.SetTool(18);
    auto* tool = dynamic_cast<ScissorTool*>(b.canvas.Tool());
    int step = 0;
    for (auto _ : st) {
        // Alternate between two spots so every move prepares anew.
        tool->MouseMove(Point2(200.0f + ((step++ & 1) ? 0.38f : 0.0f), 150.05f));
        benchmark::DoNotOptimize(tool->Trimmable());
    }
    // Looks only at what the last move left behind.
    if (!tool->Trimmable() && !tool->Target())
        st.SkipWithError("the hover found nothing");
}
BENCHMARK(BM_ScissorHover)->Unit(benchmark::kMillisecond);

// One keystroke into a new text of 2,000 characters, with the frame that
// shows it.
void BM_TextKeystroke(benchmark::State& st)
{
    Bench b;
    b.canvas.SetTool(6);
    auto* tool = dynamic_cast<TextTool*>(b.canvas.Tool());
    tool->MousePress(Point2(20, 150));
    tool->MouseRelease(Point2(20, 150));
    QString start;
    // Every 60th character is a line break, giving 33 full lines of 59 letters and a last one of
    // 20.
    for (int i = 0; i < 2000; ++i)
        start += (i % 60 == 59) ? QChar('\n') : QChar('a' + i % 26);
    tool->InputMethod(start);
    QPixmap target(800, 600);
    // Draws once before timing, so first-frame work is not counted.
    b.canvas.render(&target);
    for (auto _ : st) {
        // Each pass leaves its letter in place, so the text grows by one character per iteration.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        // sendEvent returns only after the key is handled, so the render below comes after the
        // edit.
        QApplication::sendEvent(&b.canvas, &key);
        b.canvas.render(&target);
    }
    tool->FinishOrCancel();
}
BENCHMARK(BM_TextKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
