// Building a large galvo job while an emulated LMC board marks it: a
// square Dot Mode image of n x n dots (default 2000 x 2000, about 12
// million list commands) through Protocol_JCZFiber::BuildGalvoJob, with the
// board running 40 blocks a second. Counters:
//  - "commands_per_s": list commands made per second of building (the
//    builder waits for the board, so this is the board's pace);
//  - "plan_mb": resident memory once the plan is made;
//  - "rss_above_plan_mb": the most resident memory seen while building,
//    less the plan's (the block queue holds back, so it must stay flat:
//    under 50 MB).
//
//   KX_GALVO_BUILD_DOTS=2000 build-rel/bench/galvo/bench_galvo --benchmark_filter=BuildDotImage
//
// At 40 blocks a second the full image takes about 20 minutes; a smaller
// n shows the same flat memory sooner.

#include "connections/connection_libusb.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "galvo/protocol_jczfiber.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "gcode/joboutputoptions.h"
#include "planning/cutbuilder.h"
#include "support/lmcboardemulator.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0.0;
}

int Dots()
{
    const int n = qEnvironmentVariableIntValue("KX_GALVO_BUILD_DOTS");
    return n > 0 ? n : 2000;
}

void BM_BuildDotImage(benchmark::State& state)
{
    const int n = Dots();
    auto port = std::make_unique<LmcBoardEmulator>();
    LmcBoardEmulator* board = port.get();
    board->SetKeepBlocks(false);
    Connection_LibUSB link(std::move(port));
    DeviceProfile profile;
    profile.Width = 110;
    profile.Height = 110;
    Protocol_JCZFiber protocol;
    protocol.SetDeviceProfile(&profile);
    protocol.ConfigureConnection(&link);
    protocol.Start();
    Protocol_JCZFiber_Thread* worker = protocol.Worker();
    while (worker->linkState.load() != Protocol_JCZFiber_Thread::kReady || worker->PendingCommand() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    board->SetBlockMs(25);

    CutSetting layer;
    layer.GetSubLayer().type = CutType::Image;
    layer.ditherMode = ImageMode::DotMode;
    layer.GetSubLayer().maxPower = 60;
    layer.GetSubLayer().startDelay = 0.05f;
    layer.GetSubLayer().endDelay = 0.2f;
    PathShape image;
    {
        auto& verts = image.verts.Edit();
        auto& prims = image.prims.Edit();
        verts.reserve(n * n);
        prims.reserve(n * n);
        const float step = 100.0f / float(n);
        for (int i = 0; i < n * n; ++i) {
            const int row = i / n, col = i % n;
            PathVertex v = PathVertex::Line(5.0f + step * float(row % 2 ? n - 1 - col : col), 5.0f + step * float(row));
            v.c0x = float((row * 7 + col * 3) % 11) / 10.0f;
            v.c0y = col == 0 ? 1.0f : 0.0f; // each row is a run
            verts.append(v);
            prims.append(PathPrim{PathPrim::LineType, i, i});
        }
    }
    image.layer = &layer;
    CutBuilder plan;
    plan.shapes.append(&image);
    const double planMb = ResidentMb();

    double most = planMb;
    std::atomic<bool> building{true};
    std::thread watch([&] {
        while (building.load()) {
            most = std::max(most, ResidentMb());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    long long commands = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        JobOutputOptions options;
        QByteArray out;
        const auto start = std::chrono::steady_clock::now();
        if (!protocol.GenerateCuts(plan, options, out, 0))
            state.SkipWithError("the job was not built");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The count starts again with each list and is read before the
        // board has finished the last queued blocks.
        commands = (long long)worker->blocksQueued.load() * 256;
    }
    building.store(false);
    watch.join();
    state.counters["dots"] = double(n) * n;
    state.counters["commands_per_s"] = seconds > 0 ? double(commands) / seconds : 0.0;
    state.counters["plan_mb"] = planMb;
    state.counters["rss_above_plan_mb"] = most - planMb;
    protocol.Stop();
}

} // namespace

BENCHMARK(BM_BuildDotImage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
