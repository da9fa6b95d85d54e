// The programs a user would read the import benchmarks' large files with
// instead, timed in the same run as our road (BM_ImportRoad) and each
// translator alone, on the same files in $TMPDIR: ezdxf walking the DXF
// drawing (dxfimport_reference.py beside this file), hp2xx converting the
// HPGL plot, gpx converting the G-code job (a compiled G-code reader that
// parses every move), and the Illustrator road on the PDF page saved as .ai
// (pdftoppm's figure is BM_PdftoppmRendersTheSamePage), and the photo
// decoded by Qt's reader alone beside its road (BM_PictureImportRoad) and
// ImageMagick (BM_ImageMagickReadsThePicture). This file sorts
// after the translators' own, so a whole run has written every file before
// it reads them; alone it skips what is missing.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

#include "support/svgimportroad.h"

namespace {

QString TempFile(const char* name)
{
    return QDir::temp().filePath(QLatin1String(name));
}

// Runs the program once per iteration; the time is the whole process's,
// start-up included, as a user waits for it.
void TimePeer(benchmark::State& state, const QString& program, const QString& input,
              const std::function<QStringList(const QString& outDir)>& arguments)
{
    const QString exe = program.startsWith(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (exe.isEmpty() || !QFileInfo::exists(exe)) {
        state.SkipWithError((program + QStringLiteral(" is not installed (scripts/setup)")).toStdString().c_str());
        return;
    }
    if (!QFileInfo::exists(input)) {
        state.SkipWithError("the file is written by its translator's benchmark: run the whole binary");
        return;
    }
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess peer;
        peer.setProcessChannelMode(QProcess::MergedChannels);
        peer.start(exe, arguments(out.path()));
        if (!peer.waitForFinished(-1) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0) {
            state.SkipWithError((program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(peer.readAll().left(200)))
                                    .toStdString()
                                    .c_str());
            return;
        }
    }
    state.SetLabel(QFileInfo(input).fileName().toStdString());
    state.counters["MB"] = double(QFileInfo(input).size()) / 1e6;
}

void BM_EzdxfReadsTheDrawing(benchmark::State& state)
{
    const QString drawing = TempFile("kx_bench_dxfimport.dxf");
    const QString script = QStringLiteral(KX_BENCH_TRANSLATORS_DIR "/dxfimport_reference.py");
    TimePeer(state, QStringLiteral("/usr/bin/python3"), drawing, [&](const QString&) {
        return QStringList{script, drawing};
    });
}
BENCHMARK(BM_EzdxfReadsTheDrawing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Hp2xxReadsThePlot(benchmark::State& state)
{
    const QString plot = TempFile("kx_bench_plotimport.plt");
    TimePeer(state, QStringLiteral("hp2xx"), plot, [&](const QString& out) {
        return QStringList{QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("eps"), QStringLiteral("-f"),
                           out + QStringLiteral("/plot.eps"), plot};
    });
}
BENCHMARK(BM_Hp2xxReadsThePlot)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GpxReadsTheJob(benchmark::State& state)
{
    const QString job = TempFile("kx_bench_plotimport.nc");
    TimePeer(state, QStringLiteral("gpx"), job, [&](const QString& out) {
        return QStringList{QStringLiteral("-q"), job, out + QStringLiteral("/job.x3g")};
    });
}
BENCHMARK(BM_GpxReadsTheJob)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The page of the PDF benchmark through File > Import as an Illustrator
// file (a PDF-compatible .ai), beside BM_ImportRoad's .pdf figure.
void BM_AiImportRoad(benchmark::State& state)
{
    const QString pdf = TempFile("kx_bench_million.pdf");
    const QString ai = TempFile("kx_bench_million.ai");
    if (!QFileInfo::exists(pdf)) {
        state.SkipWithError("the file is written by its translator's benchmark: run the whole binary");
        return;
    }
    QFile::remove(ai);
    if (!QFile::copy(pdf, ai)) {
        state.SkipWithError("the .ai copy could not be written");
        return;
    }
    svgroad::ImportRoadRecord record;
    for (auto _ : state) {
        QString reason;
        std::unique_ptr<Shape> result = svgroad::ImportThroughRoad(ai, reason);
        if (!result) {
            state.SkipWithError(("nothing imported: " + reason).toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["MB"] = double(QFileInfo(ai).size()) / 1e6;
}
BENCHMARK(BM_AiImportRoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The decoding alone, what the picture road costs beyond it shows.
void BM_PictureDecodeAlone(benchmark::State& state)
{
    const QString path = TempFile(state.range(0) ? "kx_bench_photo.png" : "kx_bench_photo.jpg");
    if (!QFileInfo::exists(path)) {
        state.SkipWithError("the picture is written by BM_PictureImportRoad: run the whole binary");
        return;
    }
    for (auto _ : state) {
        QImage picture;
        if (!picture.load(path)) {
            state.SkipWithError("the picture was not decoded");
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_PictureDecodeAlone)->ArgNames({"png"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
