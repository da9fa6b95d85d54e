// Linked layers look their entry up by link path every time they are used
// (drawing the layer list, building a job), so the lookup must stay cheap as
// libraries grow.

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
