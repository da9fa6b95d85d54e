/*
 * Checks the network sweep from its inputs to its signals. The static helpers are tested on fixed
 * data: reading the gateway, choosing an interface and listing its hosts. The sweep itself runs
 * against listeners on the loopback address, with spies connected before Start so that no signal
 * is missed.
 */
#include "platform/netsweep.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <algorithm>

#include <gtest/gtest.h>

#include "support/testtime.h"

namespace {

TEST(NetSweep, ReadsTheDefaultGatewayFromTheRouteTable)
{
    // Addresses are in hex with the lowest byte first: 0102A8C0 is read from its end as C0 A8 02
    // 01, which is 192.168.2.1. The first row has a destination of its own and must be passed
    // over.
    const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                             "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                             "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n";
    EXPECT_EQ(NetSweep::DefaultGatewayFromTable(table), QHostAddress("192.168.2.1"));
    // No default route, garbage, an empty table: no gateway.
    for (const QByteArray& bad : {QByteArray("Iface\tDestination\tGateway\neth0\t0002A8C0\t00000000\n"),
                                  QByteArray("Iface\n00000000 zz\nx 00000000 0102A8\n"), QByteArray()})
        EXPECT_TRUE(NetSweep::DefaultGatewayFromTable(bad).isNull()) << bad.constData();
}

TEST(NetSweep, CandidatesAreOneSlash24WithoutNetworkBroadcastOrSelf)
{
    struct Case
    {
        const char* ip;
        const char* mask;
        int count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"192.168.1.37", "255.255.255.0", 253, "192.168.1.1", "192.168.1.254"},
        // A wider network is capped to the /24 around the address.
        {"10.1.2.3", "255.255.0.0", 253, "10.1.2.1", "10.1.2.254"},
        // A narrower one keeps its own bounds.
        {"172.16.5.9", "255.255.255.248", 5, "172.16.5.10", "172.16.5.14"},
        {"192.168.7.1", "255.255.255.252", 1, "192.168.7.2", "192.168.7.2"},
    };
    for (const Case& c : cases) {
        const QList<QHostAddress> hosts =
            NetSweep::CandidateHosts({"eth0", QHostAddress(c.ip), QHostAddress(c.mask)});
        // Must stop the test on a mismatch, because first() and last() need a list that is not
        // empty.
        ASSERT_EQ(hosts.size(), c.count) << c.ip;
        EXPECT_EQ(hosts.first(), QHostAddress(c.first)) << c.ip;
        EXPECT_EQ(hosts.last(), QHostAddress(c.last)) << c.ip;
        EXPECT_FALSE(hosts.contains(QHostAddress(c.ip)));
        EXPECT_LE(hosts.size(), NetSweep::kMaxHosts);
    }
    // An IPv6 address yields no candidates.
    EXPECT_TRUE(NetSweep::CandidateHosts({"x", QHostAddress("::1"), QHostAddress()}).isEmpty());
}

TEST(NetSweep, ChoosesTheInterfaceThatHoldsTheGateway)
{
    const QList<NetSweep::InterfaceAddress> list = {
        {"eth0", QHostAddress("192.168.1.5"), QHostAddress("255.255.255.0")},
        {"wlan0", QHostAddress("10.0.0.7"), QHostAddress("255.255.255.0")},
    };
    NetSweep::InterfaceAddress chosen;
    ASSERT_TRUE(NetSweep::ChooseInterface(list, QHostAddress("192.168.1.1"), chosen));
    EXPECT_EQ(chosen.interfaceName, "eth0");
    // An unknown gateway still gives a choice, here the second entry; only an empty list gives
    // none.
    ASSERT_TRUE(NetSweep::ChooseInterface(list, QHostAddress(), chosen));
    EXPECT_EQ(chosen.interfaceName, "wlan0");
    EXPECT_FALSE(NetSweep::ChooseInterface({}, QHostAddress("192.168.1.1"), chosen));
}

TEST(NetSweep, FindsTheLoopbackListenersOnceEachAndFinishes)
{
    QTcpServer a, b, closed;
    ASSERT_TRUE(a.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(b.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening and then closing yields a port number on which a connection should be refused.
    const quint16 refused = closed.serverPort();
    closed.close();

    NetSweep sweep;
    sweep.SetMaxParallel(2); // more targets than slots
    QList<quint16> found;
    QObject::connect(&sweep, &NetSweep::HostFound, [&](const NetSweepTarget& t) { found << t.port; });
    QSignalSpy finished(&sweep, &NetSweep::Finished);
    QSignalSpy progress(&sweep, &NetSweep::Progress);
    const QHostAddress lo(QHostAddress::LocalHost);
    sweep.Start({{lo, a.serverPort()}, {lo, refused}, {lo, b.serverPort()}, {lo, refused}, {lo, refused}});
    ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 20000));
    // The argument of Finished tells whether the sweep was cancelled.
    EXPECT_FALSE(finished.first().first().toBool());
    // Answers may arrive in either order, so both lists are sorted before they are compared.
    std::sort(found.begin(), found.end());
    QList<quint16> want{a.serverPort(), b.serverPort()};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want);
    // The refused port listed three times was tried once.
    EXPECT_EQ(progress.last().at(0).toInt(), 3);
    // Done and total both count distinct targets: five were given, three remain.
    EXPECT_EQ(progress.last().at(1).toInt(), 3);
    EXPECT_FALSE(sweep.IsRunning());
}

TEST(NetSweep, EmptyListFinishesAndCancelStops)
{
    NetSweep sweep;
    QSignalSpy finished(&sweep, &NetSweep::Finished);
    sweep.Start({});
    ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 5000));
    EXPECT_FALSE(finished.first().first().toBool());

    QTcpServer servers[6];
    QList<NetSweepTarget> many;
    for (QTcpServer& server : servers) {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        many.append({QHostAddress(QHostAddress::LocalHost), server.serverPort()});
    }
    // With one connection at a time, the cancel at the third hit comes while later targets are
    // still waiting.
    sweep.SetMaxParallel(1);
    int hits = 0;
    QObject::connect(&sweep, &NetSweep::HostFound, [&] {
        // Cancel is called from inside the sweep's own signal, so the sweep must cope with being
        // stopped while it reports a host.
        if (++hits == 3)
            sweep.Cancel();
    });
    // Drops the signal of the empty sweep, which would otherwise end the wait below at once.
    finished.clear();
    sweep.Start(many);
    ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 20000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(hits, 3) << "nothing is reported after the cancel";
    EXPECT_LT(sweep.Done(), 6);
}

} // namespace
