// HPGLTranslator::Import and GCodeTranslator::Import on generated 50 MB
// files: an HPGL plot of short pen-down runs with a few pens and arcs, and
// a G-code job of cuts at changing power with arcs and rapid moves. Both are
// written to $TMPDIR (kx_bench_plotimport.plt and .nc), so that
// plotimport_reference.sh beside this file can time Debian's hp2xx on the
// same plot.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "translators/gcode/gcodetranslator.h"
#include "translators/hpgl/hpgltranslator.h"

namespace {

// A floor, not an exact size: the builders test it before each run, so a file ends up to one run
// and its closing commands longer.
constexpr int kTargetBytes = 50 * 1000 * 1000;

// A 64-bit linear congruential generator with a fixed seed. Each builder starts its own, so both
// files have the same bytes on every run and neither depends on which is built first.
struct PlotSequence {
    uint64_t state = 20261215;
    int Next(int range)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Uses the top 31 bits, since the low bits of such a generator repeat after short periods.
        // The result lies in 0 to range - 1, so range must be above zero.
        return int((state >> 33) % uint64_t(range));
    }
};

// A failed open is passed over silently; the benchmarks here import the bytes in memory, not the
// file.
void WriteBeside(const QByteArray& bytes, const char* name)
{
    QFile out(QDir::temp().filePath(QString::fromLatin1(name)));
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
}

const QByteArray& Plot()
{
    static const QByteArray plot = [] {
        PlotSequence r;
        QByteArray p;
        // The slack holds the last run and the closing commands, so the buffer need not grow.
        p.reserve(kTargetBytes + 4096);
        p += "IN;SP1;";
        int x = 0, y = 0;
        for (int run = 0; p.size() < kTargetBytes; ++run) {
            // A new pen every 500 runs, cycling through 1 to 8: run 0 gives pen 1, run 3500 pen 8,
            // run 4000 pen 1 again.
            if (run % 500 == 0)
                p += "SP" + QByteArray::number(1 + run / 500 % 8) + ";";
            x = r.Next(40000);
            y = r.Next(30000);
            p += "PU" + QByteArray::number(x) + "," + QByteArray::number(y) + ";";
            for (int k = 0; k < 20; ++k) {
                x += r.Next(400) - 200;
                y += r.Next(400) - 200;
                p += "PD" + QByteArray::number(x) + "," + QByteArray::number(y) + ";";
            }
            // A 90 degree arc about a centre 100 units to the right. Its end point need not be
            // tracked, because the next run starts with an absolute PU.
            if (run % 10 == 0)
                p += "AA" + QByteArray::number(x + 100) + "," + QByteArray::number(y) + ",90;";
        }
        p += "PU;SP0;";
        WriteBeside(p, "kx_bench_plotimport.plt");
        return p;
    }();
    return plot;
}

const QByteArray& Job()
{
    static const QByteArray job = [] {
        PlotSequence r;
        QByteArray g;
        g.reserve(kTargetBytes + 4096);
        g += "; generated job\nG21\nG90\nM3\n";
        double x = 0, y = 0;
        for (int run = 0; g.size() < kTargetBytes; ++run) {
            x = r.Next(400000) / 1000.0;
            y = r.Next(300000) / 1000.0;
            g += "G0 X" + QByteArray::number(x, 'f', 3) + " Y" + QByteArray::number(y, 'f', 3) + "\n";
            g += "G1 S" + QByteArray::number(100 + r.Next(900)) + "\n";
            for (int k = 0; k < 20; ++k) {
                x += (r.Next(4000) - 2000) / 1000.0;
                y += (r.Next(4000) - 2000) / 1000.0;
                g += "G1 X" + QByteArray::number(x, 'f', 3) + " Y" + QByteArray::number(y, 'f', 3) + "\n";
            }
            // A counterclockwise quarter circle of radius 1: from 50,20 the centre is 49,20 and
            // the end 49,21. x and y stay behind, as the next G0 is absolute.
            if (run % 10 == 0)
                g += "G3 X" + QByteArray::number(x - 1.0, 'f', 3) + " Y" + QByteArray::number(y + 1.0, 'f', 3)
                    + " I-1 J0\n";
        }
        g += "M5\n";
        WriteBeside(g, "kx_bench_plotimport.nc");
        return g;
    }();
    return job;
}

template <class T>
void Import(benchmark::State& state, const QByteArray& bytes)
{
    qint64 vertices = 0;
    for (auto _ : state) {
        T translator;
        translator.quiet = true;
        // Freed at the end of each pass, so the time includes destroying the shapes.
        std::unique_ptr<Shape> result(translator.Import(bytes.constData(), bytes.size()));
        // Reset so that the counter shows one import, not the sum of them.
        vertices = 0;
        if (result && result->GetType() == ShapeType::Group) {
            for (Shape* s : static_cast<GroupShape*>(result.get())->GetLeafShapes())
                vertices += s->GetType() == ShapeType::Path ? static_cast<PathShape*>(s)->verts.Size() : 1;
        } else if (result) {
            vertices = static_cast<PathShape*>(result.get())->verts.Size();
        }
        benchmark::DoNotOptimize(result.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["MB"] = double(bytes.size()) / 1e6;
    state.counters["vertices"] = double(vertices);
}

void BM_HpglImport50MB(benchmark::State& state)
{
    // Plot() is evaluated before the timed loop starts, which keeps generating and writing the
    // file out of the figure.
    Import<HPGLTranslator>(state, Plot());
}
BENCHMARK(BM_HpglImport50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GCodeImport50MB(benchmark::State& state)
{
    Import<GCodeTranslator>(state, Job());
}
BENCHMARK(BM_GCodeImport50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
