// Streaming of list blocks from the LMC worker's queue to an emulated board
// on the program's own USB connection, on real time, with 1 ms added to
// every USB transfer:
//  - BM_StreamToIdleBoard: the board runs every block at once; the counter
//    "blocks_per_s" is how fast the worker feeds it (it must reach 100);
//  - BM_StreamAtMarkingDrain: the board runs 39 blocks a second (1000 mm/s
//    over 0.1 mm marks); "empty_runs" counts the times its FIFO ran dry
//    while the job still had blocks to come (it must stay 0).
//
//   build-release/bench/galvo/bench_galvo

#include "connections/connection_libusb.h"
#include "foundation/clock.h"
#include "galvo/jczpacket.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "support/lmcboardemulator.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

struct Stream
{
    LmcBoardEmulator* board = nullptr;
    std::unique_ptr<Connection_LibUSB> link;
    std::unique_ptr<Protocol_JCZFiber_Thread> worker;
    std::atomic<bool> finished{false};

    explicit Stream(int blockMs)
    {
        auto port = std::make_unique<LmcBoardEmulator>();
        board = port.get();
        board->SetBlockMs(blockMs);
        link = std::make_unique<Connection_LibUSB>(std::move(port));
        link->outEndpoint = 0x02;
        link->inEndpoint = 0x88;
        link->SetDeviceFilter(QStringLiteral("39065:38280"));
        worker = std::make_unique<Protocol_JCZFiber_Thread>(link.get());
        worker->eventHook = [this](unsigned) { finished.store(true); };
        worker->start();
        while (worker->linkState.load() != Protocol_JCZFiber_Thread::kReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        board->SetTransferDelayMs(1);
    }
    ~Stream()
    {
        board->SetTransferDelayMs(0);
        worker->RequestStop();
        worker->wait();
    }
    // Queues a job and waits for its end; seconds taken.
    double Run(int blocks)
    {
        finished.store(false);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < blocks; ++i) {
            if (i == 0)
                worker->AppendListCommand(JczPacket::kListBegin);
            worker->AppendListCommand(JczPacket::kListJump, 0x8000 + i, 0x8000, 0, 10);
            worker->PushBlock(i == blocks - 1);
        }
        worker->markingMode.store(true);
        worker->PostCommand(Protocol_JCZFiber_Thread::kStartExecution);
        while (!finished.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_StreamToIdleBoard(benchmark::State& state)
{
    Stream stream(0);
    const int blocks = 200;
    double seconds = 0;
    for (auto _ : state)
        seconds += stream.Run(blocks);
    state.counters["blocks_per_s"] = double(blocks) * double(state.iterations()) / seconds;
}
BENCHMARK(BM_StreamToIdleBoard)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamAtMarkingDrain(benchmark::State& state)
{
    Stream stream(1000 / 39);
    const int blocks = 80;
    for (auto _ : state)
        stream.Run(blocks);
    state.counters["empty_runs"] = double(stream.board->EmptyRuns());
}
BENCHMARK(BM_StreamAtMarkingDrain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The material test's grid is built by its dialog: widgets, offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
