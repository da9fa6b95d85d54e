#include "connections/connection_serial_sync.h"
#include "connections/connection_tcp_relay.h"
#include "connections/connection_udp.h"
#include "dsp/dspkeys.h"
#include "dsp/dsptransport.h"
#include "support/ptypeer.h"
#include "support/testtime.h"
#include "dsp/dsptransform.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dsptestlink.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QUdpSocket>

#include <chrono>
#include <thread>

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// A Ruida controller with a work area of 600 × 400 mm.
void FillRuida(DspPeer& peer, quint16 hardwareId)
{
    peer.SetRegister(0x057E, static_cast<quint32>(hardwareId) << 16 | 0x0102);
    peer.SetRegister(0x0026, 600000);
    peer.SetRegister(0x0036, 400000);
}

int CountCommand(const QList<QByteArray>& commands, const QByteArray& command)
{
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

struct RuidaBench
{
    RuidaBench(quint8 key, int typeKey, DspPeer::Link kind = DspPeer::Link::Packets)
        : peer(DspPeer::Family::Ruida, key, kind), wire(peer, typeKey), clock(peer)
    {
        protocol.SetMsgCallback(&log);
        protocol.ConfigureConnection(&wire);
    }
    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    MessageLog log;
    Protocol_Ruida protocol;
};

TEST(DspConnect, RuidaProbeFindsTheKeyFromTheFirstAnswer)
{
    // The controller's key is the eighth candidate: its answer to the first
    // query under the default key gives the key away.
    RuidaBench b(kRuidaKeys[7], 2);
    FillRuida(b.peer, 0x7210);
    ASSERT_TRUE(b.protocol.Start());
    EXPECT_EQ(b.protocol.KeyIndex(), 7);
    EXPECT_EQ(b.protocol.Link().Key(), kRuidaKeys[7]);
    EXPECT_FALSE(b.protocol.KeySearchPending());
    EXPECT_EQ(b.protocol.GetControllerModel(), 13);
    EXPECT_EQ(b.protocol.GetModelShortName(), QStringLiteral("6445G"));
    EXPECT_TRUE(b.protocol.IsConnected());
    EXPECT_EQ(b.log.Messages(), QStringList{QStringLiteral("Found RDC6445G")});
    EXPECT_FLOAT_EQ(b.protocol.GetReportedWidth(), 600.0f);
    EXPECT_FLOAT_EQ(b.protocol.GetReportedHeight(), 400.0f);
    EXPECT_EQ(b.peer.UndecodedCount(), 1); // only the first query went out under another key
    EXPECT_EQ(b.peer.Commands().value(0), Hex("da00057e"));
    EXPECT_FALSE(b.protocol.IsBusy()); // the connection is closed again
    EXPECT_TRUE(b.wire.settledAlways && b.clock.settledAlways);

    // Settled: the next probe tries only that key.
    b.peer.ClearLog();
    EXPECT_TRUE(b.protocol.RuidaProbe());
    EXPECT_EQ(b.peer.UndecodedCount(), 0);
}

TEST(DspConnect, RuidaIdentifiesTheModel)
{
    struct Case
    {
        quint16 id;
        int model;
        const char* message;
        const char* shortName;
        bool searchAgain;
    };
    const Case cases[] = {
        {0x7210, 13, "Found RDC6445G", "6445G", false},
        {0x6500, 5, "Found RDC644XG", "644XG", false},
        {0x1234, 5, "Found RDC644XG", "644XG", true},
        {0x0DC6, 2, "", "unrecognized", false},
        {0x6710, 11, "Found RDC658XG", "658XG", false},
        {0x2200, 0, "Found RDLC220", "RDLC220", false},
    };
    for (const Case& c : cases) {
        RuidaBench b(0x88, 2);
        FillRuida(b.peer, c.id);
        ASSERT_TRUE(b.protocol.Start()) << std::hex << c.id;
        EXPECT_EQ(b.protocol.GetControllerModel(), c.model) << std::hex << c.id;
        EXPECT_EQ(b.log.Messages(), QStringList{QString::fromLatin1(c.message)}) << std::hex << c.id;
        EXPECT_EQ(b.protocol.GetModelShortName(), QString::fromLatin1(c.shortName)) << std::hex << c.id;
        EXPECT_EQ(b.protocol.KeySearchPending(), c.searchAgain) << std::hex << c.id;
    }
    RuidaBench voccell(kRuidaVoccellKey, 2);
    FillRuida(voccell.peer, 0x2200);
    ASSERT_TRUE(voccell.protocol.Start());
    EXPECT_EQ(voccell.log.Messages(), QStringList{QStringLiteral("Found Voccell DLS (RDLC220)")});
}

TEST(DspConnect, RuidaModelsWithExtraReads)
{
    RuidaBench s(0x88, 2);
    FillRuida(s.peer, 0x6510); // RDC644XS reads setting 4 twice in the probe
    ASSERT_TRUE(s.protocol.RuidaProbe());
    EXPECT_EQ(CountCommand(s.peer.Commands(), Hex("da000004")), 2);

    RuidaBench r(0x88, 2);
    FillRuida(r.peer, 0x7000); // RDC5121 reads its firmware text and loses the two-axis move
    ASSERT_TRUE(r.protocol.RuidaProbe());
    EXPECT_EQ(CountCommand(r.peer.Commands(), Hex("da00057f")), 1);
    EXPECT_FALSE(r.protocol.TwoAxisMoves());
}

TEST(DspConnect, RuidaProbeOnAStreamTriesEachKeyOnce)
{
    for (const auto& [key, answers] : {std::pair<quint8, bool>{kRuidaKeys[11], true}, {0x99, false}}) {
        RuidaBench b(key, 0, DspPeer::Link::Stream);
        FillRuida(b.peer, 0x6500);
        EXPECT_EQ(b.protocol.Start(), answers) << int(key);
        if (answers) {
            EXPECT_EQ(b.protocol.KeyIndex(), 11);
            EXPECT_EQ(b.peer.UndecodedCount(), 11);
        } else {
            EXPECT_EQ(b.peer.UndecodedCount(), 12);
            EXPECT_EQ(b.log.Messages(), QStringList{QStringLiteral("No device found")});
            quint16 magic = 0;
            GetRuidaDefaultMagic(magic);
            EXPECT_EQ(b.protocol.Link().magic, magic); // the default key is in force again
        }
    }
}

TEST(DspConnect, RuidaFailures)
{
    // A key outside the table: found from the reply, then the table is tried
    // and the probe gives up after the third unanswered attempt.
    RuidaBench outside(0x99, 2);
    FillRuida(outside.peer, 0x6500);
    EXPECT_FALSE(outside.protocol.Start());
    EXPECT_EQ(outside.wire.writes.size(), 4);
    EXPECT_EQ(outside.log.Messages(), QStringList{QStringLiteral("No device found")});

    // Silence: the initial query and three attempts, each a one-second wait,
    // inside one hold.
    RuidaBench silent(0x88, 2);
    silent.peer.SetFault(DspPeer::Fault::Silent);
    const qint64 start = silent.clock.NowMs();
    EXPECT_FALSE(silent.protocol.Start());
    EXPECT_EQ(silent.clock.NowMs() - start, 4000 + kHoldPausesMs);
    EXPECT_EQ(silent.log.Messages(), QStringList{QStringLiteral("No device found")});
    EXPECT_FALSE(silent.protocol.IsConnected());

    // A relay that reached no bridge says so.
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        Connection_TCP_Relay relay;
        relay.SetPorts(port, port);
        relay.SetHostAddress(QStringLiteral("127.0.0.1"));
        MessageLog log;
        Protocol_Ruida p;
        p.SetMsgCallback(&log);
        p.ConfigureConnection(&relay);
        EXPECT_FALSE(p.Start());
        EXPECT_EQ(log.Messages(), QStringList{QStringLiteral("Kestrelux Bridge not found")});
    }

    RuidaBench noBridgeDevice(0x88, 4);
    noBridgeDevice.peer.SetFault(DspPeer::Fault::Silent);
    EXPECT_FALSE(noBridgeDevice.protocol.Start());
    EXPECT_EQ(noBridgeDevice.log.Messages(), QStringList{QStringLiteral("No device connected to Kestrelux Bridge")});
}

TEST(DspConnect, TopwisdomAndTrocen)
{
    {
        DspPeer peer(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Stream);
        PeerLink wire(peer, 0);
        PeerPacedClock clock(peer);
        MessageLog log;
        peer.SetRegister(0x26, 900000);
        peer.SetRegister(0x36, 600000);
        Protocol_Topwisdom p;
        p.SetMsgCallback(&log);
        p.ConfigureConnection(&wire);
        ASSERT_TRUE(p.Start());
        EXPECT_EQ(log.Messages(), QStringList{QStringLiteral("Found TopWisdom device")});
        EXPECT_FLOAT_EQ(p.GetReportedWidth(), 900.0f);
        EXPECT_FLOAT_EQ(p.GetReportedHeight(), 600.0f);
        EXPECT_TRUE(p.IsConnected());
    }
    struct Case
    {
        int keyIndex;
        const char* message;
        qint64 waitedMs; // the first key's unanswered try
    };
    for (const Case& c : {Case{0, "Found Trocen/AWC device", 0}, Case{1, "Found LightObject X7-DSP Device", 1000}}) {
        DspPeer peer(DspPeer::Family::Trocen, kTrocenKeys[c.keyIndex], DspPeer::Link::Packets);
        PeerLink wire(peer, 2);
        PeerPacedClock clock(peer);
        MessageLog log;
        peer.SetRegister(0x076D, 0xAAAA);
        peer.SetRegister(0x0421, 12000);
        Protocol_Trocen p;
        p.SetMsgCallback(&log);
        p.ConfigureConnection(&wire);
        const qint64 start = clock.NowMs();
        ASSERT_TRUE(p.Start()) << c.keyIndex;
        EXPECT_EQ(clock.NowMs() - start, c.waitedMs + kHoldPausesMs);
        EXPECT_EQ(log.Messages(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(p.KeyIndex(), c.keyIndex);
        EXPECT_TRUE(p.NewFirmware());
        EXPECT_TRUE(p.AllowsJobOriginChoice());
        float x = 0, y = 0;
        EXPECT_TRUE(p.QueryPositionXY(x, y));
        EXPECT_FLOAT_EQ(x, 12.0f);
    }
    // No answer under either key: the Trocen/AWC key is in force again.
    DspPeer peer(DspPeer::Family::Trocen, 0x01, DspPeer::Link::Packets);
    PeerLink wire(peer, 2);
    PeerPacedClock clock(peer);
    Protocol_Trocen p;
    p.ConfigureConnection(&wire);
    EXPECT_FALSE(p.Start());
    EXPECT_EQ(p.Link().Key(), kTrocenKeys[0]);
    EXPECT_FALSE(p.IsConnected());
}

// A free UDP port on 127.0.0.1 for the program's side.
quint16 FreeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0)))
        return 0;
    return probe.localPort();
}

TEST(DspConnect, RuidaProbeUdp)
{
    // Over a real UDP link, on real time: the peer answers at once, so the
    // one-second windows only bound a hang.
    DspPeer peer(DspPeer::Family::Ruida, kRuidaKeys[7]);
    ASSERT_TRUE(peer.ListenUdp(0));
    FillRuida(peer, 0x7210);
    Connection_UDP udp;
    udp.SetPorts(FreeUdpPort(), peer.Port());
    udp.SetHostAddress(QStringLiteral("127.0.0.1"));
    MessageLog log;
    Protocol_Ruida p;
    p.SetMsgCallback(&log);
    p.ConfigureConnection(&udp);
    ASSERT_TRUE(p.Start());
    EXPECT_EQ(p.KeyIndex(), 7);
    EXPECT_EQ(p.GetControllerModel(), 13);
    EXPECT_EQ(log.Messages(), QStringList{QStringLiteral("Found RDC6445G")});
    EXPECT_EQ(p.GetModelShortName(), QStringLiteral("6445G"));
    EXPECT_FLOAT_EQ(p.GetReportedWidth(), 600.0f);
    EXPECT_FALSE(udp.IsOpen());
}

TEST(DspConnect, RuidaThroughTheBridgeRelay)
{
    // The real relay transport to a bridge that frames each packet with a
    // type byte and a 16-bit length.
    DspPeer peer(DspPeer::Family::Ruida, kRuidaKeys[1]);
    ASSERT_TRUE(peer.ListenRelay(0));
    FillRuida(peer, 0x6300);
    Connection_TCP_Relay relay;
    relay.SetPorts(peer.RelayPort(), peer.RelayPort());
    relay.SetHostAddress(QStringLiteral("127.0.0.1"));
    MessageLog log;
    Protocol_Ruida p;
    p.SetMsgCallback(&log);
    p.ConfigureConnection(&relay);
    ASSERT_TRUE(p.Start());
    EXPECT_EQ(log.Messages(), QStringList{QStringLiteral("Found RDC6332G")});
    EXPECT_EQ(p.KeyIndex(), 1);

    // A long packet is not waited for on the relay.
    peer.SetFault(DspPeer::Fault::Silent);
    ASSERT_TRUE(relay.OpenAndWait(TestBound(5000)));
    QByteArray packet = QByteArray(2, '\0') + QByteArray("\xD8\x01", 2) + QByteArray(600, '\x01');
    RuidaScramblePacket(p.Link().Key(), packet);
    EXPECT_TRUE(RuidaSendWithAck(p.Link(), packet));
    relay.Close();
}

// Link time for a controller behind a pseudo-terminal: the clock moves on
// only while nothing is on its way in either direction, so the 100 ms reply
// windows of a stream do not race the machine's load.
class PtyPacedClock : public DspLinkClock
{
public:
    PtyPacedClock(PtyPeer& pty, DspPeer& peer) : pty(pty), peer(peer)
    {
        peer.SetClock([this] { return nowMs.load(); });
        SetDspLinkClock(this);
    }
    ~PtyPacedClock() override { SetDspLinkClock(nullptr); }
    qint64 NowMs() override { return nowMs.load(); }
    void SleepMs(int ms) override
    {
        if (pty.Quiet() && peer.Settled() && pty.Quiet())
            nowMs += ms;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    PtyPeer& pty;
    DspPeer& peer;
    std::atomic<qint64> nowMs{1000000};
};

TEST(DspConnect, RuidaOnASerialPty)
{
    // The real serial transport on a pseudo-terminal (whose missing modem
    // lines the transport shrugs off): no checksum, no acknowledgement, and
    // the keys tried one by one.
    DspPeer peer(DspPeer::Family::Ruida, kRuidaKeys[2], DspPeer::Link::Stream);
    FillRuida(peer, 0x7210);
    PtyPeer pty;
    ASSERT_TRUE(pty.Open());
    QByteArray command;
    pty.SetByteFilter([&](char byte) {
        // Every command of a start-up is a four-byte setting request.
        command.append(byte);
        if (command.size() == 4) {
            peer.Deliver(command);
            command.clear();
        }
        return true;
    });
    peer.SetSink([&](const QByteArray& bytes) { pty.Send(bytes); });
    PtyPacedClock clock(pty, peer);
    Connection_Serial_Sync serial;
    MessageLog log;
    Protocol_Ruida p;
    p.SetMsgCallback(&log);
    p.ConfigureConnection(&serial);
    EXPECT_EQ(serial.BaudRate(), 115200);
    serial.SetDeviceFilter(pty.SlavePath());
    ASSERT_TRUE(p.Start()) << serial.PortOpenError().toStdString();
    EXPECT_EQ(p.KeyIndex(), 2);
    EXPECT_EQ(peer.UndecodedCount(), 2);
    EXPECT_EQ(log.Messages(), QStringList{QStringLiteral("Found RDC6445G")});
    EXPECT_FLOAT_EQ(p.GetReportedHeight(), 400.0f);
    peer.SetSink(nullptr);
}

TEST(DspConnect, RuidaOverUdpTakesNoAnswerFromAnotherAddress)
{
    DspPeer peer(DspPeer::Family::Ruida, 0x88);
    ASSERT_TRUE(peer.ListenUdp(0));
    FillRuida(peer, 0x7210);
    peer.SetFault(DspPeer::Fault::OtherAddress);
    Connection_UDP udp;
    udp.SetPorts(FreeUdpPort(), peer.Port());
    udp.SetHostAddress(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(udp.OpenAndWait(TestBound(2000)));
    DspLink link;
    link.connection = &udp;
    link.magic = RuidaMagicFor(0x88);
    EXPECT_FALSE(RuidaSendCommandWord(link, 0xD801));
    peer.SetFault(DspPeer::Fault::None);
    EXPECT_TRUE(RuidaSendCommandWord(link, 0xD801));
    EXPECT_EQ(peer.Commands().size(), 2);
    udp.Close();
}

} // namespace
