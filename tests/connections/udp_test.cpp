/*
 * Exchanges real datagrams on loopback between the UDP connection and plain sockets that act as
 * the controller or as a foreign host. UdpPair binds the controller first, because its port is
 * needed to set up the connection, and then opens the connection on a port found by a probe. Tests
 * that need no traffic look at the state of a closed connection and at the captured log.
 */
#include "connections/connection_udp.h"
#include "connections/logcapture.h"
#include "support/testtime.h"

#include <gtest/gtest.h>

#include <QUdpSocket>

namespace {

// A port no one holds at this moment, for the connection to bind.
quint16 FreeUdpPort()
{
    // The probe closes on return, which lets the connection bind the same number afterwards. A
    // failed bind gives 0.
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return probe.localPort();
}

// A controller on 127.0.0.1 and the connection bound to a free local port.
struct UdpPair
{
    QUdpSocket controller;
    Connection_UDP connection;

    bool Start()
    {
        if (!controller.bind(QHostAddress(QHostAddress::LocalHost), 0))
            return false;
        // The local port comes first and the controller's second. Both are set before the address,
        // since an address without ports is only kept and logs a warning.
        connection.SetPorts(FreeUdpPort(), controller.localPort());
        connection.SetHostAddress(QStringLiteral("127.0.0.1"), controller.localPort());
        return connection.OpenAndWait(TestBound(2000));
    }

    // Takes the sending socket as a parameter, so that a test can send as the controller or as a
    // stray host to the same local port.
    void SendFrom(QUdpSocket& sender, const QByteArray& datagram)
    {
        sender.writeDatagram(datagram, QHostAddress::LocalHost, connection.LocalPort());
    }

    // Waits until a Read appends something.
    bool ReadOne(QByteArray& buffer)
    {
        bool got = false;
        WaitUntil([&] { return got = connection.Read(buffer); }, 5000);
        return got;
    }
};

} // namespace

TEST(UdpConnection, AddressPartsLoseTheirLeadingZerosAndAreNeverOctal)
{
    const struct
    {
        const char* text;
        const char* address;
    } cases[] = {
        {"010.000.000.001", "10.0.0.1"},
        {"192.168.001.010", "192.168.1.10"},
        {"10.0.0.000", "10.0.0.0"},
        {"192.168.1.100", "192.168.1.100"},
        {"0127.0.0.01", "127.0.0.1"},
    };
    // Each part is read as decimal: octal would turn 010 into 8 and 0127 into 87. A part of zeros
    // alone must still leave one 0, and the zeros at the end of 100 must stay.
    for (const auto& c : cases) {
        Connection_UDP connection;
        connection.SetPorts(40200, 50200);
        connection.SetHostAddress(QString::fromLatin1(c.text));
        EXPECT_EQ(connection.HostAddress().toString(), QString::fromLatin1(c.address)) << c.text;
        EXPECT_FALSE(connection.IsOpen()) << "setting the address closes";
    }
}

TEST(UdpConnection, AnAddressBeforeThePortsIsKeptWithAWarning)
{
    ConnectionLogCapture log;
    Connection_UDP connection;
    connection.SetHostAddress(QStringLiteral("192.168.1.10"));
    EXPECT_EQ(log.Count(QStringLiteral("Connection failed - ports not set")), 1);
    EXPECT_EQ(connection.HostAddress().toString(), QStringLiteral("192.168.1.10"));
}

TEST(UdpConnection, ExchangesOneDatagramPerCallWithTheController)
{
    UdpPair pair;
    ASSERT_TRUE(pair.Start());

    // Write: one datagram to the controller's port, from the local port.
    EXPECT_EQ(pair.connection.Write("\xDA\x00\x05", 3), 3);
    ASSERT_TRUE(pair.controller.waitForReadyRead(TestBound(5000)));
    QByteArray got(16, '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    // The buffer has room for 16 bytes and is cut to what arrived, so a datagram longer than the
    // expected three would show up in the comparison.
    got.truncate(int(pair.controller.readDatagram(got.data(), got.size(), &from, &fromPort)));
    EXPECT_EQ(got, QByteArray("\xDA\x00\x05", 3));
    EXPECT_EQ(fromPort, pair.connection.LocalPort());

    // Two pending datagrams are read one per call, each appended.
    QByteArray buffer = "x";
    EXPECT_FALSE(pair.connection.Read(buffer));
    EXPECT_EQ(buffer, "x") << "nothing pending leaves the buffer alone";
    pair.SendFrom(pair.controller, "first");
    pair.SendFrom(pair.controller, "second");
    ASSERT_TRUE(pair.ReadOne(buffer));
    EXPECT_EQ(buffer, "xfirst");
    ASSERT_TRUE(pair.ReadOne(buffer));
    EXPECT_EQ(buffer, "xfirstsecond");
    EXPECT_FALSE(pair.connection.Read(buffer));
    EXPECT_FALSE(pair.connection.ReadLine(buffer));

    pair.connection.Close();
    EXPECT_FALSE(pair.connection.IsOpen());
    EXPECT_EQ(pair.connection.Write("a", 1), 0);
}

// Any host on the network could otherwise answer in the controller's name
// ("not running" while a job runs): its datagrams are dropped and traced.
TEST(UdpConnection, DatagramsFromAnotherHostAreDropped)
{
    ConnectionLogCapture log(true);
    UdpPair pair;
    ASSERT_TRUE(pair.Start());
    QUdpSocket stray;
    ASSERT_TRUE(stray.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));

    pair.SendFrom(stray, "forged");
    pair.SendFrom(stray, "forged again");
    // The genuine datagram goes out last, so once it has been read the two stray ones are already
    // dealt with and their log lines can be counted without another wait.
    pair.SendFrom(pair.controller, "genuine");
    QByteArray buffer;
    ASSERT_TRUE(pair.ReadOne(buffer));
    EXPECT_EQ(buffer, "genuine");
    EXPECT_EQ(log.Count(QStringLiteral("UDP datagram from 127.0.0.2")), 2) << log.Taken().join('\n').toStdString();

    // A stray datagram alone reads as nothing at all.
    pair.SendFrom(stray, "forged");
    bool taken = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Read has to stand left of the ||. The other way round, a taken that is already true
            // would skip the call, and the pending datagram would never be fetched or logged. The
            // wait ends on the log count, two lines from before plus one, because Read itself has
            // no success to report here.
            taken = pair.connection.Read(buffer) || taken;
            return log.Count(QStringLiteral("UDP datagram from 127.0.0.2")) == 3;
        },
        5000));
    EXPECT_FALSE(taken);
    EXPECT_EQ(buffer, "genuine");
}

TEST(UdpConnection, TheLargestDatagramIsReadWholeAndALargerWriteFails)
{
    UdpPair pair;
    ASSERT_TRUE(pair.Start());
    // One read must return the full MaxDatagram bytes; a smaller receive buffer would cut the
    // datagram, and UDP discards the rest.
    const QByteArray big(Connection_UDP::MaxDatagram, 'b');
    pair.SendFrom(pair.controller, big);
    QByteArray buffer;
    ASSERT_TRUE(pair.ReadOne(buffer));
    EXPECT_EQ(buffer.size(), Connection_UDP::MaxDatagram);

    ConnectionLogCapture log;
    // One byte over the limit is refused whole with 0. It is not split as the relay does with a
    // long write, since two datagrams would be two separate messages to the receiver.
    const QByteArray tooBig(Connection_UDP::MaxDatagram + 1, 't');
    EXPECT_EQ(pair.connection.Write(tooBig.constData(), tooBig.size()), 0);
    EXPECT_TRUE(log.Has(QStringLiteral("UDP write failed"))) << log.Taken().join('\n').toStdString();
    EXPECT_TRUE(pair.connection.IsOpen()) << "the connection stays usable";
    EXPECT_EQ(pair.connection.Write("ok", 2), 2);
}

TEST(UdpConnection, ATakenLocalPortLeavesTheConnectionClosed)
{
    QUdpSocket holder;
    // Binding to every address makes the port collide whichever local address the connection
    // picks. The holder lives until the test ends, so the port stays taken for each attempt.
    ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::Any), 0));
    ConnectionLogCapture log;
    Connection_UDP connection;
    connection.SetPorts(holder.localPort(), 50200);
    connection.SetHostAddress(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(connection.OpenAndWait(100));
    // The count has a lower bound only, which leaves room for several attempts within the 100 ms.
    EXPECT_GE(log.Count(QStringLiteral("Connection failed")), 1);
    EXPECT_FALSE(connection.OpenAndWait(0)) << "no time, no attempt";
    EXPECT_EQ(connection.Write("a", 1), 0);
}
