// Wall time of one controller-settings read against the scripted controller
// on 127.0.0.1, on real time: a Ruida controller of an extended model over
// UDP (90 registers, one request and one reply each, after the readiness
// check) and a Topwisdom controller on its TCP port (one bulk request of 59
// registers and its 531-byte reply). Each read opens and closes the
// connection as the protocols do, with its 150 ms settle time.
//
//   build-release/bench/dspsettings/bench_dspsettings

#include "connections/connection_tcp.h"
#include "connections/connection_udp.h"
#include "dsp/dspkeys.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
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

void BM_RuidaExtendedSettingsReadUdp(benchmark::State& state)
{
    DspPeer peer(DspPeer::Family::Ruida, 0x88);
    peer.ListenUdp(0);
    peer.SetRegister(0x057E, 0x72100000u); // RDC6445G, an extended model
    Connection_UDP udp;
    udp.SetPorts(FreeUdpPort(), peer.Port());
    udp.SetHostAddress(QStringLiteral("127.0.0.1"));
    Protocol_Ruida protocol;
    protocol.ConfigureConnection(&udp);
    if (!protocol.Start())
        state.SkipWithError("the peer did not answer");
    for (auto _ : state) {
        RegisterValueList list;
        if (!protocol.ReadRegisters(list) || list.size() != 90)
            state.SkipWithError("the read failed");
    }
}
BENCHMARK(BM_RuidaExtendedSettingsReadUdp)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TopwisdomBulkSettingsReadTcp(benchmark::State& state)
{
    DspPeer peer(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Stream);
    peer.ListenTcp(0);
    Connection_TCP tcp;
    tcp.SetPorts(peer.TcpPort(), peer.TcpPort());
    tcp.SetHostAddress(QStringLiteral("127.0.0.1"));
    Protocol_Topwisdom protocol;
    protocol.ConfigureConnection(&tcp);
    for (auto _ : state) {
        RegisterValueList list;
        if (!protocol.ReadRegisters(list) || list.size() != 59)
            state.SkipWithError("the read failed");
    }
}
BENCHMARK(BM_TopwisdomBulkSettingsReadTcp)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
