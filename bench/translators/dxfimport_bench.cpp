// DXFTranslator::Import on a generated drawing of 200,000 LINEs and 20,000
// LWPOLYLINEs (half of the lines end where another begins), with joining of
// open paths ("DXFAutoClose") off and on; and on a mixed drawing of 50,000
// entities (lines, circles, arcs, light polylines with bulges, ellipses and
// cubic splines on ten layers). The files are written to
// $TMPDIR/kx_bench_dxfimport.dxf and $TMPDIR/kx_bench_dxfimport_mixed.dxf, so
// that dxfimport_reference.py beside this file can time python3-ezdxf on the
// same bytes. BM_DxfImportFile reads the file named by $KX_BENCH_DXF_FILE
// (a drawing another program wrote, such as ezdxf_drawing.py's), and is
// skipped without it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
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
    const QByteArray path = qgetenv("KX_BENCH_DXF_FILE");
    QFile in(QString::fromLocal8Bit(path));
    if (path.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        state.SkipWithError("KX_BENCH_DXF_FILE names no readable file");
        return;
    }
    ImportDrawing(state, 0.0f, in.readAll());
}
BENCHMARK(BM_DxfImportFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
