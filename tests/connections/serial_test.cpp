#include "connections/connection_serial_async.h"
#include "connections/connection_serial_sync.h"
#include "connections/logcapture.h"
#include "serialtestsupport.h"
#include "support/ptypeer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "support/testtime.h"

namespace {

bool Eventually(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > TestBound(timeoutMs))
            return false;
        QThread::msleep(2);
    }
    return true;
}

QByteArray Job(int lines)
{
    QByteArray job;
    for (int i = 0; i < lines; ++i)
        job += "G1 X" + QByteArray::number(i) + " Y" + QByteArray::number(i * 2) + " S500\n";
    return job;
}

} // namespace

class SerialAsync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Open());
        connection.SetDeviceFilter(peer.SlavePath());
        connection.SetDTREnabled(true);
        connection.SetTextMode(true);
    }

    ScopedSerialPorts noSystemPorts;
    PtyPeer peer;
    Connection_Serial_Async connection;
};

TEST_F(SerialAsync, BytesReachThePeerAndRepliesComeBack)
{
    peer.SetResponder([](const QByteArray& line) { return QList<QByteArray>{"ok:" + line + "\r\n"}; });
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(connection.LastPortName(), peer.SlavePath().mid(peer.SlavePath().lastIndexOf('/') + 1));

    const QByteArray job = Job(300); // larger than the write chunk and the pty's buffer
    int sent = 0;
    while (sent < job.size()) {
        connection.WaitBytesSent(std::min(512, int(job.size()) - sent));
        sent += connection.Write(job.constData() + sent, std::min(512, int(job.size()) - sent));
    }
    ASSERT_TRUE(peer.WaitForBytes(job.size(), 10000));
    EXPECT_EQ(peer.Received(), job);

    QByteArray line;
    ASSERT_TRUE(connection.ReadLineWait(line, TestBound(30000)));
    EXPECT_EQ(line, "ok:G1 X0 Y0 S500\r\n");
}

TEST_F(SerialAsync, OpenTwiceStartsOneThreadAndWritesBeforeThePortOpensAreRefused)
{
    // Nothing is kept for a port that is not open: it would go out whenever
    // the port turns up, long after the caller gave up on it.
    EXPECT_EQ(connection.Write("M5\n", 3), 0);
    connection.Open();
    connection.Open();
    ASSERT_TRUE(Eventually([&] { return connection.IsOpen(); }));
    EXPECT_EQ(connection.Write("G0\n", 3), 3);
    ASSERT_TRUE(peer.WaitForBytes(3, 30000));
    EXPECT_EQ(peer.Received(), "G0\n");
}

TEST_F(SerialAsync, OpenAndWaitStopsWhenTheFirstSearchFails)
{
    connection.SetDeviceFilter("/dev/kestrelux-no-such-port");
    QElapsedTimer timer;
    timer.start();
    // Far longer than the failed search takes: waiting it out would show.
    EXPECT_FALSE(connection.OpenAndWait(TestBound(60000)));
    EXPECT_LT(timer.elapsed(), TestBound(20000));
    // A path that leads nowhere (a typed one, an unplugged laser) says so.
    EXPECT_TRUE(connection.PortOpenFailed());
    EXPECT_EQ(connection.PortOpenError(), "Port /dev/kestrelux-no-such-port could not be opened: no such port; is the "
                                          "laser plugged in and switched on?");
}

TEST_F(SerialAsync, WithoutDtrTheFirstSecondIsDiscarded)
{
    connection.SetDTREnabled(false);
    connection.Open();
    QThread::msleep(300);
    peer.Send("Grbl 1.1h ['$' for help]\r\n"); // printed while the board resets
    ASSERT_TRUE(Eventually([&] { return connection.IsOpen(); }));
    peer.Send("ok\r\n");
    QByteArray line;
    ASSERT_TRUE(connection.ReadLineWait(line, TestBound(30000)));
    EXPECT_EQ(line, "ok\r\n");
}

TEST_F(SerialAsync, CloseGracefullySendsWhatIsQueuedAndCloseDiscardsIt)
{
    peer.SetBytesPerSecond(20000);
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    const QByteArray job = Job(200);
    ASSERT_EQ(connection.Write(job.constData(), job.size()), job.size());
    connection.CloseGracefully();
    EXPECT_FALSE(connection.HasThread());
    ASSERT_TRUE(peer.WaitForBytes(job.size(), 5000));
    EXPECT_EQ(peer.Received(), job);

    peer.ClearReceived();
    peer.SetBytesPerSecond(2000);
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    ASSERT_EQ(connection.Write(job.constData(), job.size()), job.size());
    connection.Close();
    EXPECT_EQ(connection.SendRing().Count(), 0);
    QThread::msleep(300);
    EXPECT_LT(peer.Received().size(), job.size());
}

// A controller that takes no bytes (hung, or holding its input): the line's
// output is suspended, so nothing the port queues can leave. Closing
// gracefully after a probe's few bytes, or with a job queued, gives up what
// cannot leave by itself, says so, and closes the port: the thread ends on
// its own and is never terminated. A line that takes the bytes still gets
// every one of them before the port closes.
TEST(SerialAsyncUnread, CloseGracefullyGivesUpTheDrainAndEndsTheThreadItself)
{
    ScopedSerialPorts noSystemPorts;
    const struct {
        const char* name;
        bool held;
        int bytes;
    } cases[] = {{"probe, line held", true, 3}, {"job, line held", true, 8192}, {"probe, line free", false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1;
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        ConnectionLogCapture log;
        Connection_Serial_Async connection;
        connection.SetDeviceFilter(QString::fromLocal8Bit(name));
        connection.SetDTREnabled(true);
        ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
        if (c.held) {
            ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
        }
        const QByteArray bytes = Job(c.bytes / 20 + 1).left(c.bytes);
        ASSERT_EQ(connection.Write(bytes.constData(), bytes.size()), bytes.size());
        connection.CloseGracefully();
        EXPECT_FALSE(connection.HasThread());
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_EQ(connection.SendRing().Count(), 0);
        const QString said = log.Taken().join(QLatin1Char('\n'));
        EXPECT_FALSE(said.contains(QStringLiteral("terminating"))) << said.toStdString();
        // What was given up is counted, never dropped without a word (the
        // kernel may have taken a part before the line stopped taking more).
        const QRegularExpressionMatch dropped =
            QRegularExpression(QStringLiteral("Serial close: (\\d+) bytes not taken by the device")).match(said);
        EXPECT_EQ(dropped.hasMatch(), c.held) << said.toStdString();
        if (dropped.hasMatch()) {
            EXPECT_GT(dropped.captured(1).toInt(), 0);
            EXPECT_LE(dropped.captured(1).toInt(), c.bytes);
        }
        if (!c.held) {
            QByteArray got;
            pollfd readable{master, short(POLLIN), 0};
            while (got.size() < bytes.size() && ::poll(&readable, 1, TestBound(10000)) == 1) {
                char piece[64];
                const ssize_t n = ::read(master, piece, sizeof piece);
                if (n <= 0)
                    break;
                got.append(piece, int(n));
            }
            EXPECT_EQ(got, bytes);
        }
        ::close(slave);
        ::close(master);
    }
}

TEST_F(SerialAsync, WaitForPendingWritesReturnsOnceTheRingIsEmpty)
{
    peer.SetBytesPerSecond(0);
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    const QByteArray job = Job(50);
    connection.Write(job.constData(), job.size());
    connection.WaitForPendingWrites(3000);
    EXPECT_EQ(connection.SendRing().Count(), 0);
    ASSERT_TRUE(peer.WaitForBytes(job.size(), 3000));
}

TEST_F(SerialAsync, ClearInputEmptiesTheReceiveRing)
{
    peer.SetBytesPerSecond(0);
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    peer.Send("stale reply\r\n");
    ASSERT_TRUE(Eventually([&] { return connection.ReceiveRing().Count() == 13; }));
    connection.ClearInput();
    EXPECT_EQ(connection.ReceiveRing().Count(), 0);
    peer.Send("ok\r\n");
    QByteArray line;
    ASSERT_TRUE(connection.ReadLineWait(line, TestBound(30000)));
    EXPECT_EQ(line, "ok\r\n");
}

// Unplugging closes the port; what was queued for the lost port is dropped so
// that the machine never gets the tail of a job after it comes back.
TEST_F(SerialAsync, UnplugClosesThePortAndDropsTheQueue)
{
    peer.SetBytesPerSecond(1000);
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    const QByteArray job = Job(300);
    connection.Write(job.constData(), job.size());
    ASSERT_TRUE(peer.WaitForBytes(10, 30000));
    peer.Unplug();
    ASSERT_TRUE(Eventually([&] { return !connection.IsOpen(); }));
    EXPECT_EQ(connection.SendRing().Count(), 0);
    EXPECT_TRUE(connection.HasThread()); // searching again
}

// A port that goes away and comes back (the device node is a link here, so
// that it can vanish and return under the same name): what was queued before
// the loss and what was offered while it was gone never reaches the machine.
TEST_F(SerialAsync, NothingStaleReachesAReopenedPort)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString link = folder.filePath(QStringLiteral("ttyKX0"));
    ASSERT_TRUE(QFile::link(peer.SlavePath(), link));
    connection.SetDeviceFilter(link);
    peer.SetBytesPerSecond(500);
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));

    const QByteArray job = Job(100);
    ASSERT_EQ(connection.Write(job.constData(), job.size()), job.size());
    ASSERT_TRUE(peer.WaitForBytes(10, 30000));
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(Eventually([&] { return !connection.IsOpen(); }));
    EXPECT_EQ(connection.Write("STALE\n", 6), 0) << "a write while the port is gone is refused";

    peer.SetBytesPerSecond(0);
    ASSERT_TRUE(QFile::link(peer.SlavePath(), link));
    ASSERT_TRUE(Eventually([&] { return connection.IsOpen(); }));
    ASSERT_EQ(connection.Write("G0 X1\n", 6), 6);
    ASSERT_TRUE(peer.WaitFor([](const QByteArray& bytes) { return bytes.endsWith("G0 X1\n"); }, 3000));
    QThread::msleep(50);
    // What the machine saw: a beginning of the job (what had left before the
    // loss), then the new line, and nothing else.
    const QByteArray seen = peer.Received();
    ASSERT_TRUE(seen.endsWith("G0 X1\n")) << seen.toStdString();
    EXPECT_TRUE(job.startsWith(seen.left(seen.size() - 6))) << seen.toStdString();
    EXPECT_FALSE(seen.contains("STALE"));
}

TEST_F(SerialAsync, ReconnectReopensThePort)
{
    peer.SetBytesPerSecond(0);
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    connection.Reconnect();
    EXPECT_TRUE(connection.IsReconnecting());
    // The closed moment between the DTR pulse and the reopen is short and a
    // loaded machine can poll past it, so wait for the request to be taken.
    ASSERT_TRUE(Eventually([&] { return !connection.IsReconnecting(); }, 3000));
    ASSERT_TRUE(Eventually([&] { return connection.IsOpen(); }));
    connection.Write("$I\n", 3);
    ASSERT_TRUE(peer.WaitForBytes(3, 30000));
    EXPECT_EQ(peer.Received(), "$I\n");
}

class SerialSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Open());
        peer.SetBytesPerSecond(0);
        connection.SetDeviceFilter(peer.SlavePath());
        connection.SetDTREnabled(true);
    }

    ScopedSerialPorts noSystemPorts;
    PtyPeer peer;
    Connection_Serial_Sync connection;
};

TEST_F(SerialSync, ExchangesInTheCallersThread)
{
    peer.SetResponder([](const QByteArray& line) { return QList<QByteArray>{"echo " + line + "\n"}; });
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    EXPECT_EQ(connection.Write("PING\n", 5), 5);
    QByteArray line;
    ASSERT_TRUE(connection.ReadLineWait(line, TestBound(30000)));
    EXPECT_EQ(line, "echo PING\n");

    QByteArray buffer = "x";
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(connection.Read(buffer));
    EXPECT_LT(timer.elapsed(), TestBound(10000)); // returned without waiting for bytes
    EXPECT_EQ(buffer, "x");

    peer.Send("abc");
    ASSERT_TRUE(Eventually([&] { return connection.Read(buffer); }));
    EXPECT_EQ(buffer, "xabc");
}

TEST_F(SerialSync, ReadAfterUnplugClosesTheConnection)
{
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    peer.Unplug();
    QByteArray buffer;
    ASSERT_TRUE(Eventually([&] {
        connection.Read(buffer);
        return !connection.IsOpen();
    }));
    EXPECT_FALSE(connection.Read(buffer));
    EXPECT_EQ(connection.Write("x", 1), 0);
}

TEST_F(SerialSync, MissingPortLeavesItClosed)
{
    connection.SetDeviceFilter("/dev/kestrelux-no-such-port");
    EXPECT_FALSE(connection.OpenAndWait(0));
    EXPECT_EQ(connection.Write("x", 1), 0);
    QByteArray line;
    EXPECT_FALSE(connection.ReadLineWait(line, 10));
}

// A port that does not open says why, in words that tell the user what to do.
TEST(SerialOpenFailure, TheReasonTellsTheUserWhatToDo)
{
    const struct
    {
        int error;
        bool denied;
        const char* group;
        const char* text;
    } cases[] = {
        {QSerialPort::PermissionError, true, "dialout",
         "Port /dev/ttyUSB0 could not be opened: Permission denied: add yourself to the dialout group (and log in "
         "again)"},
        {QSerialPort::PermissionError, true, "root", "Port /dev/ttyUSB0 could not be opened: Permission denied: you "
                                                     "may not open this port"},
        // Taken by another program: Qt calls a lock it cannot get a permission error.
        {QSerialPort::PermissionError, false, "dialout",
         "Port /dev/ttyUSB0 could not be opened: the port is in use by another program"},
        {QSerialPort::DeviceNotFoundError, false, "",
         "Port /dev/ttyUSB0 could not be opened: no such port; is the laser plugged in and switched on?"},
        {QSerialPort::UnsupportedOperationError, false, "dialout",
         "Port /dev/ttyUSB0 could not be opened: Qt's own text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Connection_Serial::OpenFailureText("/dev/ttyUSB0", c.error, "Qt's own text", c.denied, c.group),
                  c.text);
}

