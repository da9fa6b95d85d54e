// The edges of a job on a GRBL controller behind a pseudo-terminal: what a
// halted job leaves in the controller, real-time bytes among "$" lines, reset
// bytes inside a job, a link that takes nothing, and the text on the wire.
#include "connections/connection.h"
#include "gcode/protocol_gcode_thread.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_marlin.h"
#include "streamrig.h"
#include "support/grblpeer.h"
#include "support/marlinpeer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutex>

namespace {

using GrblRig = StreamRig<Protocol_GRBL, GrblPeer>;

bool Connect(GrblRig& rig)
{
    if (!rig.Start() || !rig.peer.WaitForLine("$I", 30000))
        return false;
    if (!Eventually([&] { return rig.Thread().targetBufferSize.load() == 128; }) || !rig.WaitIdle())
        return false;
    // On a loaded machine the greeting may have gone out twice: wait until
    // every line the peer got is answered, so that no late answer to the
    // connect lands in the test's stream.
    if (!Eventually([&] { return rig.peer.Answered() == rig.peer.AnsweredAtArrival().size(); }))
        return false;
    QThread::msleep(50);
    rig.peer.Pty().ClearReceived();
    return true;
}

// Long lines, so that a few of them fill the controller's buffer.
QByteArray LongMoves(int count)
{
    QByteArray job;
    for (int i = 0; i < count; ++i)
        job += "G1 X" + QByteArray::number(i) + ".125 Y" + QByteArray::number(i % 50) + ".5 S" +
            QByteArray::number(100 + i % 900) + " F3000\n";
    return job;
}

} // namespace

// GRBL answers an error and goes on with the lines it holds; their answers
// come after the halt. Whatever is started next (a job, a jog, a frame)
// must count them as still in the buffer and must not take them as its own.
TEST(StreamFaults, AHaltedJobsLinesAreAnsweredBeforeTheNextStream)
{
    const struct
    {
        const char* name;
        QByteArray next;
        bool machineCommand;
    } nexts[] = {
        {"job", LongMoves(60), false},
        {"jog", "$J=G91 X10 Y5 F3000\n", true},
        {"frame", "G0 X0 Y0\nG1 X40 Y0 F6000 S0\nG1 X40 Y20\nG1 X0 Y20\nG1 X0 Y0\n", true},
    };
    for (const auto& next : nexts) {
        SCOPED_TRACE(next.name);
        GrblRig rig;
        ASSERT_TRUE(Connect(rig));
        const int answeredBefore = rig.peer.Answered(); // the connect's lines
        // Slow enough that the buffer is full when the error comes; the
        // lines behind the failing one then wait, unanswered, until the
        // next stream has been taken up.
        rig.peer.SetLineRate(40);
        rig.peer.SetHoldAfterFailure(true);
        rig.peer.FailAfter(3, "error:20");
        ASSERT_EQ(rig.protocol.StartJob(LongMoves(100), false, false), Protocol::TransferDone);
        ASSERT_TRUE(rig.log.WaitFor("Job halted", 2, 60000)) << rig.log.Dump().toStdString();
        ASSERT_TRUE(Eventually([&] { return !rig.protocol.IsJobRunning(); }));
        ASSERT_TRUE(Eventually([&] { return rig.peer.Lines().size() > rig.peer.Answered() - answeredBefore; }))
            << "no line of the halted job was left in the controller";

        rig.log.Clear();
        rig.peer.SetLineRate(0);
        ASSERT_EQ(rig.protocol.StartJob(next.next, false, next.machineCommand), Protocol::TransferDone);
        ASSERT_TRUE(Eventually([&] { return rig.protocol.IsJobRunning(); }));
        rig.peer.Hold(false);
        ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
        EXPECT_LE(rig.peer.MaxUnacknowledged(), 127);
        EXPECT_FALSE(rig.log.Has("Job halted")) << rig.log.Dump().toStdString();
        EXPECT_TRUE(rig.WaitIdle());
        EXPECT_TRUE(rig.protocol.result.load());
        // Every line of the new stream reached the controller and was answered
        // by its own answer: the stream ended only after the last one.
        EXPECT_TRUE(rig.peer.ReceivedText().endsWith(GrblWire(next.next)));
        EXPECT_EQ(rig.peer.Answered() - answeredBefore, rig.peer.Lines().size());
    }
}

// When the controller never answers what the halted job left (here it has
// gone quiet), the thread resets it, waits for its start-up line and only
// then streams the next job.
TEST(StreamFaults, UnansweredLinesOfAHaltedJobEndInAResetBeforeTheNextJob)
{
    GrblRig rig;
    rig.peer.SetLineRate(40);
    ASSERT_TRUE(Connect(rig));
    rig.Thread().lateReplyWaitMs = 300;
    rig.peer.SetHoldAfterFailure(true); // keeps its buffer and answers nothing more
    rig.peer.FailAfter(3, "error:20");
    ASSERT_EQ(rig.protocol.StartJob(LongMoves(100), false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Job halted", 2, 60000));
    ASSERT_TRUE(rig.WaitIdle());

    rig.log.Clear();
    const int before = rig.peer.Lines().size();
    ASSERT_EQ(rig.protocol.StartJob("G1 X1 Y1\nG1 X2 Y2\n", false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.peer.Resets(), 1);
    EXPECT_EQ(rig.peer.LockedOutLines(), 0) << "unlocked before any G-code";
    EXPECT_FALSE(rig.peer.Locked());
    const QList<QByteArray> after = rig.peer.Lines().mid(before);
    ASSERT_GE(after.size(), 3) << rig.peer.ReceivedText().toStdString();
    EXPECT_EQ(after.mid(after.size() - 3), QList<QByteArray>({"$X", "G1X1Y1", "G1X2Y2"}));
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
}

// A real-time byte is taken out of band: it does not end the wait for the
// answer to a "$" line sent before it.
TEST(StreamFaults, ARealtimeByteKeepsTheHoldOfASystemLine)
{
    GrblRig rig;
    rig.peer.SetLineRate(20);
    ASSERT_TRUE(Connect(rig));
    ASSERT_EQ(rig.protocol.StartJob("G1 X1\n$100=80\n\x91\nG1 X999\n", false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    const QList<QByteArray> lines = rig.peer.Lines();
    const QList<int> answered = rig.peer.AnsweredAtArrival();
    const int system = lines.indexOf("$100=80");
    const int last = lines.indexOf("G1X999");
    ASSERT_GE(system, 0);
    ASSERT_GT(last, system);
    EXPECT_GT(answered[last], system) << "the last line arrived before the \"$\" line was answered";
    EXPECT_EQ(rig.peer.RealtimeBytes(), "\x91");
}

// A reset byte would wipe the controller's buffer halfway and the job
// would wait for answers for ever: it is refused before anything moves.
TEST(StreamFaults, AResetByteInsideAJobIsRefused)
{
    GrblRig rig;
    ASSERT_TRUE(Connect(rig));
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous);
        rig.log.Clear();
        rig.protocol.synchronousTransfer = synchronous;
        ASSERT_EQ(rig.protocol.StartJob("G1 X1\n; comment\n\x18\nG1 X2\n", false, false), Protocol::TransferDone);
        ASSERT_TRUE(rig.log.WaitFor("Line 3 of the job holds the controller's reset byte", 2, 60000))
            << rig.log.Dump().toStdString();
        ASSERT_TRUE(rig.WaitIdle(3000));
        EXPECT_FALSE(rig.protocol.result.load());
    }
    QThread::msleep(50);
    EXPECT_TRUE(rig.peer.Lines().isEmpty());
    EXPECT_EQ(rig.peer.Resets(), 0);
}

// The failing line is named as the saved file numbers it (comments and blank
// lines counted) and quoted, in both stream modes.
TEST(StreamFaults, AnErrorNamesTheLineOfTheJobFile)
{
    const QByteArray job = "; header\nG90\n\n; Layer C00 Pass 1 of 1\nG1 X1\n(set up)\nG1 X2\nG1 X3 Q9\nG1 X4\n";
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous);
        GrblRig rig;
        rig.peer.SetLineRate(200);
        ASSERT_TRUE(Connect(rig));
        rig.protocol.synchronousTransfer = synchronous;
        rig.peer.FailAfter(3, "error:20");
        ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
        ASSERT_TRUE(rig.log.WaitFor("On or near line", 1, 60000)) << rig.log.Dump().toStdString();
        EXPECT_TRUE(rig.log.Has("On or near line 8: \"G1 X3 Q9\"", 1)) << rig.log.Dump().toStdString();
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_FALSE(rig.protocol.result.load());
    }
}

// A console text with "$" streams one line per answer even when the mode is
// changed back right after the hand-over: the mode travels with the request.
TEST(StreamFaults, AConsoleTextStreamsOneLinePerAnswer)
{
    GrblRig rig;
    rig.peer.SetLineRate(50);
    ASSERT_TRUE(Connect(rig));
    rig.protocol.synchronousTransfer = false;
    ASSERT_TRUE(rig.protocol.StreamSynchronously("$100=80\nG1 X1 Y1 F3000\nG1 X2 Y2\n$101=80\n"));
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", 0, 60000)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.peer.MaxUnacknowledged(), QByteArray("G1X1Y1F3000\n").size()) << "one line out at a time";
    EXPECT_FALSE(rig.protocol.synchronousTransfer);
}

namespace {

// A link whose send buffer is stalled (flow control held): it answers the
// connect, then takes nothing while `stalled` is set.
class StalledConnection : public Connection
{
public:
    int GetTypeKey() const override { return 2; }
    bool IsOpen() const override { return true; }
    bool OpenAndWait(int) override { return true; }
    void Open() override {}
    void Close() override {}
    int Write(const char* data, int length) override
    {
        QMutexLocker lock(&mutex);
        if (stalled)
            return 0;
        for (int i = 0; i < length; ++i) {
            received.append(data[i]);
            if (data[i] == '\n')
                replies += received.endsWith("$I\n") ? "[OPT:V,15,128]\r\nok\r\n" : "ok\r\n";
        }
        return length;
    }
    bool Read(QByteArray&) override { return false; }
    bool ReadLine(QByteArray& line) override
    {
        QMutexLocker lock(&mutex);
        const int end = replies.indexOf('\n');
        if (end < 0)
            return false;
        line = replies.left(end + 1);
        replies.remove(0, end + 1);
        return true;
    }
    void Stall(bool on)
    {
        QMutexLocker lock(&mutex);
        stalled = on;
    }
    QByteArray Received() const
    {
        QMutexLocker lock(&mutex);
        return received;
    }

private:
    mutable QMutex mutex;
    bool stalled = false;
    QByteArray received;
    QByteArray replies;
};

} // namespace

TEST(StreamFaults, StopIsActedOnWhileTheLinkTakesNothing)
{
    StalledConnection connection;
    MessageLog log;
    Protocol_GRBL protocol;
    protocol.SetMsgCallback(&log);
    protocol.ConfigureConnection(&connection);
    ASSERT_TRUE(protocol.Start());
    ASSERT_TRUE(Eventually([&] { return connection.Received().contains("$I\n") && !protocol.IsJobRunning(); }));
    ASSERT_TRUE(Eventually([&] { return protocol.done.load(); }));

    connection.Stall(true);
    ASSERT_EQ(protocol.StartJob(LongMoves(50), false, false), Protocol::TransferDone);
    ASSERT_TRUE(Eventually([&] { return protocol.IsJobRunning(); }));
    QThread::msleep(100);

    // The UI thread never waits on the link.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(protocol.AdjustFeedOverride(2));
    EXPECT_TRUE(protocol.AdjustPowerOverride(-2));
    // The link stays stalled to the end of the test: a call that waited on
    // it would never come back, so the bound only has to catch that.
    EXPECT_LT(clock.elapsed(), TestBound(10000));

    clock.restart();
    ASSERT_TRUE(protocol.Stop());
    ASSERT_TRUE(log.WaitFor("Job halted", 2, 60000)) << log.Dump().toStdString();
    EXPECT_LT(clock.elapsed(), TestBound(20000));
    ASSERT_TRUE(Eventually([&] { return !protocol.IsJobRunning(); }, 5000)) << log.Dump().toStdString();
    EXPECT_FALSE(protocol.result.load());
    protocol.StopStreamThread();
}

// What GRBL ignores never goes on the wire; text inside a comment is never
// taken for anything, and other flavours get their lines as written.
TEST(StreamFaults, TheGrblWireCarriesNoIgnoredByte)
{
    const struct
    {
        const char* line;
        const char* grbl;
    } cases[] = {
        {"G1 X1 Y2", "G1X1Y2"},
        {"G1\tX1  S500 ", "G1X1S500"},
        {"G1 X1 ; note (x) ", "G1X1"},
        {"G1 X1 (a ; b) Y2", "G1X1Y2"},
        {"G1 X1 (tool?!~) Y2", "G1X1Y2"},
        {"(only a comment)", ""},
        {"G1 X1 (never closed", "G1X1"},
        {"$J=G91 X10 F3000", "$J=G91X10F3000"},
        {"M3 S1000", "M3S1000"},
    };
    QByteArray out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const int length = int(qstrlen(c.line));
        Protocol_GCode_Thread::WireLine(c.line, length, true, out);
        EXPECT_EQ(out, QByteArray(c.grbl));
        Protocol_GCode_Thread::WireLine(c.line, length, false, out);
        EXPECT_EQ(out, QByteArray(c.line));
    }
}

TEST(StreamFaults, MarlinGetsItsLinesAsWritten)
{
    StreamRig<Protocol_Marlin, MarlinPeer> rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    const QByteArray job = "M117 Cutting now\nG1 X1 Y1 F3000\n";
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    // (A greeting answered late may come first.)
    EXPECT_TRUE(rig.peer.ReceivedText().endsWith(job)) << rig.peer.ReceivedText().toStdString();
}

// A controller may send an "ok" that answers nothing of the job (a late
// answer, an unsolicited one). With nothing of the job in flight it is not
// credited: taken for a line's answer it would free room the controller does
// not have, end the job one answer early, or end it at once with nothing sent.
TEST(StreamFaults, AnAnswerWithNothingOfTheJobInFlightIsNotCredited)
{
    for (const bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "one line per answer" : "character counting");
        GrblRig rig;
        rig.peer.SetLineRate(100);
        ASSERT_TRUE(Connect(rig));
        rig.protocol.synchronousTransfer = synchronous;
        const int answeredBefore = rig.peer.Answered();
        rig.log.Clear();

        // The job starts held, so the stray answers come while nothing of it
        // is out, whatever the machine's load.
        rig.Thread().paused = true;
        const QByteArray job = LongMoves(20);
        ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
        ASSERT_TRUE(Eventually([&] { return rig.protocol.GetElapsedSeconds() >= 0; }));
        rig.peer.Pty().Send("ok\r\nok\r\n");
        ASSERT_TRUE(Eventually([&] {
            int oks = 0;
            for (const auto& m : rig.log.All())
                oks += m.first == "ok" && m.second == 0;
            return oks == 2;
        })) << rig.log.Dump().toStdString();
        EXPECT_TRUE(rig.protocol.IsJobRunning()) << "the stray answers did not end the job";
        EXPECT_TRUE(rig.peer.Lines().isEmpty());
        rig.protocol.Resume();

        ASSERT_TRUE(rig.log.WaitFor("Stream completed in", 99, 60000)) << rig.log.Dump().toStdString();
        // The job ended only after the controller answered its last line.
        EXPECT_EQ(rig.peer.Answered() - answeredBefore, 20);
        EXPECT_EQ(rig.peer.ReceivedText(), GrblWire(job));
        EXPECT_LE(rig.peer.MaxUnacknowledged(), 127);
        EXPECT_FALSE(rig.log.Has("Connection lost"));
        EXPECT_FALSE(rig.log.Has("Job halted"));
        EXPECT_TRUE(rig.WaitIdle());
        EXPECT_TRUE(rig.protocol.result.load());
    }
}
