/*
 * Runs the bridge sweep over real sockets on the loopback address, against a simulated controller
 * and hosts that misbehave. The wizard tests replace the list of targets through a callback, so a
 * scan tries just the ports they name. The wizard lists each host that accepts a connection and
 * then checks whether a laser answers behind it. The last test drives the sweep alone, without the
 * wizard. All of them wait for a finished state with a generous limit instead of sleeping for a
 * fixed time.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "devicecore/protocolregistry.h"
#include "devices/bridgediscoverywizard.h"
#include "devicestestsupport.h"
#include "dsp/dspkeys.h"
#include "dsp/dspprotocolfactories.h"
#include "support/dsppeer.h"
#include "support/testtime.h"
#include "ui_bridgediscoverywizard.h"

namespace {

// A host on 127.0.0.1 that accepts connections on a port of its own and
// then misbehaves: says nothing, sends garbage, or hangs up at once.
class RawPeer
{
public:
    enum class Mode { Silent, Garbage, CloseAtOnce };

    explicit RawPeer(Mode m) : mode(m)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the zeroed address is 0, so the kernel picks a free one and getsockname
        // reads it back. Tests running side by side do not collide.
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd, 8), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Started last: Run uses fd, and the members it shares with this object are constructed by
        // then.
        thread = std::thread([this] { Run(); });
    }
    ~RawPeer()
    {
        // Run uses fd and clients until the join returns, so the sockets may be closed only after
        // it.
        stop = true;
        thread.join();
        for (int c : clients)
            close(c);
        close(fd);
    }
    quint16 port = 0;

private:
    void Run()
    {
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            // The timeout of 20 ms bounds the wait in the destructor, since stop is looked at
            // again after each round.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                continue;
            if (mode == Mode::CloseAtOnce) {
                close(c);
                continue;
            }
            if (mode == Mode::Garbage) {
                // Frames of the wrong type, a length past the data, noise.
                const char junk[] = "\x4C\xFF\xFF\x01\x02garbage\x00\x13\x37\xDA\x00";
                (void)!write(c, junk, sizeof junk - 1);
            }
            // The connection stays open until the peer is destroyed; closing it here would make
            // Silent behave like CloseAtOnce.
            clients.push_back(c);
        }
    }
    Mode mode;
    int fd = -1;
    // Written by the test's thread and read by the peer's thread, hence atomic.
    std::atomic<bool> stop{false};
    std::vector<int> clients;
    std::thread thread;
};

QStringList Row(const BridgeDiscoveryWizard& w, int row)
{
    QTreeWidgetItem* item = w.Form()->tvDevices->topLevelItem(row);
    // A missing row gives an empty list, whose value() returns an empty string, so a comparison
    // fails instead of crashing.
    return item ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList();
}

TEST(BridgeSweep, LoopbackPeers)
{
    DevicesRecord record;
    RegisterDspProtocolFactories();
    DspPeer ruida(DspPeer::Family::Ruida, kRuidaKeys[1]);
    ASSERT_TRUE(ruida.ListenRelay(0));
    ruida.SetRegister(0x057E, 0x7210u << 16 | 0x0102);
    // The registers hold micrometres: 600000 and 400000 come back as "600mm x 400mm" in the
    // device's row.
    ruida.SetRegister(0x0026, 600000);
    ruida.SetRegister(0x0036, 400000);
    RawPeer silent(RawPeer::Mode::Silent);
    RawPeer garbage(RawPeer::Mode::Garbage);
    RawPeer closer(RawPeer::Mode::CloseAtOnce);
    quint16 refused = 0;
    {
        // The peer closes its port at the end of the block, which leaves a port number that
        // refuses connections.
        RawPeer gone(RawPeer::Mode::Silent);
        refused = gone.port;
    }
    const QHostAddress lo(QHostAddress::LocalHost);

    BridgeDiscoveryWizard wizard;
    int sourced = 0;
    wizard.SetTargetSource([&] {
        ++sourced;
        // The Ruida's port twice: it is checked once.
        return QList<NetSweepTarget>{{lo, ruida.RelayPort()}, {lo, silent.port},  {lo, refused},
                                     {lo, garbage.port},      {lo, closer.port},  {lo, ruida.RelayPort()}};
    });
    // In this mode the wizard opens at the scan page, 2, instead of the introduction, 0.
    wizard.SetRescanMode(true);
    wizard.show();
    ASSERT_EQ(wizard.currentId(), 2);
    EXPECT_EQ(wizard.size(), QSize(792, 396));
    ASSERT_TRUE(WaitUntil([&] { return wizard.ScanFinished(); }, 120000));
    EXPECT_EQ(sourced, 1);
    EXPECT_EQ(wizard.Form()->lblScanStatus->text(), "Network scan complete.");
    // Six targets less one duplicate make five, and the refused port counts as done like the
    // others.
    EXPECT_EQ(wizard.Form()->pbProgress->value(), 5) << "the Ruida listed twice is tried once";

    QMap<quint16, QString> byPort;
    QStringList addresses = [&] {
        QStringList a;
        for (int i = 0; i < wizard.Form()->tvDevices->topLevelItemCount(); ++i)
            a << Row(wizard, i).value(2);
        return a;
    }();
    // The Ruida and the three misbehaving hosts accept a connection and get a row each; the
    // refused port gets none.
    ASSERT_EQ(addresses.size(), 4) << addresses.join(", ").toStdString() << "; ruida " << ruida.RelayPort()
                                   << " silent " << silent.port << " garbage " << garbage.port << " closer "
                                   << closer.port;
    EXPECT_EQ(addresses.removeDuplicates(), 0);
    for (int i = 0; i < 4; ++i) {
        const QStringList row = Row(wizard, i);
        EXPECT_EQ(row.value(1), FindConnectionType(kConnRelay)->displayName);
        byPort[row.value(2).section(':', -1).toUShort()] = row.value(0);
    }
    EXPECT_EQ(byPort.value(ruida.RelayPort()), "Ruida 6445G (600mm x 400mm)");
    // Accepting the connection is enough to be listed as a bridge. Silence, garbage and a hang-up
    // all end as a bridge with no laser.
    for (quint16 p : {silent.port, garbage.port, closer.port})
        EXPECT_EQ(byPort.value(p), "No Laser Connected") << p;
    EXPECT_FALSE(byPort.contains(refused));

    // A laser: Finish offers "Select Device" in selection mode.
    int ruidaRow = -1;
    // Hosts may answer in any order, so the row is searched by its text and not assumed.
    for (int i = 0; i < 4; ++i)
        if (Row(wizard, i).value(0).startsWith("Ruida"))
            ruidaRow = i;
    ASSERT_GE(ruidaRow, 0);
    wizard.Form()->tvDevices->setCurrentItem(wizard.Form()->tvDevices->topLevelItem(ruidaRow));
    EXPECT_EQ(wizard.button(QWizard::FinishButton)->text(), "Select Device");
    EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
    wizard.accept();
    EXPECT_EQ(wizard.FoundAddress(), "127.0.0.1");
    EXPECT_EQ(wizard.Result().port, ruida.RelayPort());
    EXPECT_EQ(wizard.Result().protocolName, "Ruida");
    EXPECT_EQ(ruida.Registers().value(0x0026), 600000u) << "nothing was written to the controller";
}

TEST(BridgeSweep, ButtonsQuietNetworkAndNoInterface)
{
    DevicesRecord record;
    RegisterDspProtocolFactories();
    RawPeer silent(RawPeer::Mode::Silent);
    const QHostAddress lo(QHostAddress::LocalHost);
    QList<NetSweepTarget> targets{{lo, silent.port}};
    BridgeDiscoveryWizard wizard;
    // The list is captured by reference, so changing it below changes what the next scan tries.
    wizard.SetTargetSource([&] { return targets; });
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), "Bridge Discovery Wizard");
    // The introduction's "skip ahead" is a button that does it.
    ASSERT_EQ(wizard.currentId(), 0);
    QTest::mouseClick(wizard.Form()->pbSkipToScan, Qt::LeftButton);
    ASSERT_EQ(wizard.currentId(), 2);
    // Until a host answers, nothing is said to be checked.
    EXPECT_EQ(Row(wizard, 0).value(0), "No devices found yet");
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    // The silent host answers the relay port and is checked until the
    // controller's time runs out.
    EXPECT_TRUE(WaitUntil([&] { return Row(wizard, 0).value(0) == "Checking found devices..."; }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return wizard.ScanFinished(); }, 60000));
    // A bare bridge: Next reads "Continue" and leads to page 3.
    EXPECT_EQ(Row(wizard, 0).value(0), "No Laser Connected");
    EXPECT_FALSE(wizard.button(QWizard::FinishButton)->isVisible());
    EXPECT_EQ(wizard.button(QWizard::NextButton)->text(), "Continue");
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());
    wizard.next();
    EXPECT_EQ(wizard.currentId(), 3);

    // Back to the scan page scans anew; a quiet network says so.
    targets.clear();
    targets.append({lo, 1}); // nothing listens on port 1 here
    // Going back starts the scan by itself, so the targets had to be changed before this call.
    wizard.back();
    ASSERT_EQ(wizard.currentId(), 2);
    ASSERT_TRUE(WaitUntil([&] { return wizard.ScanFinished(); }, 60000));
    EXPECT_EQ(wizard.Form()->lblScanStatus->text(), "Network scan complete.");
    EXPECT_EQ(Row(wizard, 0).value(0), "No Kestrelux Bridge devices found.");
    EXPECT_EQ(wizard.button(QWizard::NextButton)->text(), "Add Device");
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());

    // No IPv4 interface: no targets at all.
    targets.clear();
    // With no targets the scan is over when the call returns, so the checks need no wait.
    wizard.StartScan();
    EXPECT_EQ(wizard.Form()->lblScanStatus->text(), "No network connection found.");
    EXPECT_TRUE(wizard.ScanFinished());
}

TEST(BridgeSweep, ConnectTimeoutPurgesAHostThatNeverAnswers)
{
    // A listener whose queue is full drops new connection requests: the
    // connect neither succeeds nor fails until the sweep gives up.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Nobody calls accept on this socket, so connections that got into the queue stay there and
    // keep it full.
    ASSERT_EQ(listen(fd, 0), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a blocking connect to the full queue would hold up the test
        // itself.
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    NetSweep sweep;
    // Far below the 30 s allowed further down, so a sweep that gives up on time passes easily and
    // one that hangs fails.
    sweep.SetConnectTimeoutMs(300);
    int found = 0;
    QObject::connect(&sweep, &NetSweep::HostFound, [&] { ++found; });
    bool finished = false;
    QObject::connect(&sweep, &NetSweep::Finished, [&] { finished = true; });
    sweep.Start({{QHostAddress(QHostAddress::LocalHost), ntohs(a.sin_port)}});
    EXPECT_TRUE(WaitUntil([&] { return finished; }, 30000));
    // A host that was given up counts as done too; otherwise the sweep would never reach its end.
    EXPECT_EQ(sweep.Done(), 1);
    // Whether the kernel let the connection through is its business; the
    // sweep ends either way and never hangs.
    EXPECT_LE(found, 1);
    // The fillers are closed only now, since closing them before the sweep ended could have made
    // room in the queue.
    for (int c : fillers)
        close(c);
    close(fd);
}

} // namespace
