// SVGTranslator::Import on a generated 10 MB drawing: lines, cubics and arcs
// in rotated groups, coloured through two style-sheet classes. The same file
// is written to $TMPDIR/kx_bench_svgimport.svg, so that the reference script
// beside this file can time another reader on it.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>

#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "translators/svg/svgtranslator.h"

namespace {

// A fixed linear congruential sequence, so every run reads the same file.
struct Sequence {
    uint64_t state = 20261214;
    double Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53);
    }
    QByteArray Number(double lo, double hi) { return QByteArray::number(lo + (hi - lo) * Next(), 'f', 3); }
};

QByteArray MakeDrawing(qint64 targetBytes, int& paths)
{
    Sequence r;
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600mm\" height=\"400mm\" "
                     "viewBox=\"0 0 600 400\">\n<style>.a{stroke:#ff0000;fill:none} .b{stroke:#0000ff;fill:none}</style>\n";
    paths = 0;
    while (svg.size() < targetBytes) {
        svg += "<g transform=\"rotate(" + r.Number(-180, 180) + " " + r.Number(0, 600) + " " + r.Number(0, 400)
            + ")\">\n";
        for (int i = 0; i < 20; ++i) {
            svg += QByteArray("<path class=\"") + (r.Next() < 0.5 ? "a" : "b") + "\" d=\"M" + r.Number(0, 600) + " "
                + r.Number(0, 400);
            for (int k = 0; k < 12; ++k) {
                const double pick = r.Next();
                if (pick < 0.4)
                    svg += " L" + r.Number(0, 600) + " " + r.Number(0, 400);
                else if (pick < 0.8)
                    svg += " C" + r.Number(0, 600) + " " + r.Number(0, 400) + " " + r.Number(0, 600) + " "
                        + r.Number(0, 400) + " " + r.Number(0, 600) + " " + r.Number(0, 400);
                else
                    svg += " A" + r.Number(5, 50) + " " + r.Number(5, 50) + " " + r.Number(0, 90) + " "
                        + (r.Next() < 0.5 ? "0" : "1") + " " + (r.Next() < 0.5 ? "0" : "1") + " "
                        + r.Number(0, 600) + " " + r.Number(0, 400);
            }
            svg += " Z\"/>\n";
            ++paths;
        }
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

void BM_SvgImport10MB(benchmark::State& state)
{
    int paths = 0;
    static const QByteArray drawing = MakeDrawing(10 * 1000 * 1000, paths);
    static const bool written = [] {
        QFile out(QDir::temp().filePath(QStringLiteral("kx_bench_svgimport.svg")));
        return out.open(QIODevice::WriteOnly) && out.write(drawing) == drawing.size();
    }();
    (void)written;
    int shapes = 0;
    for (auto _ : state) {
        SVGTranslator translator;
        std::unique_ptr<Shape> result(translator.Import(drawing.constData(), drawing.size()));
        shapes = result ? static_cast<GroupShape*>(result.get())->CountDescendants() : 0;
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["bytes"] = double(drawing.size());
    state.counters["shapes"] = shapes;
}
BENCHMARK(BM_SvgImport10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
