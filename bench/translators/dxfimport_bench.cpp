// DXFTranslator::Import on a generated drawing of 200,000 LINEs and 20,000
// LWPOLYLINEs (half of the lines end where another begins), with joining of
// open paths ("DXFAutoClose") off and on; and on a mixed drawing of 50,000
// entities (lines, circles, arcs, light polylines with bulges, ellipses and
// cubic splines on ten layers). The files are written to
// $TMPDIR/kx_bench_dxfimport.dxf and $TMPDIR/kx_bench_dxfimport_mixed.dxf, so
// that dxfimport_reference.py beside this file can time python3-ezdxf on the
// same bytes. BM_DxfImportFile imports the file named by KX_BENCH_DXF_FILE
// (for instance the drawing of bench/translators/ezdxf_drawing.py) with the
// joining of open paths at its default, as File > Import does; without the
// variable it is skipped.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "translators/dxf/dxftranslator.h"
#include "support/dxfimportdrawings.h"

namespace {

using dxfbench::MakeDxfDrawing;
using dxfbench::MakeMixedDrawing;

// A drawing, also written to the temporary folder for the reference script.
QByteArray WrittenDrawing(const QByteArray& drawing, const char* name)
{
    QFile out(QDir::temp().filePath(QLatin1String(name)));
    if (out.open(QIODevice::WriteOnly))
        out.write(drawing);
    return drawing;
}

const QByteArray& MixedDrawing()
{
    static const QByteArray drawing = WrittenDrawing(MakeMixedDrawing(), "kx_bench_dxfimport_mixed.dxf");
    return drawing;
}

const QByteArray& DxfBenchDrawing()
{
    static const QByteArray drawing = WrittenDrawing(MakeDxfDrawing(), "kx_bench_dxfimport.dxf");
    return drawing;
}

void ImportDrawing(benchmark::State& state, float autoClose, const QByteArray& drawing = DxfBenchDrawing())
{
    Preferences* prefs = CurrentPreferences();
    prefs->DXFAutoClose = autoClose;
    int shapes = 0;
    for (auto _ : state) {
        DXFTranslator translator;
        translator.quiet = true;
        std::unique_ptr<Shape> result(translator.Import(drawing.constData(), drawing.size()));
        shapes = result ? static_cast<GroupShape*>(result.get())->CountDescendants() : 0;
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["MB"] = double(drawing.size()) / 1e6;
    state.counters["shapes"] = shapes;
}

void BM_DxfImportNoJoin(benchmark::State& state)
{
    ImportDrawing(state, 0.0f);
}
BENCHMARK(BM_DxfImportNoJoin)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DxfImportJoin(benchmark::State& state)
{
    ImportDrawing(state, 0.01f);
}
BENCHMARK(BM_DxfImportJoin)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DxfImportMixed(benchmark::State& state)
{
    ImportDrawing(state, 0.0f, MixedDrawing());
}
BENCHMARK(BM_DxfImportMixed)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DxfImportFile(benchmark::State& state)
{
    const char* path = std::getenv("KX_BENCH_DXF_FILE");
    if (!path || !*path) {
        state.SkipWithError("KX_BENCH_DXF_FILE names no file");
        return;
    }
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("KX_BENCH_DXF_FILE cannot be read");
        return;
    }
    const QByteArray drawing = file.readAll();
    ImportDrawing(state, PreferenceValues().DXFAutoClose, drawing);
}
BENCHMARK(BM_DxfImportFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
