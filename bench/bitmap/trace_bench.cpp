// Tracing line art of 4, 16 and 64 Mpx with our tracer, beside Debian's
// potrace command (same library) on the same picture as a PBM file:
//   bench_bitmap --benchmark_filter=Trace
// Ours takes the one-bit picture the PBM loads as and covers thresholding,
// packing, the library's trace and building the shapes; the command reads
// the PBM and writes GeoJSON. "bands" 0 traces in as many bands at once as
// the process has cores (and blank rows allow), 1 in one piece.
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

#include "document/bitmaptracer.h"

namespace {

// Rings, strokes and blobs on white, like a scanned drawing.
QImage LineArt(int side)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int cell = 250;
    for (int y = 0; y < side; y += cell) {
        for (int x = 0; x < side; x += cell) {
            const int k = (x / cell * 7 + y / cell * 13) % 5;
            p.setPen(QPen(Qt::black, 3 + k));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPoint(x + cell / 2, y + cell / 2), cell / 3, cell / 4 + k * 5);
            p.drawLine(x + 10, y + 10, x + cell - 20, y + cell / 2 + k * 10);
            p.setBrush(Qt::black);
            p.drawRect(x + 20 + k * 8, y + cell - 60, 30, 25);
        }
    }
    return image;
}

// The picture one bit a pixel, as a PBM or a two-colour PNG loads, and the
// PBM file the command reads.
struct Picture
{
    QImage image;
    QString pbm;
};

const Picture& PictureOf(int side)
{
    static QTemporaryDir dir;
    static std::map<int, Picture> pictures;
    auto it = pictures.find(side);
    if (it == pictures.end()) {
        Picture pic;
        pic.pbm = dir.filePath(QStringLiteral("art%1.pbm").arg(side));
        LineArt(side).convertToFormat(QImage::Format_Mono).save(pic.pbm, "PBM");
        pic.image = QImage(pic.pbm);
        it = pictures.emplace(side, pic).first;
    }
    return it->second;
}

void TraceOurs(benchmark::State& state)
{
    const Picture& pic = PictureOf(int(state.range(0)));
    size_t paths = 0;
    for (auto _ : state) {
        BitmapTracer tracer;
        tracer.turdSize = 2;
        tracer.optTolerance = 0.2f;
        tracer.parts = int(state.range(1));
        tracer.SetSourceImage(pic.image);
        if (!tracer.DoTrace())
            state.SkipWithError("trace failed");
        paths = tracer.results.size();
    }
    state.counters["paths"] = double(paths);
}

void TracePotraceCommand(benchmark::State& state)
{
    const Picture& pic = PictureOf(int(state.range(0)));
    for (auto _ : state) {
        QProcess potrace;
        potrace.setStandardOutputFile(QProcess::nullDevice());
        potrace.start(QStringLiteral("potrace"), {QStringLiteral("-b"), QStringLiteral("geojson"), QStringLiteral("-t"),
                                                  QStringLiteral("2"), QStringLiteral("-O"), QStringLiteral("0.2"),
                                                  QStringLiteral("-o"), QStringLiteral("-"), pic.pbm});
        if (!potrace.waitForFinished(-1) || potrace.exitCode() != 0)
            state.SkipWithError("potrace command failed (Debian package potrace)");
    }
}

} // namespace

int WriteLineArt(int side, const QString& file)
{
    // The format follows the file's suffix (a PBM for the command, a
    // one-bit PNG for the program's import).
    if (side <= 0 || !LineArt(side).convertToFormat(QImage::Format_Mono).save(file)) {
        fprintf(stderr, "bench_bitmap: the line art of side %d could not be written to %s\n", side,
                qPrintable(file));
        return 1;
    }
    return 0;
}

BENCHMARK(TraceOurs)->ArgNames({"side", "bands"})->ArgsProduct({{2000, 4000, 8000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TracePotraceCommand)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
