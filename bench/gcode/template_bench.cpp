// The custom G-code devices write every move through the template engine:
// nanoseconds per "move_cut" expansion of the GRBL flavour (x and y change on
// every move, power and speed only now and then, as in a job), and per
// number text (FormatNumber with its QString, FormatNumberToBuffer alone,
// and the fixed flavours' AppendNumber as a baseline).

#include "gcode/gcodeprofiles.h"
#include "gcode/protocol_grbl.h"
#include "gcode/gcodetemplateengine.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

namespace {

void BM_MoveCutExpansion(benchmark::State& state)
{
    GCodeTemplateEngine engine;
    engine.Configure(QLatin1Char(';'), QChar(), false);
    GCodeProfiles profiles(&engine);
    profiles.flavor = 1;
    profiles.ReadDefaultsJson();
    profiles.LoadDefaultBlocks(false);
    const QString name = QStringLiteral("move_cut");
    GCodeTemplateValues values;
    values.SetPower(500);
    values.SetSpeed(20);
    QByteArray out;
    out.reserve(64 << 20);
    long long i = 0;
    for (auto _ : state) {
        const float t = float(i % 4096);
        values.SetXY(engine.RoundValue(10.0f + t * 0.137f, false), engine.RoundValue(20.0f + t * 0.071f, false), false);
        if (i % 64 == 0)
            values.SetPower(float(400 + i % 200));
        if (!engine.ExpandBlock(name, out, values, false))
            state.SkipWithError("expansion failed");
        if (out.size() > (60 << 20))
            out.resize(0);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveCutExpansion);

void BM_FormatNumber(benchmark::State& state)
{
    long long i = 0;
    for (auto _ : state) {
        const QString text = GCodeTemplateEngine::FormatNumber(float(i % 100000) * 0.0137f - 300.0f, 3);
        benchmark::DoNotOptimize(text);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumber);

void BM_FormatNumberToBuffer(benchmark::State& state)
{
    char buffer[GCodeTemplateEngine::kNumberBufferSize];
    long long i = 0;
    for (auto _ : state) {
        const int n = GCodeTemplateEngine::FormatNumberToBuffer(buffer, float(i % 100000) * 0.0137f - 300.0f, 3);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberToBuffer);

// Baseline: the number writer of the fixed G-code flavours, same values.
void BM_AppendNumberBaseline(benchmark::State& state)
{
    Protocol_GRBL grbl;
    QByteArray out;
    out.reserve(64);
    long long i = 0;
    for (auto _ : state) {
        out.resize(0);
        grbl.AppendNumber(float(i % 100000) * 0.0137f - 300.0f, 3, out);
        benchmark::DoNotOptimize(out.constData());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendNumberBaseline);

} // namespace
