// The SVG import on two generated drawings: 10 MB of lines, cubics and arcs
// in rotated groups, coloured through two style-sheet classes, and 22,000
// closed cubic paths in transformed groups (tests/support/svgimportroad.h).
// Each is timed through the road of File > Import (BM_SvgImportRoad) and
// through the translator alone (BM_SvgImportTranslator). The files are
// written to $TMPDIR/kx_bench_svgimport.svg and kx_bench_svgcubics.svg, so
// that the reference script beside this file can time another reader on
// them. For the whole process's peak beside the reference script's,
// bench_svgimport_road_peak (road/svgimportroad_peak.cpp) runs one import
// in a process of its own.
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
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "translators/svg/svgtranslator.h"
#include "support/svgimportroad.h"

namespace {

using svgroad::CubicGroupsDrawing;
using svgroad::MixedDrawing;

// The two drawings, made once and written to $TMPDIR for the reference
// script: 0 the 10 MB mixed drawing (kx_bench_svgimport.svg), 1 the 22,000
// closed cubic paths in transformed groups (kx_bench_svgcubics.svg).
struct Drawing {
    QByteArray bytes;
    QString path;
    int paths = 0;
};

const Drawing& BenchDrawing(int which)
{
    static Drawing drawings[2];
    Drawing& d = drawings[which];
    if (d.bytes.isEmpty()) {
        if (which == 0) {
            d.bytes = MixedDrawing(10 * 1000 * 1000, d.paths);
            d.path = QDir::temp().filePath(QStringLiteral("kx_bench_svgimport.svg"));
        } else {
            d.paths = 22000;
            d.bytes = CubicGroupsDrawing(d.paths);
            d.path = QDir::temp().filePath(QStringLiteral("kx_bench_svgcubics.svg"));
        }
        QFile out(d.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(d.bytes) != d.bytes.size())
            d.path.clear();
    }
    return d;
}

double PeakMB();
void ResetPeak();

int CountShapes(const Shape* result)
{
    return result && result->GetType() == ShapeType::Group ? static_cast<const GroupShape*>(result)->CountDescendants()
                                                           : (result ? 1 : 0);
}

// SVGTranslator::Import alone on the drawing's bytes.
void BM_SvgImportTranslator(benchmark::State& state)
{
    const Drawing& d = BenchDrawing(int(state.range(0)));
    int shapes = 0;
    double peak = 0.0;
    for (auto _ : state) {
        ResetPeak();
        const double before = PeakMB();
        SVGTranslator translator;
        std::unique_ptr<Shape> result(translator.Import(d.bytes.constData(), d.bytes.size()));
        shapes = CountShapes(result.get());
        peak = std::max(peak, PeakMB() - before);
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["MB"] = double(d.bytes.size()) / 1e6;
    state.counters["shapes"] = shapes;
    state.counters["peak_MB_above_start"] = peak;
}
BENCHMARK(BM_SvgImportTranslator)->ArgNames({"cubics"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The road of File > Import with the application record a window has: the
// file read from the disk, the translator found by its extension.
void BM_SvgImportRoad(benchmark::State& state)
{
    const Drawing& d = BenchDrawing(int(state.range(0)));
    if (d.path.isEmpty()) {
        state.SkipWithError("the drawing could not be written to the temporary folder");
        return;
    }
    svgroad::ImportRoadRecord record;
    int shapes = 0;
    double peak = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        ResetPeak();
        const double before = PeakMB();
        QString reason;
        std::unique_ptr<Shape> result = svgroad::ImportThroughRoad(d.path, reason);
        shapes = CountShapes(result.get());
        peak = std::max(peak, PeakMB() - before);
        total = std::max(total, PeakMB());
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["MB"] = double(d.bytes.size()) / 1e6;
    state.counters["shapes"] = shapes;
    state.counters["peak_MB_above_start"] = peak;
    state.counters["peak_MB_process"] = total;
}
BENCHMARK(BM_SvgImportRoad)->ArgNames({"cubics"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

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

// ---- every importer's road ---------------------------------------------------
//
// The road of File > Import (svgroad::ImportThroughRoad, with the
// application record a window has) on the large file each translator's own
// benchmark writes to $TMPDIR, so that a slow step common to all of them
// shows beside the translator-alone figures; this file is linked last, so
// the whole binary writes them first. The peers: dxfimport_reference.py
// (ezdxf), BM_PdftoppmRendersTheSamePage (pdftoppm), plotimport_reference.sh
// (hp2xx), svgelements_reference.py (svgelements).
void BM_ImportRoad(benchmark::State& state)
{
    static const char* const files[] = {"kx_bench_dxfimport.dxf", "kx_bench_million.pdf", "kx_bench_plotimport.plt",
                                        "kx_bench_plotimport.nc", "kx_bench_svgimport.svg"};
    const QString path = QDir::temp().filePath(QLatin1String(files[state.range(0)]));
    state.SetLabel(QFileInfo(path).fileName().toStdString());
    if (!QFileInfo::exists(path)) {
        state.SkipWithError("the file is written by its translator's benchmark: run the whole binary");
        return;
    }
    svgroad::ImportRoadRecord record;
    int shapes = 0;
    for (auto _ : state) {
        QString reason;
        std::unique_ptr<Shape> result = svgroad::ImportThroughRoad(path, reason);
        if (!result) {
            state.SkipWithError(("nothing imported: " + reason).toStdString().c_str());
            return;
        }
        shapes = CountShapes(result.get());
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["shapes"] = shapes;
}
BENCHMARK(BM_ImportRoad)->ArgNames({"file"})->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 6000 x 4000 photo-like picture as JPEG (0) and PNG (1), imported as
// File > Import takes a picture (BitmapShape::LoadFromFile), beside
// ImageMagick reading and decoding the same file (identify, then convert
// to raw pixels).
QString PhotoFile(int png)
{
    static QString paths[2];
    QString& path = paths[png];
    if (path.isEmpty()) {
        QImage photo(6000, 4000, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < photo.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 28) - 8;
                row[x] = qRgb((x * 255 / 6000 + grain) & 255, (y * 255 / 4000 + grain) & 255,
                              std::clamp(((x + y) / 40 % 2 ? 200 : 60) + grain, 0, 255));
            }
        }
        const QString name = png ? QStringLiteral("kx_bench_photo.png") : QStringLiteral("kx_bench_photo.jpg");
        path = QDir::temp().filePath(name);
        if (!photo.save(path, png ? "PNG" : "JPG", png ? -1 : 90))
            path.clear();
    }
    return path;
}

void BM_PictureImportRoad(benchmark::State& state)
{
    const QString path = PhotoFile(int(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    svgroad::ImportRoadRecord record;
    for (auto _ : state) {
        BitmapShape bitmap;
        if (!bitmap.LoadFromFile(path)) {
            state.SkipWithError("the picture was not loaded");
            return;
        }
        benchmark::DoNotOptimize(&bitmap);
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_PictureImportRoad)->ArgNames({"png"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImageMagickReadsThePicture(benchmark::State& state)
{
    const QString path = PhotoFile(int(state.range(0)));
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (path.isEmpty() || identify.isEmpty() || convert.isEmpty()) {
        state.SkipWithError("ImageMagick (identify, convert) or the picture is missing");
        return;
    }
    for (auto _ : state) {
        QProcess probe;
        probe.start(identify, {path});
        QProcess decode;
        const bool probed = probe.waitForFinished(-1) && probe.exitCode() == 0;
        decode.setStandardOutputFile(QProcess::nullDevice());
        decode.start(convert, {path, QStringLiteral("rgb:-")});
        if (!probed || !decode.waitForFinished(-1) || decode.exitCode() != 0) {
            state.SkipWithError("ImageMagick failed");
            return;
        }
    }
}
BENCHMARK(BM_ImageMagickReadsThePicture)
    ->ArgNames({"png"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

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
