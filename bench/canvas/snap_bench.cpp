#include <benchmark/benchmark.h>

#include <memory>

#include "canvas/editwindow.h"
#include "canvas/snapping.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

namespace {

// One snap of the pointer, as every mouse move of a drawing tool makes it:
// grid and object snapping over 10,000 squares (100 x 100, 3 mm apart, 2 mm
// wide) on a 400 x 400 mm bed at fit zoom on an 800 x 600 canvas. The
// pointer walks across the squares so that every snap finds candidates.
void BM_SnapPoint(benchmark::State& st)
{
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    state.workArea.width = 400.0f;
    state.workArea.height = 400.0f;
    state.document = MakeOwned<Document>();
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j) {
            auto path = std::make_unique<PathShape>();
            const float x = 50.0f + 3.0f * i, y = 50.0f + 3.0f * j;
            path->AddVertex(PathVertex::Line(x, y));
            path->AddVertex(PathVertex::Line(x + 2, y));
            path->AddVertex(PathVertex::Line(x + 2, y + 2));
            path->AddVertex(PathVertex::Line(x, y + 2));
            for (int k = 0; k < 4; ++k)
                path->AddPrim(0, k, (k + 1) % 4);
            state.document->AddShape(std::move(path), false);
        }
    }
    EditWindow canvas;
    canvas.resize(800, 600);
    canvas.ZoomToRect(QPointF(0, 0), QPointF(400, 400));
    int step = 0;
    for (auto _ : st) {
        Point2 p(50.0f + 0.37f * float(step % 800), 50.0f + 0.29f * float((step / 800) % 1000));
        SnapResult r;
        SnapPointByPreferences(p, nullptr, -1, -1, &r, 0, false);
        benchmark::DoNotOptimize(p);
        ++step;
    }
}
BENCHMARK(BM_SnapPoint)->Unit(benchmark::kMillisecond);

}  // namespace
