// The Ruida, Topwisdom and Trocen job files of a raster plan of 10^6
// segments beside the GRBL writer on the same plan (ms, job bytes, peak
// memory), and the rate of a job upload to the scripted controller over UDP
// on 127.0.0.1 (KB/s).
//
//   build-release/bench/dsp/bench_dsp --benchmark_filter='Ruida|Topwisdom|Trocen|Grbl|Upload'

#include "connections/connection_udp.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_grbl.h"
#include "planning/cutbuilder.h"
#include "support/dsppeer.h"

#include <benchmark/benchmark.h>

#include <QUdpSocket>

#include <sys/resource.h>

#include <memory>
#include <random>

namespace {

// 2,000 rows of 100 mm at 0.05 mm of 500 lit runs each, alternating
// direction, at varying power: 10^6 segments.
void MillionSegments(CutBuilder& plan)
{
    // The plan keeps the setting in its own list, so the raw pointer is taken before the move
    // empties `setting`; the path is tied to that layer further down.
    auto setting = std::make_unique<CutSetting>();
    setting->GetSubLayer().type = CutType::Image;
    setting->GetSubLayer().speed = 300.0f;
    setting->GetSubLayer().maxPower = 60.0f;
    CutSetting* layer = setting.get();
    plan.settings.push_back(std::move(setting));
    // A fixed seed gives each writer the same sequence of levels, so their times and job sizes can
    // be compared.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grey(1, 16);
    auto path = std::make_unique<PathShape>();
    for (int row = 0; row < 2000; ++row) {
        const float y = 0.05f * row;
        for (int run = 0; run < 500; ++run) {
            float x0 = 0.2f * run;
            float x1 = x0 + 0.1f;
            // Odd rows are mirrored about the 100 mm width: run 0 goes from 100.0 to 99.9 instead
            // of 0.0 to 0.1. It so begins close to where the row before ended, at 99.9.
            if (row % 2) {
                x0 = 100.0f - x0;
                x1 = 100.0f - x1;
            }
            const int a = path->AddVertex(PathVertex::Line(x0, y));
            PathVertex end = PathVertex::Line(x1, y);
            // The level travels in c0x of the run's end vertex, in sixteenths from 0.0625 to 1.0.
            // The draw starts at 1, so no run has level zero.
            end.c0x = float(grey(random)) / 16.0f;
            const int b = path->AddVertex(end);
            path->AddPrim(PathPrim::LineType, a, b);
        }
    }
    path->SetOutputFlag(PathShape::IsRasterOutput, true);
    path->layer = layer;
    plan.shapes.append(plan.AdoptEntry(std::move(path)));
}

// Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process and never
// falls, so a benchmark that runs after a hungrier one reports at least that one's peak; filter to
// a single benchmark to compare writers.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The plan is built once, outside the timed loop, and each pass writes it into a fresh array, so
// job_MB is the size of one job and not a running total.
void Generate(benchmark::State& state, Protocol& protocol)
{
    CutBuilder plan;
    MillionSegments(plan);
    JobOutputOptions options;
    for (auto _ : state) {
        QByteArray out;
        protocol.GenerateCuts(plan, options, out, 0);
        benchmark::DoNotOptimize(out.constData());
        state.counters["job_MB"] = double(out.size()) / 1e6;
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_RuidaMillionRasterSegments(benchmark::State& state)
{
    Protocol_Ruida ruida;
    Generate(state, ruida);
}
BENCHMARK(BM_RuidaMillionRasterSegments)->Unit(benchmark::kMillisecond)->Iterations(3);

// The Topwisdom and Trocen files of the same plan (the Trocen one with its
// two preview images).
void BM_TopwisdomMillionRasterSegments(benchmark::State& state)
{
    Protocol_Topwisdom topwisdom;
    Generate(state, topwisdom);
}
BENCHMARK(BM_TopwisdomMillionRasterSegments)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrocenMillionRasterSegments(benchmark::State& state)
{
    Protocol_Trocen trocen;
    Generate(state, trocen);
}
BENCHMARK(BM_TrocenMillionRasterSegments)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GrblMillionRasterSegments(benchmark::State& state)
{
    Protocol_GRBL grbl;
    Generate(state, grbl);
}
BENCHMARK(BM_GrblMillionRasterSegments)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 1 MB job stored on the scripted controller over real UDP.
void BM_UploadOverLoopbackUdp(benchmark::State& state)
{
    DspPeer peer(DspPeer::Family::Ruida, 0x88);
    peer.ListenUdp(0);
    peer.SetRegister(0x057E, 0x65000000u);
    peer.SetRegister(0x0407, 64u << 20);
    // Binding to port 0 lets the system pick a free port. The number is read while the socket is
    // bound, and the probe is closed before the connection is given that port.
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    const quint16 local = probe.localPort();
    probe.close();
    Connection_UDP udp;
    udp.SetPorts(local, peer.Port());
    udp.SetHostAddress(QStringLiteral("127.0.0.1"));
    Protocol_Ruida ruida;
    ruida.ConfigureConnection(&udp);
    // Answers the upload's file name question without a dialog. Overwriting is allowed because
    // each pass stores the same name again; the earlier responder is put back after the loop.
    const TargetFilenameResponder before =
        SetTargetFilenameResponder([](const TargetFilenameCall&, QByteArray& name, bool& overwrite) {
            name = "BENCH";
            overwrite = true;
            return true;
        });
    QByteArray job = QByteArray::fromHex("d812");
    // Adds 11-byte blocks until the job reaches 1,048,576 bytes: 95,325 blocks after the 2-byte
    // start make 1,048,577, and the closing byte brings it to 1,048,578.
    while (job.size() < (1 << 20)) {
        job.append(char(0x88));
        job.append(QByteArray(10, char(0x11)));
    }
    job.append(char(0xD7));
    qint64 bytes = 0;
    for (auto _ : state) {
        if (ruida.UploadFile(job, false, false) != Protocol::TransferDone)
            state.SkipWithError("upload failed");
        bytes += job.size();
    }
    SetTargetFilenameResponder(before);
    state.SetBytesProcessed(bytes);
}
// The rate is taken from wall time, since an upload that waits for replies uses little processor
// time and would look too fast.
BENCHMARK(BM_UploadOverLoopbackUdp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
