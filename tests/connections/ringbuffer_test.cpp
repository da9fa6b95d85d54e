/*
 * Checks a byte ring buffer, first by itself and then as the receive and send rings of a serial
 * connection. The plain tests write known patterns and compare what comes out, so that lost,
 * repeated or reordered bytes show. In the connection tests a pseudo-terminal peer sends bytes,
 * and where a test reads the ring directly it first polls until they have arrived. The last test
 * has a second thread change the ring while the first waits on it.
 */
#include "connections/connection_serial_async.h"
#include "connections/ringbuffer.h"
#include "support/ptypeer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <thread>
#include "support/testtime.h"

namespace {

// Repeats the alphabet from a start shifted by seed: Pattern(20, 7) begins with 'h'. Passing the
// number of bytes already produced continues the sequence, so a lost or repeated byte shows as a
// shift.
QByteArray Pattern(int n, int seed = 0)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<char>('a' + (i + seed) % 26);
    return bytes;
}

// The buffer is sized to all that the ring holds, so a line is not cut for lack of room. When no
// line is ready, ReadLine returns 0 and the result is empty.
QByteArray TakeLine(RingBuffer& ring)
{
    QByteArray line(ring.Count(), '\0');
    line.resize(ring.ReadLine(line.data(), line.size()));
    return line;
}

} // namespace

TEST(RingBuffer, KeepsWhatFitsAndNeverOverwrites)
{
    RingBuffer ring(2048);
    const QByteArray data = Pattern(3000);
    EXPECT_EQ(ring.Write(data.constData(), data.size()), 2048);
    EXPECT_EQ(ring.Write("x", 1), 0);
    QByteArray out(4000, '\0');
    EXPECT_EQ(ring.Read(out.data(), 0), 0);
    EXPECT_EQ(ring.Read(out.data(), out.size()), 2048);
    EXPECT_EQ(out.left(2048), data.left(2048));
    EXPECT_EQ(ring.Count(), 0);
}

TEST(RingBuffer, WrapsAtTheEndOfItsStorage)
{
    RingBuffer ring(2048);
    QByteArray scratch(2048, '\0');
    const QByteArray lead = Pattern(2040);
    ASSERT_EQ(ring.Write(lead.constData(), lead.size()), 2040);
    ASSERT_EQ(ring.Read(scratch.data(), 2040), 2040);
    // Emptying the ring leaves the write index where it was, and the wrap below depends on that:
    // 2040 + 20 - 2048 = 12, with 8 bytes stored at the end and 12 at the start.
    ASSERT_EQ(ring.WriteIndex(), 2040);

    const QByteArray data = Pattern(20, 7);
    EXPECT_EQ(ring.Write(data.constData(), data.size()), 20);
    EXPECT_EQ(ring.WriteIndex(), 12);
    EXPECT_EQ(ring.Count(), 20);
    QByteArray out(20, '\0');
    EXPECT_EQ(ring.Read(out.data(), 100), 20);
    EXPECT_EQ(out, data);
    EXPECT_EQ(ring.ReadIndex(), 12);
}

// A long run of interleaved writes and reads of odd sizes against a plain
// byte queue: every byte comes out once, in order.
TEST(RingBuffer, MatchesAPlainQueueOverManyWraps)
{
    RingBuffer ring(97);
    QByteArray expected;
    QByteArray got;
    int produced = 0;
    for (int step = 0; step < 2000; ++step) {
        const QByteArray chunk = Pattern(1 + (step * 37) % 60, produced);
        const int stored = ring.Write(chunk.constData(), chunk.size());
        // Neither expected nor got has this step's bytes yet, so their difference is what the ring
        // held before the write, and 97 less that is the room it had.
        EXPECT_EQ(stored, std::min<int>(chunk.size(), 97 - int(expected.size() - got.size())));
        expected += chunk.left(stored);
        produced += stored;
        QByteArray out(1 + (step * 53) % 70, '\0');
        got += out.left(ring.Read(out.data(), out.size()));
    }
    QByteArray rest(97, '\0');
    got += rest.left(ring.Read(rest.data(), rest.size()));
    EXPECT_EQ(got, expected);
}

TEST(RingBuffer, ReadLineTakesWholeLinesWithTheirTerminators)
{
    struct Case
    {
        const char* held;
        QByteArray firstLine;
        QByteArray left;
    };
    // A run of CR and LF right after the text belongs to the line, blank lines included.
    // Terminators at the very start make a line of their own, and text without a terminator stays
    // in the ring.
    const Case cases[] = {
        {"ok\r\nok\r\n", "ok\r\n", "ok\r\n"},
        {"abc", "", "abc"},
        {"abc\n", "abc\n", ""},
        {"a\r\n\r\nb", "a\r\n\r\n", "b"},
        {"\r\n\nrest", "\r\n\n", "rest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        RingBuffer ring(64);
        ring.Write(c.held, int(qstrlen(c.held)));
        EXPECT_EQ(TakeLine(ring), c.firstLine);
        QByteArray rest(64, '\0');
        rest.resize(ring.Read(rest.data(), rest.size()));
        EXPECT_EQ(rest, c.left);
    }
}

TEST(RingBuffer, ReadLineFindsALineAcrossTheWrap)
{
    RingBuffer ring(16);
    QByteArray scratch(16, '\0');
    // Moves both indices to 13, so the nine bytes that follow are split: "err" fills the last
    // three places and the other six start again at 0.
    ring.Write("0123456789abc", 13);
    ring.Read(scratch.data(), 13);
    ring.Write("error:9\r\n", 9);
    EXPECT_EQ(TakeLine(ring), "error:9\r\n");
}

// Noise at the wrong baud rate carries no line end: it must not stall the
// reader (and with it the serial thread, which cannot store more).
TEST(RingBuffer, NoiseWithoutALineEndIsHandedOut)
{
    RingBuffer full(64);
    const QByteArray noise = Pattern(64);
    full.Write(noise.constData(), noise.size());
    EXPECT_EQ(TakeLine(full), noise);
    EXPECT_EQ(full.Count(), 0);

    // Not full, but holding more than MaxLineLength without a line end: one call hands out that
    // many bytes and the rest stays. The short partial reply further down is held back instead.
    RingBuffer big(4096);
    const QByteArray longNoise = Pattern(1500);
    big.Write(longNoise.constData(), longNoise.size());
    EXPECT_EQ(TakeLine(big), longNoise.left(RingBuffer::MaxLineLength));
    EXPECT_EQ(big.Count(), 1500 - RingBuffer::MaxLineLength);

    RingBuffer partial(4096);
    partial.Write("<Idle|MPos", 10);
    EXPECT_EQ(TakeLine(partial), "");
    EXPECT_EQ(partial.Count(), 10);
}

// The connection operations that are only ring operations, seen through the
// receive ring of a serial connection fed by a pseudo-terminal.
class RingBufferConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The peer comes first because the connection's filter is its slave path. DTR is enabled
        // because a connection without it discards what arrives in the first second.
        ASSERT_TRUE(peer.Open());
        peer.SetBytesPerSecond(0);
        connection.SetDeviceFilter(peer.SlavePath());
        connection.SetDTREnabled(true);
        ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    }

    bool WaitForReceived(int count)
    {
        QElapsedTimer timer;
        timer.start();
        while (connection.ReceiveRing().Count() < count && timer.elapsed() < TestBound(30000))
            QThread::msleep(2);
        return connection.ReceiveRing().Count() >= count;
    }

    // Declared before the connection and so destroyed after it: the peer object outlives the
    // connection that uses it.
    PtyPeer peer;
    Connection_Serial_Async connection;
};

TEST_F(RingBufferConnection, ReadLineReturnsOneReplyAtATime)
{
    QByteArray line = "stale";
    EXPECT_FALSE(connection.ReadLine(line));
    EXPECT_TRUE(line.isEmpty());

    peer.Send("abc");
    ASSERT_TRUE(WaitForReceived(3));
    EXPECT_FALSE(connection.ReadLine(line));
    peer.Send("\nok\r\nok\r\n");
    ASSERT_TRUE(WaitForReceived(11));
    EXPECT_TRUE(connection.ReadLine(line));
    EXPECT_EQ(line, "abc\n");
    EXPECT_TRUE(connection.ReadLine(line));
    EXPECT_EQ(line, "ok\r\n");
    EXPECT_TRUE(connection.ReadLine(line));
    EXPECT_EQ(line, "ok\r\n");
    EXPECT_FALSE(connection.ReadLine(line));
}

TEST_F(RingBufferConnection, ReadAppendsAndLeavesTheBufferOnEmpty)
{
    QByteArray buffer = "kept:";
    EXPECT_FALSE(connection.Read(buffer));
    EXPECT_EQ(buffer, "kept:");
    peer.Send("12345");
    ASSERT_TRUE(WaitForReceived(5));
    EXPECT_TRUE(connection.Read(buffer));
    EXPECT_EQ(buffer, "kept:12345");
}

TEST_F(RingBufferConnection, ReadLineWaitGivesUpAfterItsTime)
{
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(connection.ReadLineWait(line, 50));
    EXPECT_GE(timer.elapsed(), 50);
    EXPECT_LT(timer.elapsed(), TestBound(10000)); // gave up, not stuck

    peer.Send("ok\r\n");
    EXPECT_TRUE(connection.ReadLineWait(line, TestBound(30000)));
    EXPECT_EQ(line, "ok\r\n");
}

// A closed connection keeps nothing for later: the bytes would reach the
// machine whenever the port comes back, after the caller has given up.
TEST_F(RingBufferConnection, WriteToAClosedConnectionIsRefused)
{
    connection.Close();
    // Larger than the send ring, so a write that stored only what fits would show as a count above
    // zero.
    const QByteArray data = Pattern(Connection_Serial_Async::SendRingSize + 100);
    EXPECT_EQ(connection.Write(data.constData(), 0), 0);
    EXPECT_EQ(connection.Write(data.constData(), data.size()), 0);
    EXPECT_EQ(connection.SendRing().Count(), 0);
    QElapsedTimer timer;
    timer.start();
    connection.WaitBytesSent(10); // not open: returns at once
    EXPECT_LT(timer.elapsed(), 500);
}

TEST(RingBuffer, WaitUntilWakesOnAChangeFromAnotherThreadAndEndsAtItsLimit)
{
    RingBuffer ring(16);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ring.WaitUntil([&] { return ring.Count() > 0; }, 30));
    EXPECT_GE(clock.elapsed(), 25);

    // A writer, then a reader on another thread: each wakes the waiter,
    // which would otherwise sit out its whole limit.
    for (const bool byRead : {false, true}) {
        SCOPED_TRACE(byRead);
        ASSERT_EQ(ring.Count(), byRead ? 4 : 0); // the reader takes what the writer stored
        // The pause gives this thread time to enter WaitUntil first, so that the change has to
        // wake it.
        std::thread other([&] {
            QThread::msleep(20);
            char buffer[4];
            if (byRead)
                ring.Read(buffer, 4);
            else
                ring.Write("abcd", 4);
        });
        clock.restart();
        const bool done = ring.WaitUntil([&] { return byRead ? ring.Count() == 0 : ring.Count() == 4; }, 10000);
        const qint64 took = clock.elapsed();
        other.join();
        EXPECT_TRUE(done);
        // A waiter that missed the wake-up would return only near 10000 ms, so half of that
        // separates the two outcomes even on a slow machine.
        EXPECT_LT(took, 5000);
    }
}
