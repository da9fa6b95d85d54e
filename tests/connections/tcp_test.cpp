#include "connections/connection_tcp.h"
#include "connections/connectionhold.h"
#include "connections/linkclock.h"
#include "connections/logcapture.h"
#include "connections/tcppeer.h"
#include "support/testtime.h"

#include <gtest/gtest.h>

namespace {

QByteArray ReadLineWithin(Connection_TCP& connection)
{
    QByteArray line;
    WaitUntil([&] { return connection.ReadLine(line); }, 10000);
    return line;
}

// Link time on which a hold's pauses pass at once: nothing but the wait for
// queued bytes stands between the last write inside a hold and its close.
class TcpHoldInstantClock : public LinkClock
{
public:
    TcpHoldInstantClock() { SetLinkClock(this); }
    ~TcpHoldInstantClock() override { SetLinkClock(nullptr); }
    qint64 NowMs() override { return now; }
    void SleepMs(int ms) override { now += ms; }

private:
    qint64 now = 0;
};

} // namespace

TEST(TcpRelay, TcpStreamsBothWaysAndReconnectsAfterThePeerDrops)
{
    TcpTestPeer machine;
    ASSERT_TRUE(machine.Listen());
    const quint16 port = machine.Port();
    Connection_TCP connection;
    connection.SetPorts(port, port);
    connection.SetHostAddress(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(connection.GetTypeKey(), 3);
    ASSERT_TRUE(connection.OpenAndWait(TestBound(5000)));
    ASSERT_TRUE(machine.Accept());

    // More than one 256-byte piece, in order.
    QByteArray job;
    for (int i = 0; i < 100; ++i)
        job += "G1 X" + QByteArray::number(i) + " Y" + QByteArray::number(i * 2) + "\n";
    connection.WaitBytesSent(job.size());
    ASSERT_EQ(connection.Write(job.constData(), job.size()), job.size());
    EXPECT_EQ(machine.ReadExactly(job.size()), job);
    machine.Send("ok\nok\n");
    EXPECT_EQ(ReadLineWithin(connection), "ok\n");
    EXPECT_EQ(ReadLineWithin(connection), "ok\n");

    // The machine goes away and stays away: writes are refused, not queued
    // for whatever link comes next.
    ConnectionLogCapture log;
    machine.server.close();
    machine.Drop();
    ASSERT_TRUE(WaitUntil([&] { return !connection.IsOpen(); }, 10000));
    EXPECT_EQ(connection.Write("G1 X5\n", 6), 0);
    EXPECT_EQ(connection.Write("G1 X6\n", 6), 0);
    EXPECT_EQ(log.Count(QStringLiteral("TCP write refused")), 1) << "one line per spell";
    connection.WaitBytesSent(100); // returns at once on a closed link

    // It comes back: the link is made again by itself and starts clean.
    ASSERT_TRUE(machine.server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(machine.Accept());
    ASSERT_TRUE(WaitUntil([&] { return connection.IsOpen(); }, 10000));
    EXPECT_EQ(connection.Write("$X\n", 3), 3);
    EXPECT_EQ(machine.ReadExactly(3), "$X\n");
    machine.Send("ok\n");
    EXPECT_EQ(ReadLineWithin(connection), "ok\n");

    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
}

TEST(TcpRelay, TcpAddressBeforePortsIsKeptWithAWarning)
{
    ConnectionLogCapture log;
    Connection_TCP connection;
    connection.SetHostAddress(QStringLiteral("192.168.1.20"));
    EXPECT_EQ(log.Count(QStringLiteral("Connection failed - ports not set")), 1);
    EXPECT_EQ(connection.HostAddress().toString(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(connection.Write("x", 1), 0);
    QByteArray buffer;
    EXPECT_FALSE(connection.Read(buffer));
}

TEST(TcpRelay, TcpHoldReleaseSendsEverythingWrittenInsideIt)
{
    // A controller's settings written inside a hold, as the settings dialog
    // writes them: the release closes the link, and every byte still queued
    // for the network thread must reach the machine first.
    TcpTestPeer peer;
    ASSERT_TRUE(peer.Listen());
    Connection_TCP connection;
    connection.SetPorts(peer.Port(), peer.Port());
    connection.SetHostAddress(QStringLiteral("127.0.0.1"));
    TcpHoldInstantClock clock;
    QByteArray sent;
    for (int i = 0; i < 2 * Connection_TCP::SendRingSize; ++i)
        sent.append(char('A' + i % 26));
    {
        ConnectionHold hold(&connection, TestBound(10000), 0);
        ASSERT_TRUE(connection.IsOpen());
        ASSERT_TRUE(peer.Accept());
        int done = 0;
        while (done < sent.size()) {
            done += connection.Write(sent.constData() + done, sent.size() - done);
            if (done < sent.size())
                connection.WaitBytesSent(sent.size() - done);
        }
    }
    EXPECT_FALSE(connection.IsOpen());
    const QByteArray got = peer.ReadExactly(sent.size());
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
}
