// SVGTranslator::Import on a generated 10 MB drawing: lines, cubics and arcs
// in rotated groups, coloured through two style-sheet classes. The same file
// is written to $TMPDIR/kx_bench_svgimport.svg, so that the reference script
// beside this file can time another reader on it.
//
// Then the refusals of oversized content, with the time each takes and the
// process's peak resident size while it runs: a use bomb (ten levels of ten
// uses, 10^10 copies) and an embedded 16000 x 16000 PNG; and, for scale, an
// embedded picture just within the pixel budget, which is read.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <algorithm>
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

// Peak resident size of this process since the last reset, in MB.
double PeakMB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1.0;
}

// Makes the peak start again from the present size.
void ResetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// One refused or read import per iteration: its time and the peak above
// the size the process had before it.
void TimeImport(benchmark::State& state, const QByteArray& svg, qint64 maxPicturePixels = 0)
{
    double worstMs = 0.0;
    double peakMB = 0.0;
    bool imported = false;
    for (auto _ : state) {
        ResetPeak();
        const double before = PeakMB();
        QElapsedTimer timer;
        timer.start();
        SVGTranslator translator;
        if (maxPicturePixels > 0)
            translator.maxPicturePixels = maxPicturePixels;
        std::unique_ptr<Shape> result(translator.Import(svg.constData(), svg.size()));
        worstMs = std::max(worstMs, double(timer.nsecsElapsed()) / 1e6);
        peakMB = std::max(peakMB, PeakMB() - before);
        imported = result != nullptr;
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["peak_MB_above_start"] = peakMB;
    state.counters["imported"] = imported ? 1 : 0;
    state.counters["file_MB"] = double(svg.size()) / 1e6;
}

void BM_SvgRefuseUseBomb(benchmark::State& state)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                     "<defs><rect id=\"l0\" width=\"1\" height=\"1\" stroke=\"red\"/>";
    for (int level = 1; level <= 10; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i)
            svg += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        svg += "</g>";
    }
    svg += "</defs><use xlink:href=\"#l10\"/></svg>";
    TimeImport(state, svg);
}
BENCHMARK(BM_SvgRefuseUseBomb)->Unit(benchmark::kMillisecond)->Iterations(5);

quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray BigEndian(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (24 - 8 * i)) & 0xff);
    return out;
}

// A valid PNG of the given size, grey (1 channel) or colour (3): smooth
// ramps, every row filtered by none, compressed with zlib (qCompress's
// stream after its length prefix).
QByteArray Png(int width, int height, int channels)
{
    QByteArray raw;
    raw.reserve(qsizetype(width * channels + 1) * height);
    QByteArray row(width * channels + 1, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                row[1 + x * channels + c] = char((x / 64 + y / 64 + 80 * c) & 0xff);
        raw += row;
    }
    const QByteArray z = qCompress(raw, 6).mid(4);
    raw.clear();
    raw.squeeze();
    auto chunk = [](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return BigEndian(quint32(data.size())) + body + BigEndian(Crc32(body));
    };
    QByteArray header = BigEndian(quint32(width)) + BigEndian(quint32(height));
    // 8 bits a sample, grey (0) or RGB (2), no interlace.
    header += QByteArray(1, '\x08') + QByteArray(1, char(channels == 3 ? 2 : 0)) + QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", z) + chunk("IEND", {});
}

QByteArray PictureSvg(const QByteArray& png)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"300mm\" "
           "height=\"300mm\" viewBox=\"0 0 300 300\"><image width=\"300\" height=\"300\" "
           "xlink:href=\"data:image/png;base64,"
        + png.toBase64() + "\"/></svg>";
}

void BM_SvgRefuseHugePicture(benchmark::State& state)
{
    static const QByteArray svg = PictureSvg(Png(16000, 16000, 1));
    TimeImport(state, svg);
}
BENCHMARK(BM_SvgRefuseHugePicture)->Unit(benchmark::kMillisecond)->Iterations(3);

// A colour photo of 5656 x 5656 pixels, just under the budget of 32
// million: read.
void BM_SvgPictureAtTheBudget(benchmark::State& state)
{
    static const QByteArray svg = PictureSvg(Png(5656, 5656, 3));
    TimeImport(state, svg);
}
BENCHMARK(BM_SvgPictureAtTheBudget)->Unit(benchmark::kMillisecond)->Iterations(2);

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
