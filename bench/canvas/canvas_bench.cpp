#include <benchmark/benchmark.h>

#include <QApplication>

#include "canvas/editwindow.h"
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

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
