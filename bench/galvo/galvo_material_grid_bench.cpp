// The galvo material test's grid rebuilt as on a spin-box change: 40 x 40
// cells with their labels, titles, summary and border (about 1,700 shapes
// and 1,600 generated layer settings) on a galvo device. The rebuild must
// stay under 100 ms, so that typing into a box keeps up.
//
//   build-release/bench/galvo/bench_galvo --benchmark_filter=MaterialGrid

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <benchmark/benchmark.h>

#include "document/cutsetting.h"
#include "foundation/appstate.h"
#include "galvo/materialtest_galvo.h"
#include "galvo/materialtestgalvo.h"
#include "support/fakegalvoprotocol.h"
#include "ui_materialtest_galvo.h"

namespace {

void BM_MaterialGrid40x40(benchmark::State& state)
{
    AppState app;
    CutSetting cell, text, border;
    MaterialTestGalvo::Copies() = {&cell, &text, &border};
    FakeGalvoProtocol galvo;
    MaterialTest_Galvo dialog;
    dialog.SetProtocol(&galvo);
    dialog.Form()->sbXCount->setValue(40);
    dialog.Form()->sbYCount->setValue(40);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        dialog.Form()->sbXSize->setValue(wide ? 6 : 5);
        dialog.BuildTestGrid();
    }
    state.counters["settings"] = double(dialog.GeneratedSettings().size());
    MaterialTestGalvo::ClearCopies();
}
BENCHMARK(BM_MaterialGrid40x40)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
