// Rotary slice planning of a long design: 10,000 short paths spread over
// 300 mm along the rotary axis, cut into bands at a split of 5 mm (about 60
// bands) and at the motor's step length (0.0314 mm with 5000 steps on a
// 50 mm object: about 9,550 bands). Planning runs on the UI thread at
// Start, so it must stay well under a second.
//
//   build-release/bench/galvo/bench_galvo --benchmark_filter=RotaryPlan

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <memory>
#include <vector>

#include "document/pathshape.h"
#include "galvo/rotaryslice.h"
#include "gcode/galvorotarysettings.h"

namespace {

struct RotaryBenchDesign {
    std::vector<std::unique_ptr<PathShape>> owned;
    QList<Shape*> list;
    RotaryBenchDesign()
    {
        QRandomGenerator random(21107);
        for (int i = 0; i < 10000; ++i) {
            const float x = float(random.bounded(298.0));
            const float y = float(random.bounded(200.0));
            auto path = std::make_unique<PathShape>();
            const int a = path->AddVertex(PathVertex::Line(Point2(x, y)));
            const int b = path->AddVertex(PathVertex::Line(Point2(x + 2, y + 1)));
            path->AddPrim(0, a, b);
            path->GetBounds();
            list.append(path.get());
            owned.push_back(std::move(path));
        }
    }
};

void RotaryPlan(benchmark::State& state, bool stepBands)
{
    static RotaryBenchDesign design;
    GalvoRotarySettings settings;
    const RotaryGeometry geometry = RotaryPlanning::MakeGeometry(settings, 0, 300, 200);
    RotaryPlanning::PlanOptions options;
    options.split = stepBands ? geometry.circumference / settings.steps : 5.0f;
    options.overlap = 0.1f;
    size_t slices = 0;
    for (auto _ : state) {
        RotaryPlanning::Plan plan = RotaryPlanning::PlanSlices(design.list, geometry, options);
        slices = plan.slices.size();
        benchmark::DoNotOptimize(slices);
    }
    state.counters["slices"] = double(slices);
}

void BM_RotaryPlanSplit5mm(benchmark::State& state) { RotaryPlan(state, false); }
void BM_RotaryPlanStepBands(benchmark::State& state) { RotaryPlan(state, true); }

} // namespace

BENCHMARK(BM_RotaryPlanSplit5mm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotaryPlanStepBands)->Unit(benchmark::kMillisecond)->UseRealTime();
