// AITranslator::Import on a one-page PDF of 1,000,000 path segments, and,
// beside it, Debian's pdftoppm rendering the same file at 72 dpi. The page is
// drawn as SVG (closed outlines of a few hundred segments each, as a traced
// picture has them) and turned into PDF by rsvg-convert, so another program
// writes what is read. The file is left at $TMPDIR/kx_bench_million.pdf.
// Each benchmark reports the process's peak resident size after it ran.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <cmath>
#include <cstdint>
#include <memory>

#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "translators/ai/aitranslator.h"

namespace {

constexpr int kSegments = 1000000;

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Wavy closed outlines, 250 line segments each, spread over an A3 page.
QByteArray MakeOutlines()
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"420mm\" height=\"297mm\" "
                     "viewBox=\"0 0 420 297\">\n";
    uint64_t state = 20261215;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53);
    };
    const int perPath = 250;
    for (int p = 0; p < kSegments / perPath; ++p) {
        const double cx = 10 + 400 * next(), cy = 10 + 277 * next(), r = 1 + 8 * next();
        const double wobble = 0.1 + 0.3 * next();
        svg += "<path fill=\"none\" stroke=\"#000\" stroke-width=\"0.1\" d=\"M";
        for (int k = 0; k < perPath; ++k) {
            const double a = 2 * M_PI * k / perPath;
            const double rr = r * (1 + wobble * std::sin(7 * a));
            svg += QByteArray::number(cx + rr * std::cos(a), 'f', 3) + ' ' + QByteArray::number(cy + rr * std::sin(a), 'f', 3)
                + ' ';
            if (k == 0)
                svg += 'L';
        }
        svg += "Z\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

const QString& PdfPath()
{
    static const QString path = [] {
        const QString svgPath = QDir::temp().filePath(QStringLiteral("kx_bench_million.svg"));
        const QString pdfPath = QDir::temp().filePath(QStringLiteral("kx_bench_million.pdf"));
        QFile svg(svgPath);
        if (svg.open(QIODevice::WriteOnly))
            svg.write(MakeOutlines());
        svg.close();
        QProcess::execute(QStringLiteral("rsvg-convert"), {"-f", "pdf", "-o", pdfPath, svgPath});
        return pdfPath;
    }();
    return path;
}

void BM_PdfImportMillionSegments(benchmark::State& state)
{
    QFile f(PdfPath());
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("rsvg-convert did not write the page");
        return;
    }
    const QByteArray bytes = f.readAll();
    for (auto _ : state) {
        AITranslator t;
        std::unique_ptr<Shape> result(t.Import(bytes.constData(), bytes.size()));
        benchmark::DoNotOptimize(result.get());
        if (!result)
            state.SkipWithError("nothing imported");
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["peak_RSS_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PdfImportMillionSegments)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdftoppmRendersTheSamePage(benchmark::State& state)
{
    const QString out = QDir::temp().filePath(QStringLiteral("kx_bench_million_page"));
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("pdftoppm"), {"-r", "72", "-singlefile", "-png", PdfPath(), out});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("pdftoppm failed");
    }
}
BENCHMARK(BM_PdftoppmRendersTheSamePage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
