#include "gcode/protocol_grbl.h"
#include "gcode/protocol_smoothie.h"
#include "gcode/protocol_snapmaker.h"
#include "streamrig.h"
#include "support/grblpeer.h"
#include "support/marlinpeer.h"
#include "support/smoothiepeer.h"

#include <gtest/gtest.h>

namespace {

using GrblRig = StreamRig<Protocol_GRBL, GrblPeer>;

// Connects and waits until the controller has been identified, so that the
// peer's record holds only what the test sends next.
bool ConnectGrbl(GrblRig& rig)
{
    if (!rig.Start())
        return false;
    if (!rig.peer.WaitForLine("$I", 30000))
        return false;
    if (!Eventually([&] { return rig.Thread().targetBufferSize.load() == 128 && !rig.protocol.IsJobRunning(); }))
        return false;
    QThread::msleep(50);
    rig.peer.Pty().ClearReceived();
    return true;
}

// A job like the job writer's: a header comment, layer comments, blank
// lines, carriage returns and a mix of short moves and long raster lines.
QByteArray MixedJob(int lines)
{
    QByteArray job = "; Kestrelux job\r\nG00 G17 G40 G21 G54\r\nG90\r\nM4\r\n";
    for (int i = 0; i < lines; ++i) {
        if (i % 500 == 0)
            job += "; Layer C00 Pass " + QByteArray::number(i / 500 + 1) + " of 20\r\n";
        if (i % 97 == 0)
            job += "\r\n   \r\n";
        if (i % 13 == 0) {
            QByteArray raster = "G1 X" + QByteArray::number(i % 300) + ".125";
            while (raster.size() < 100)
                raster += " S" + QByteArray::number(i % 1000) + " X" + QByteArray::number(i % 7) + ".5";
            job += "  " + raster + "\r\n";
        } else {
            job += "G1 X" + QByteArray::number(i % 400) + "." + QByteArray::number(i % 10) + " Y"
                + QByteArray::number(i % 250) + " F3000 S" + QByteArray::number(i % 1000) + "\r\n";
        }
    }
    job += "M5\r\nG0 X0 Y0\r\nM2"; // the last line has no line end
    return job;
}

} // namespace

TEST(StreamOverPty, TenThousandLinesReachA128ByteGrblWithoutOverflow)
{
    GrblRig rig;
    rig.peer.SetBytesPerSecond(46080);
    rig.peer.SetLineRate(4000);
    ASSERT_TRUE(ConnectGrbl(rig)) << rig.log.Dump().toStdString();

    const QByteArray job = MixedJob(10000);
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(Eventually([&] { return rig.log.Has("Stream completed in", -1); }, 120000))
        << rig.log.Dump().toStdString();

    EXPECT_FALSE(rig.peer.Overflowed()) << "max unacknowledged " << rig.peer.MaxUnacknowledged();
    EXPECT_GT(rig.peer.MaxUnacknowledged(), 100) << "character counting should keep the buffer full";
    EXPECT_EQ(rig.peer.ReceivedText(), GrblWire(job));
    EXPECT_TRUE(rig.log.Has("Layer C00 Pass 1 of 20", -1));
    EXPECT_FALSE(rig.log.Has("Job halted"));
    EXPECT_FALSE(rig.log.Has("Connection lost"));
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
    EXPECT_FLOAT_EQ(rig.protocol.GetJobProgress(), 1.0f);
    EXPECT_FLOAT_EQ(rig.protocol.GetElapsedSeconds(), -1.0f);
}

// GRBL answers every "$" line with "ok", and takes single real-time bytes
// out of band without any answer. Counting either wrongly lets an extra "ok"
// free another line's room, and the controller's buffer overflows.
TEST(StreamOverPty, SystemLinesAndRealtimeBytesKeepTheCountExact)
{
    GrblRig rig;
    rig.peer.SetBytesPerSecond(0);
    rig.peer.SetLineRate(1500);
    ASSERT_TRUE(ConnectGrbl(rig)) << rig.log.Dump().toStdString();

    QByteArray job;
    QByteArray realtime;
    for (int i = 0; i < 300; ++i) {
        QByteArray line = "G1 X" + QByteArray::number(i);
        while (line.size() < 40 + (i % 5) * 15)
            line += " S" + QByteArray::number(i);
        job += line + "\n";
        if (i % 10 == 3)
            job += "$" + QByteArray::number(100 + i % 3) + "=80\n";
        if (i % 25 == 7) {
            job += "\x91\n"; // feed +10 %
            realtime += '\x91';
        }
    }
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.peer.Overflowed()) << "max unacknowledged " << rig.peer.MaxUnacknowledged();
    EXPECT_EQ(rig.peer.RealtimeBytes(), realtime);

    QByteArray expected;
    for (const QByteArray& line : job.split('\n'))
        if (!line.isEmpty() && line != "\x91")
            expected += line + '\n';
    EXPECT_EQ(rig.peer.ReceivedText(), GrblWire(expected));
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load()) << "every counted line was acknowledged";
}

// A 120-byte line costs 121: with a limit of 127 it goes out only when at
// most 5 bytes are in flight, so the peer never sees more than 126.
TEST(StreamOverPty, LongLinesWaitForRoom)
{
    GrblRig rig;
    rig.peer.SetBytesPerSecond(0);
    rig.peer.SetLineRate(300);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.peer.WaitForLine("$I", 30000));
    ASSERT_TRUE(Eventually([&] { return rig.Thread().targetBufferSize.load() == 128; }));
    ASSERT_TRUE(rig.WaitIdle());
    // As for a controller that never reported its buffer: the protocol's 127.
    rig.Thread().targetBufferSize = 127;
    rig.peer.Pty().ClearReceived();

    QByteArray job;
    for (int i = 0; i < 40; ++i) {
        job += "G1X" + QByteArray::number(i) + "\n";                   // 4 or 5 bytes with the line feed
        job += QByteArray("G1X1") + QByteArray(116, '0') + "\n";        // 120 bytes
    }
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_LE(rig.peer.MaxUnacknowledged(), 126);
    EXPECT_EQ(rig.peer.ReceivedText(), GrblWire(job));
}

// A comment is never sent, so its length must not matter: a SnapMaker job
// starts with a thumbnail comment of thousands of bytes.
TEST(StreamOverPty, HugeCommentsDoNotStallTheStream)
{
    StreamRig<Protocol_SnapMaker, MarlinPeer> rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    const QByteArray job = ";thumbnail: data:image/png;base64," + QByteArray(6000, 'A') + "\nG90\nG1 X1 Y1\n;" +
        QByteArray(300, 'c') + "\nG1 X2 Y2\n";
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.peer.ReceivedText(), "G90\nG1 X1 Y1\nG1 X2 Y2\n");
}

// A line the buffer can never hold is refused before anything moves, with
// its line number, instead of stalling the machine halfway through a job.
TEST(StreamOverPty, ALineLongerThanTheBufferIsRefusedByNumber)
{
    GrblRig rig;
    ASSERT_TRUE(ConnectGrbl(rig));
    const QByteArray job = "G90\n; fine\n\nG1 X1\nG1 X" + QByteArray(130, '1') + "\nG1 X2\n";
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Line 5 of the job", 2)) << rig.log.Dump().toStdString();
    EXPECT_TRUE(rig.log.Find("Line 5 of the job", 2) >= 0);
    EXPECT_TRUE(rig.log.All()[rig.log.Find("Line 5 of the job")].first.contains("133 bytes long; the controller takes lines of at most 126 bytes"));
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_FALSE(rig.protocol.result.load());
    QThread::msleep(50);
    EXPECT_TRUE(rig.peer.Lines().isEmpty()) << "nothing of the job was sent";

    // The thread takes the next job as usual.
    ASSERT_EQ(rig.protocol.StartJob("G1 X3\n", false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLine("G1X3", 30000));
}

// The limit counts the bytes that go on the wire, whatever ends the lines.
TEST(StreamOverPty, TheLongestLineTheBufferHoldsGoesOutAndOneByteMoreIsRefused)
{
    GrblRig rig;
    ASSERT_TRUE(ConnectGrbl(rig));
    const QByteArray digits126 = QByteArray(123, '7'); // "G1X" + 123 digits: 126 bytes on the wire
    const QByteArray digits127 = QByteArray(124, '7');
    struct Case
    {
        const char* name;
        QByteArray job;
        QByteArray sentLine; // empty: refused
    };
    const Case cases[] = {
        {"126 bytes", "G1 X" + digits126 + "\n", "G1X" + digits126},
        {"127 bytes", "G90\nG1X" + digits127 + "\n", {}},
        {"127 bytes after carriage returns only", "G90\rG1X" + digits127 + "\rG1 X2\r", {}},
        {"long only in blanks", "G1" + QByteArray(150, ' ') + "X5\n", "G1X5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.log.Clear();
        rig.peer.ClearRecord();
        ASSERT_EQ(rig.protocol.StartJob(c.job, false, false), Protocol::TransferDone);
        ASSERT_TRUE(rig.WaitIdle());
        if (c.sentLine.isEmpty()) {
            EXPECT_TRUE(rig.log.Find("Line 2 of the job", 2) >= 0) << rig.log.Dump().toStdString();
            EXPECT_FALSE(rig.protocol.result.load());
            QThread::msleep(50);
            EXPECT_TRUE(rig.peer.Lines().isEmpty()) << "nothing of the job was sent";
        } else {
            EXPECT_TRUE(rig.protocol.result.load()) << rig.log.Dump().toStdString();
            EXPECT_EQ(rig.peer.Lines(), QList<QByteArray>{c.sentLine});
        }
    }
}

TEST(StreamOverPty, UnpluggingMidStreamReportsConnectionLost)
{
    GrblRig rig;
    rig.peer.SetLineRate(200);
    ASSERT_TRUE(ConnectGrbl(rig));
    QByteArray job;
    for (int i = 0; i < 2000; ++i)
        job += "G1 X" + QByteArray::number(i) + " Y1\n";
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLineCount(20, 30000));
    rig.peer.Unplug();

    ASSERT_TRUE(rig.log.WaitFor("Connection lost", 2, 60000)) << rig.log.Dump().toStdString();
    // The stream's end is reported a moment after the loss is noticed, as
    // a failure: a lost job never reads "completed".
    ASSERT_TRUE(rig.log.WaitFor("Job failed after", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_GT(rig.log.Find("Job failed after", -1), rig.log.Find("Connection lost"));
    EXPECT_FALSE(rig.log.Has("Stream completed in", -1));
    EXPECT_FALSE(rig.log.Has("Job halted"));
    EXPECT_TRUE(Eventually([&] { return !rig.protocol.IsConnected(); }));
    EXPECT_FALSE(rig.protocol.result.load());
    EXPECT_FALSE(rig.protocol.IsJobRunning());
}

// Smoothieware never answers "fire" lines: counting them would stall the
// stream once they fill the buffer.
TEST(StreamOverPty, SmoothieFireLinesAreNotCounted)
{
    StreamRig<Protocol_Smoothie, SmoothiePeer> rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    QByteArray job;
    for (int i = 0; i < 100; ++i)
        job += "fire " + QByteArray::number(i % 50) + ".00\nG1 X" + QByteArray::number(i) + "\n";
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.peer.ReceivedText(), job);
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
}

TEST(StreamOverPty, SynchronousModeSendsOneLinePerReply)
{
    GrblRig rig;
    rig.peer.SetLineRate(500);
    ASSERT_TRUE(ConnectGrbl(rig));
    rig.protocol.synchronousTransfer = true;
    QByteArray job = "; head\r\nG90\r\n\r\nG1 X1\r\n; Layer C01 Pass 1 of 1\r\nG1 X2\r\nG1 X3";
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in 0:0", 0, 60000)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.peer.ReceivedText(), "G90\nG1X1\nG1X2\nG1X3\n");
    // Two job lines out at once would be 9 bytes; a greeting sent twice on a
    // loaded machine can make 6 before the job.
    EXPECT_LE(rig.peer.MaxUnacknowledged(), 6) << "never more than one line out";
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());

    // An error names the failing line as the job file numbers it (comments
    // and blank lines counted) and quotes it.
    rig.peer.FailAfter(2, "error:22");
    rig.log.Clear();
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Job failed after", 0, 60000)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has("Stream completed in", 0)) << "a failed job never reads completed";
    EXPECT_TRUE(rig.log.Has("error:22", 2));
    EXPECT_TRUE(rig.log.Has("Feed rate has not yet been set or is undefined.", 1));
    EXPECT_TRUE(rig.log.Has("On or near line 6: \"G1 X2\"", 1)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has("Job halted"));
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_FALSE(rig.protocol.result.load());
}

TEST(StreamOverPty, ACommentOnlyJobSendsNothingAndCompletesAtOnce)
{
    GrblRig rig;
    ASSERT_TRUE(ConnectGrbl(rig));
    ASSERT_EQ(rig.protocol.StartJob("; only\r\n;comments\r\n\r\n; Layer\r\n", false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in 0:00", -1)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has("Layer", -1)) << "\"; Layer\" without a name is no status";
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
    QThread::msleep(50);
    EXPECT_TRUE(rig.peer.Pty().Received().isEmpty());
}
