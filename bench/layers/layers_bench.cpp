// The layer list rebuilt over a design of 100,000 shapes on ten layers, with
// the debug log off (the use counts are not walked) and on (a fresh count of
// every shape is compared with the use counts and logged).
// One step of the layer editor's tab spacing on a layer of 10,000
// rectangles with automatic tabs, until every shape's tabs are regenerated.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTemporaryDir>

#include "app/mainwindow.h"
#include "app/runapplication.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "layers/cutsettingedit.h"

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

void BM_TabSpacingStep(benchmark::State& st)
{
    AppState state;
    MainWindow window;
    CutSetting* layer = GetCutSetting(5, false);
    layer->GetSubLayer().tabsEnabled = true;
    layer->UpdateTabsEnabled();
    layer->manualTabs = false;
    layer->tabsUseSpacing = true;
    layer->tabSpacing = 10.0f;
    QVector<Shape*> shapes;
    for (int i = 0; i < 10000; ++i) {
        auto rect = std::make_unique<RectShape>(4.0f, 3.0f);
        rect->Translate(Point2{float(i % 100) * 10.0f, float(i / 100) * 10.0f});
        rect->layer = layer;
        shapes.append(rect.get());
        state.document->AddShape(std::move(rect), true);
    }
    CutSettingEdit editor(&window);
    editor.SetupLayers({layer}, 0, nullptr);
    auto* spacing = editor.findChild<QDoubleSpinBox*>(QStringLiteral("sbTabSpacing"));
    if (!spacing) {
        st.SkipWithError("the editor has no tab spacing box");
        return;
    }
    for (Shape* s : shapes)
        s->GetTabs(false, false);
    double value = spacing->value();
    qint64 tabs = 0;
    for (auto _ : st) {
        value = value == 10.0 ? 11.0 : 10.0;
        spacing->setValue(value);
        tabs = 0;
        for (Shape* s : shapes)
            tabs += s->GetTabs(false, false).size();
    }
    st.counters["tabs"] = double(tabs);
}
BENCHMARK(BM_TabSpacingStep)->Unit(benchmark::kMillisecond);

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
