/*
 * Runs the framed relay link against a bridge peer on loopback that handles raw bytes, so that
 * both directions are checked as they stand on the wire. Frame builds the bytes a test expects or
 * injects, and RelayLink listens, connects the relay and accepts its socket before a test sends
 * anything. The tests cover splitting and reassembly of frames, a refused connection, writes
 * queued while closed and a frame lost with its link. Waits have a bound, so a missing answer
 * fails a test instead of hanging it.
 */
#include "connections/connection_tcp_relay.h"
#include "connections/logcapture.h"
#include "connections/tcppeer.h"
#include "support/testtime.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

// Builds one frame: the type byte, the payload length in 16 bits with the high byte first, then
// the payload. A payload of 2048 bytes gets the length bytes 08 00. Callers must stay within 65535
// bytes, the most that 16 bits can announce.
QByteArray Frame(char type, const QByteArray& payload)
{
    QByteArray frame;
    frame += type;
    frame += char((payload.size() >> 8) & 0xFF);
    frame += char(payload.size() & 0xFF);
    return frame + payload;
}

// A relay connected to a bridge peer on loopback.
struct RelayLink
{
    TcpTestPeer bridge;
    Connection_TCP_Relay relay;

    bool Start()
    {
        if (!bridge.Listen())
            return false;
        relay.SetPorts(bridge.Port(), bridge.Port());
        relay.SetHostAddress(QStringLiteral("127.0.0.1"));
        // OpenAndWait can succeed before Accept is called, because the system completes the
        // connection for a listening socket; Accept then picks up the waiting socket.
        return relay.OpenAndWait(TestBound(5000)) && bridge.Accept();
    }

    // Waits for the next packet and appends its payload.
    bool ReadPacket(QByteArray& buffer)
    {
        bool got = false;
        WaitUntil([&] { return got = relay.Read(buffer); }, 10000);
        return got;
    }
};

} // namespace

TEST(TcpRelay, WritesGoOutAsFramesOfAtMost2048Bytes)
{
    RelayLink link;
    ASSERT_TRUE(link.Start());
    EXPECT_EQ(link.relay.GetTypeKey(), 4);

    EXPECT_EQ(link.relay.Write("\x01\x02", 2), 2);
    // The size is passed along because the expected bytes contain a zero, at which a plain string
    // conversion would stop.
    EXPECT_EQ(link.bridge.ReadExactly(5), QByteArray("\x4C\x00\x02\x01\x02", 5));

    // A write longer than one frame carries is split, never truncated.
    QByteArray data(5000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    EXPECT_EQ(link.relay.Write(data.constData(), data.size()), 5000);
    // The frames carry 2048, 2048 and 904 bytes, each behind a 3-byte header, which makes 5000 + 9
    // on the wire. Write counts the payload alone.
    const QByteArray wire = link.bridge.ReadExactly(5000 + 9);
    EXPECT_EQ(wire, Frame('L', data.left(2048)) + Frame('L', data.mid(2048, 2048)) + Frame('L', data.mid(4096)));
    link.relay.WaitForPendingWrites(TestBound(5000));
    EXPECT_EQ(link.relay.OutgoingCount(), 0);
}

// The same frames, however the network cuts them: a zero-length frame gives
// no packet and the next frame still reads right.
TEST(TcpRelay, FramesArrivingInPiecesOfAnySizeGiveWholePackets)
{
    QByteArray payload(256, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(255 - i);
    // 3 + 259 + 6 = 268 bytes. The 256-byte payload has the length bytes 01 00; read in the wrong
    // order they would announce a single byte.
    const QByteArray stream = Frame('L', {}) + Frame('L', payload) + Frame('\x99', "abc");
    const int randomPiece = 1 + int(QRandomGenerator::global()->bounded(300));
    // Pieces of 1 and 2 bytes cut through the headers, 255 cuts through the payload, and 2051
    // exceeds the stream, so everything goes out in one send. The random size lies between 1 and
    // 300, and the trace names it when a check fails.
    for (int piece : {1, 2, 3, 4, 255, 2051, randomPiece}) {
        SCOPED_TRACE(piece);
        RelayLink link;
        ASSERT_TRUE(link.Start());
        for (int at = 0; at < stream.size(); at += piece) {
            link.bridge.Send(stream.mid(at, piece));
            link.bridge.Socket()->flush();
        }
        QByteArray first = "head:";
        ASSERT_TRUE(link.ReadPacket(first));
        EXPECT_EQ(first, "head:" + payload);
        QByteArray second;
        ASSERT_TRUE(link.ReadPacket(second));
        EXPECT_EQ(second, "abc") << "any type byte is taken; only the payload is passed on";
        EXPECT_FALSE(link.relay.Read(second));
        EXPECT_EQ(link.relay.IncomingCount(), 0);
    }
}

TEST(TcpRelay, ARefusedBridgeEndsTheWaitEarly)
{
    // The probe closes at the end of the block and leaves a port number on which nothing listens,
    // so the attempt is refused rather than left unanswered.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ConnectionLogCapture log;
    Connection_TCP_Relay relay;
    relay.SetPorts(port, port);
    relay.SetHostAddress(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(relay.ConnectFailed()) << "no attempt yet";
    EXPECT_FALSE(relay.OpenAndWait(TestBound(3000)));
    EXPECT_TRUE(relay.ConnectFailed());
    EXPECT_TRUE(log.Has(QStringLiteral("ConnectionRefusedError"))) << log.Taken().join('\n').toStdString();
    relay.Close();
    EXPECT_FALSE(relay.ConnectFailed()) << "a new thread starts with a clean slate";
}

TEST(TcpRelay, AWriteWhileClosedWaitsForTheNextOpen)
{
    TcpTestPeer bridge;
    ASSERT_TRUE(bridge.Listen());
    Connection_TCP_Relay relay;
    relay.SetPorts(bridge.Port(), bridge.Port());
    relay.SetHostAddress(QStringLiteral("127.0.0.1"));

    // Write accepts all four bytes without a link, as it only queues them. Had Close kept them,
    // their frame would come first in the ten bytes read at the end.
    EXPECT_EQ(relay.Write("gone", 4), 4);
    relay.Close(); // drops it
    EXPECT_EQ(relay.OutgoingCount(), 0);

    EXPECT_EQ(relay.Write("\x01\x02\x03", 3), 3);
    EXPECT_EQ(relay.Write("\x04", 1), 1);
    EXPECT_EQ(relay.OutgoingCount(), 2);
    ASSERT_TRUE(relay.OpenAndWait(TestBound(5000)));
    ASSERT_TRUE(bridge.Accept());
    // Each queued write keeps a frame of its own: 3 + 3 bytes, then 3 + 1.
    EXPECT_EQ(bridge.ReadExactly(10), QByteArray("\x4C\x00\x03\x01\x02\x03\x4C\x00\x01\x04", 10));
}

// A header that announces 65535 bytes and a link that then goes: the part
// read is dropped with a log line, nothing is delivered, and the next link's
// bytes are not taken as the rest of the old frame.
TEST(TcpRelay, AFrameCutOffByALostLinkIsDropped)
{
    ConnectionLogCapture log;
    RelayLink link;
    ASSERT_TRUE(link.Start());
    link.bridge.Send(QByteArray("\x4C\xFF\xFF", 3) + QByteArray(100, 'p'));
    link.bridge.Drop();

    ASSERT_TRUE(link.bridge.Accept()) << "the relay reconnects by itself";
    ASSERT_TRUE(WaitUntil([&] { return log.Has(QStringLiteral("Relay frame cut off")); }, 10000))
        << log.Taken().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return link.relay.IsOpen(); }, 10000));
    // Had the old frame's state survived, these 8 bytes would count towards the 65435 it still
    // lacked and no packet would come.
    link.bridge.Send(Frame('L', "fresh"));
    QByteArray buffer;
    ASSERT_TRUE(link.ReadPacket(buffer));
    EXPECT_EQ(buffer, "fresh");
    EXPECT_EQ(link.relay.IncomingCount(), 0);
}
