// Wall time of one status tick of the main window (connected?, progress,
// paused?) against a Ruida controller over UDP on 127.0.0.1, on real time:
// a live controller, a switched-off one on the tick that finds it gone, and
// the same dead controller on the ticks after that, which back off.
//
//   build-release/bench/dsp/bench_dsp

#include "connections/connection_udp.h"
#include "dsp/protocol_ruida.h"
#include "support/dsppeer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QUdpSocket>

namespace {

quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return probe.localPort();
}

void Tick(Protocol& p)
{
    benchmark::DoNotOptimize(p.IsConnected());
    benchmark::DoNotOptimize(p.GetJobProgress());
    benchmark::DoNotOptimize(p.IsPaused());
}

struct Rig
{
    Rig() : peer(DspPeer::Family::Ruida, 0x88)
    {
        peer.ListenUdp(0);
        peer.SetRegister(0x057E, 0x65000000u);
        udp.SetPorts(FreeUdpPort(), peer.Port());
        udp.SetHostAddress(QStringLiteral("127.0.0.1"));
        protocol.ConfigureConnection(&udp);
        ok = protocol.Start();
    }
    DspPeer peer;
    Connection_UDP udp;
    Protocol_Ruida protocol;
    bool ok = false;
};

void BM_StatusTickLive(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok)
        state.SkipWithError("the peer did not answer");
    for (auto _ : state)
        Tick(rig.protocol);
}
BENCHMARK(BM_StatusTickLive)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StatusTickDeadFirst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        rig.peer.SetFault(DspPeer::Fault::Silent);
        state.ResumeTiming();
        Tick(rig.protocol);
    }
}
BENCHMARK(BM_StatusTickDeadFirst)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StatusTickDeadBackingOff(benchmark::State& state)
{
    Rig rig;
    rig.peer.SetFault(DspPeer::Fault::Silent);
    Tick(rig.protocol);
    for (auto _ : state)
        Tick(rig.protocol);
}
BENCHMARK(BM_StatusTickDeadBackingOff)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // The job transfers show a progress dialog: widgets, off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
