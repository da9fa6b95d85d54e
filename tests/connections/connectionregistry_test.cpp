/*
 * Checks how type numbers lead to connection kinds and classes, which numbers count as network
 * kinds, and how ConnectionHold opens and closes what it holds. The tests that list or create
 * kinds call the registration functions first, then look kinds up by number. The hold tests put a
 * CountingConnection under one or two holds and compare its counters, HoldCount() and the timer
 * hold count of AppState during and after each scope.
 */
#include "connections/connection_none.h"
#include "connections/connection_serial_async.h"
#include "connections/connection_serial_sync.h"
#include "connections/connectionhold.h"
#include "connections/connectionfactories.h"
#include "connections/connection_cdm.h"
#include "connections/connection_libusb.h"
#include "connections/connection_tcp.h"
#include "connections/connection_tcp_relay.h"
#include "connections/connection_udp.h"
#include "foundation/appstate.h"
#include "platform/timerresolution.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(ConnectionRegistry, ListsTheKindsInTheirFixedOrder)
{
    RegisterConnectionTypes();
    RegisterConnectionFactories();
    RegisterConnectionFactories(); // a second call adds nothing
    QStringList keys;
    for (const ConnectionTypeInfo& entry : GetConnectionTypes())
        keys << entry.key;
    // Comparing whole lists covers order, length and doubles, so an entry added twice would fail
    // here.
    EXPECT_EQ(keys, QStringList({"CDM", "LibUSB", "TCP", "UDP", "Serial", "HTTP", "TCP_R", "None"}));

    const ConnectionTypeInfo* bridge = FindConnectionType(4);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->key, "TCP_R");
    EXPECT_EQ(bridge->displayName, "Kestrelux Bridge");
    EXPECT_EQ(bridge->iconPath, ":/res/icons/kx_bridge-128.png");
    // With 0 to 5, 7 and 10 in use, 6, 8 and 9 are gaps, 11 lies just past the highest number and
    // -1 below the lowest. Each must give null, not a neighbouring entry.
    for (int missing : {6, 8, 9, 11, -1})
        EXPECT_EQ(FindConnectionType(missing), nullptr) << missing;
}

TEST(ConnectionRegistry, CreatesTheClassOfTheTypeNumber)
{
    RegisterConnectionFactories();
    // For type 0 the flag picks the class: false gives the synchronous serial connection, true the
    // asynchronous one.
    auto sync = CreateConnection(0, false);
    ASSERT_NE(sync, nullptr);
    EXPECT_NE(dynamic_cast<Connection_Serial_Sync*>(sync.get()), nullptr);
    auto async = CreateConnection(0, true);
    ASSERT_NE(async, nullptr);
    EXPECT_NE(dynamic_cast<Connection_Serial_Async*>(async.get()), nullptr);
    auto none = CreateConnection(10, true);
    ASSERT_NE(none, nullptr);
    EXPECT_NE(dynamic_cast<Connection_None*>(none.get()), nullptr);

    // These need no null check of their own: dynamic_cast of a null pointer is null, so a missing
    // factory fails the same expectation.
    auto cdm = CreateConnection(1, false);
    EXPECT_NE(dynamic_cast<Connection_CDM*>(cdm.get()), nullptr);
    auto usb = CreateConnection(5, false);
    EXPECT_NE(dynamic_cast<Connection_LibUSB*>(usb.get()), nullptr);
    auto udp = CreateConnection(2, false);
    EXPECT_NE(dynamic_cast<Connection_UDP*>(udp.get()), nullptr);
    auto tcp = CreateConnection(3, true);
    EXPECT_NE(dynamic_cast<Connection_TCP*>(tcp.get()), nullptr);
    auto relay = CreateConnection(4, false);
    EXPECT_NE(dynamic_cast<Connection_TCP_Relay*>(relay.get()), nullptr);

    for (int missing : {6, 8, 9, 11, -1})
        EXPECT_EQ(CreateConnection(missing, false), nullptr) << missing;

    // Every created connection answers the type number it was created by.
    for (const ConnectionTypeInfo& entry : GetConnectionTypes()) {
        for (bool flag : {false, true}) {
            // Null is accepted here for either flag value; only a connection that was created has
            // to answer its number and be closed.
            auto connection = CreateConnection(entry.typeKey, flag);
            if (connection) {
                EXPECT_EQ(connection->GetTypeKey(), entry.typeKey) << entry.key.toStdString();
            }
            EXPECT_FALSE(connection && connection->IsOpen());
        }
    }
}

TEST(ConnectionRegistry, NoneIsInert)
{
    Connection_None none;
    EXPECT_EQ(none.GetTypeKey(), kConnNone);
    EXPECT_FALSE(none.OpenAndWait(5000));
    EXPECT_EQ(none.Write("abc", 3), 0);
    // The buffer starts with text so that a read which clears it, and not just one which fills it,
    // is noticed.
    QByteArray buffer = "kept";
    EXPECT_FALSE(none.Read(buffer));
    EXPECT_FALSE(none.ReadLine(buffer));
    EXPECT_EQ(buffer, "kept");
    EXPECT_TRUE(none.IsDevicePresent());
    EXPECT_TRUE(none.GetLastError().isEmpty());
}

TEST(ConnectionRegistry, NetworkKindsAreKnown)
{
    for (int key : {2, 3, 4, 7})
        EXPECT_TRUE(IsNetworkConnectionType(key)) << key;
    for (int key : {0, 1, 5, 6, 10})
        EXPECT_FALSE(IsNetworkConnectionType(key)) << key;
}

namespace {

// Takes the lock that guards the counter. Callers compare with a value read beforehand, since
// holds from elsewhere in the process may already be counted.
int TimerHolds()
{
    std::lock_guard<std::mutex> lock(AppState::TimerHoldLock);
    return AppState::TimerHoldCount;
}

// Records the calls a hold makes.
class CountingConnection : public Connection
{
public:
    int GetTypeKey() const override { return 99; }
    bool IsOpen() const override { return open; }
    bool OpenAndWait(int timeoutMs) override
    {
        ++opens;
        lastTimeout = timeoutMs;
        // The attempt is counted before its result is known, so a failed open also shows in opens
        // while IsOpen() stays false.
        open = opensSucceed;
        return open;
    }
    void Open() override {}
    void Close() override
    {
        ++closes;
        open = false;
    }
    // Counted apart from Close(), so a test can tell which of the two ways a hold used.
    void CloseGracefully() override
    {
        ++gracefulCloses;
        open = false;
    }
    void WaitForPendingWrites(int timeoutMs) override
    {
        ++pendingWaits;
        lastPendingTimeout = timeoutMs;
    }
    int Write(const char*, int) override { return 0; }
    bool Read(QByteArray&) override { return false; }
    bool ReadLine(QByteArray&) override { return false; }

    bool opensSucceed = true;
    bool open = false;
    int opens = 0, closes = 0, gracefulCloses = 0, pendingWaits = 0;
    int lastTimeout = 0, lastPendingTimeout = 0;
};

} // namespace

// The outer hold opens with its own 1500 ms and raises the hold count to 1. The inner one raises
// it to 2 without opening again, so its 700 ms is not used. Leaving the inner scope closes
// nothing; leaving the outer one waits for pending writes, closes gracefully and brings the count
// back to 0.
TEST(ConnectionRegistry, NestedHoldsOpenOnceAndCloseOnce)
{
    CountingConnection connection;
    const int resolutionBefore = TimerHolds();
    {
        ConnectionHold outer(&connection, 1500, 0);
        EXPECT_EQ(connection.opens, 1);
        EXPECT_EQ(connection.lastTimeout, 1500);
        EXPECT_EQ(TimerHolds(), resolutionBefore + 1);
        {
            ConnectionHold inner(&connection, 700, 0);
            EXPECT_EQ(connection.HoldCount(), 2);
        }
        EXPECT_EQ(connection.opens, 1);
        EXPECT_EQ(connection.gracefulCloses, 0);
        EXPECT_EQ(connection.pendingWaits, 0);
        EXPECT_TRUE(connection.IsOpen());
    }
    EXPECT_EQ(connection.opens, 1);
    EXPECT_EQ(connection.pendingWaits, 1);
    // The 2000 ms comes from the hold itself; neither time-out passed above has that value.
    EXPECT_EQ(connection.lastPendingTimeout, 2000);
    EXPECT_EQ(connection.gracefulCloses, 1);
    EXPECT_EQ(connection.HoldCount(), 0);
    EXPECT_EQ(TimerHolds(), resolutionBefore);
}

TEST(ConnectionRegistry, HoldOnAFailedOrNullConnection)
{
    CountingConnection failing;
    failing.opensSucceed = false;
    {
        ConnectionHold hold(&failing, 100, 1000); // no settle sleep when closed
        EXPECT_FALSE(failing.IsOpen());
        // A hold counts even when its open failed, so that its end has a count to take back. The
        // graceful close is also called once, although the connection was never open.
        EXPECT_EQ(failing.HoldCount(), 1);
    }
    EXPECT_EQ(failing.gracefulCloses, 1);
    EXPECT_EQ(failing.HoldCount(), 0);

    // A hold on null has no connection to open or close, and must leave the timer hold count as it
    // found it.
    const int resolutionBefore = TimerHolds();
    {
        ConnectionHold nothing(nullptr, 100, 100);
    }
    EXPECT_EQ(TimerHolds(), resolutionBefore);
}
