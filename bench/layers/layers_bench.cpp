// The layer list rebuilt over a design of 100,000 shapes on ten layers, with
// the debug log off (the use counts are not walked) and on (a fresh count of
// every shape is compared with the use counts and logged).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/mainwindow.h"
#include "app/runapplication.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"

namespace {

void BM_RebuildLayerList(benchmark::State& st)
{
    AppState state;
    MainWindow window;
    for (int i = 0; i < 100000; ++i) {
        auto rect = std::make_unique<RectShape>(0.4f, 0.4f);
        rect->layer = GetCutSetting(i % 10, false);
        state.document->AddShape(std::move(rect), true);
    }
    AppState::DebugLogging = st.range(0) != 0;
    for (auto _ : st)
        window.RebuildCutSettingsTree();
    AppState::DebugLogging = false;
    st.counters["rows"] = 10;
}
BENCHMARK(BM_RebuildLayerList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("KX_SETTINGSFOLDER", settings.path().toUtf8());
    QApplication app(argc, argv);
    RegisterAppResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
