// Linked layers look their entry up by link path every time they are used
// (drawing the layer list, building a job), so the lookup must stay cheap as
// libraries grow.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include "foundation/appstate.h"
#include "libraries/cutlibrarywidget.h"
#include "services/preferences.h"

#include "document/cutsetting.h"
#include "libraries/cutlibrary.h"

namespace {

void FillLibrary(CutLibrary& lib, int entries)
{
    const CutSetting setting;
    for (int i = 0; i < entries; ++i)
        lib.AddEntry(QStringLiteral("Material %1").arg(i % 50), float(i % 40) * 0.5f,
                     QStringLiteral("Cut %1").arg(i), QString(), setting, false);
}

void BM_FindEntryByLinkPath(benchmark::State& state)
{
    CutLibrary lib;
    FillLibrary(lib, int(state.range(0)));
    const QStringList paths = lib.GetLinkPaths();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lib.FindEntryByLinkPath(paths[i]));
        i = (i + 1) % paths.size();
    }
}
BENCHMARK(BM_FindEntryByLinkPath)->Arg(100)->Arg(1000)->Arg(10000);

void BM_ResolveLink(benchmark::State& state)
{
    CutLibrary lib;
    FillLibrary(lib, int(state.range(0)));
    CutSetting layer;
    layer.LinkPath = lib.GetLinkPaths().last();
    for (auto _ : state)
        benchmark::DoNotOptimize(layer.ResolveLink(&lib));
}
BENCHMARK(BM_ResolveLink)->Arg(100)->Arg(10000);

// The library choice lists every library file by its display name; it runs
// on every device change. 50 libraries of 5,000 entries each, with one name
// that is missing and one file that is not a library among them.
void BM_RefreshLibraryChoice(benchmark::State& state)
{
    QTemporaryDir dir;
    AppState app;
    app.preferences = MakeOwned<Preferences>();
    app.cutLibrary = MakeOwned<CutLibrary>();
    CutLibrary lib;
    FillLibrary(lib, 5000);
    for (int i = 0; i < 50; ++i) {
        const QString path = dir.path() + QStringLiteral("/lib%1.ckx").arg(i, 2, 10, QLatin1Char('0'));
        lib.SetDisplayName(QStringLiteral("Library %1").arg(i));
        if (!lib.SaveToFile(path)) {
            state.SkipWithError("could not write the libraries");
            return;
        }
        app.preferences->MaterialLibraries << path;
    }
    app.preferences->MaterialLibraries << dir.path() + QStringLiteral("/missing.ckx");
    CutLibraryWidget dock;
    if (state.range(0) == 0) {
        // The baseline: each file read whole, as a full Load does.
        for (auto _ : state) {
            for (const QString& path : app.preferences->MaterialLibraries) {
                CutLibrary probe;
                benchmark::DoNotOptimize(probe.Load(path));
            }
        }
        return;
    }
    for (auto _ : state)
        dock.RefreshLibraryChoice();
    state.counters["items"] = double(dock.findChild<QComboBox*>(QStringLiteral("cmbLibraryChoice"))->count());
}
// Argument 0: every file read whole (the baseline); 1: the panel's refresh.
BENCHMARK(BM_RefreshLibraryChoice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("KX_SETTINGSFOLDER", settings.path().toLocal8Bit());
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
