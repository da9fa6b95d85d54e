// DXFTranslator::Import on a generated drawing of 200,000 LINEs and 20,000
// LWPOLYLINEs (half of the lines end where another begins), with joining of
// open paths ("DXFAutoClose") off and on. The file is written to
// $TMPDIR/kx_bench_dxfimport.dxf, so that dxfimport_reference.py beside this
// file can time python3-ezdxf on the same bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>

#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "translators/dxf/dxftranslator.h"

namespace {

struct DxfSequence {
    uint64_t state = 20261215;
    double Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53);
    }
};

QByteArray Pair(int code, const QByteArray& value)
{
    return QByteArray::number(code).rightJustified(3, ' ') + '\n' + value + '\n';
}

QByteArray Num(double v)
{
    return QByteArray::number(v, 'f', 4);
}

QByteArray MakeDxfDrawing()
{
    DxfSequence r;
    QByteArray dxf;
    dxf.reserve(40 * 1000 * 1000);
    dxf += Pair(0, "SECTION") + Pair(2, "HEADER") + Pair(9, "$ACADVER") + Pair(1, "AC1015")
        + Pair(9, "$INSUNITS") + Pair(70, "4") + Pair(0, "ENDSEC");
    dxf += Pair(0, "SECTION") + Pair(2, "TABLES") + Pair(0, "TABLE") + Pair(2, "LAYER") + Pair(70, "2");
    dxf += Pair(0, "LAYER") + Pair(2, "A") + Pair(70, "0") + Pair(62, "1") + Pair(6, "CONTINUOUS");
    dxf += Pair(0, "LAYER") + Pair(2, "B") + Pair(70, "0") + Pair(62, "5") + Pair(6, "CONTINUOUS");
    dxf += Pair(0, "ENDTAB") + Pair(0, "ENDSEC");
    dxf += Pair(0, "SECTION") + Pair(2, "ENTITIES");
    double x = 0.0, y = 0.0;
    for (int i = 0; i < 200000; ++i) {
        // Chains of ten touching lines, then a jump.
        if (i % 10 == 0) {
            x = r.Next() * 600.0;
            y = r.Next() * 400.0;
        }
        const double nx = x + (r.Next() - 0.5) * 10.0, ny = y + (r.Next() - 0.5) * 10.0;
        dxf += Pair(0, "LINE") + Pair(5, QByteArray::number(0x100 + i, 16)) + Pair(100, "AcDbEntity")
            + Pair(8, (i / 10) % 2 ? "A" : "B") + Pair(100, "AcDbLine") + Pair(10, Num(x)) + Pair(20, Num(y)) + Pair(30, "0") + Pair(11, Num(nx)) + Pair(21, Num(ny))
            + Pair(31, "0");
        x = nx;
        y = ny;
    }
    for (int i = 0; i < 20000; ++i) {
        // The subclass markers a release 2000 reader looks for.
        dxf += Pair(0, "LWPOLYLINE") + Pair(5, QByteArray::number(0x40000 + i, 16)) + Pair(100, "AcDbEntity")
            + Pair(8, i % 2 ? "A" : "B") + Pair(100, "AcDbPolyline") + Pair(90, "6") + Pair(70, i % 3 ? "1" : "0");
        const double cx = r.Next() * 600.0, cy = r.Next() * 400.0;
        for (int k = 0; k < 6; ++k) {
            dxf += Pair(10, Num(cx + 5.0 * r.Next())) + Pair(20, Num(cy + 5.0 * r.Next()));
            if (k % 2)
                dxf += Pair(42, Num(r.Next() - 0.5));
        }
    }
    dxf += Pair(0, "ENDSEC") + Pair(0, "EOF");
    return dxf;
}

const QByteArray& Drawing()
{
    static const QByteArray drawing = MakeDxfDrawing();
    static const bool written = [] {
        QFile out(QDir::temp().filePath(QStringLiteral("kx_bench_dxfimport.dxf")));
        return out.open(QIODevice::WriteOnly) && out.write(drawing) == drawing.size();
    }();
    (void)written;
    return drawing;
}

void ImportDrawing(benchmark::State& state, float autoClose)
{
    const QByteArray& drawing = Drawing();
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

} // namespace
