#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_grbl_m3.h"
#include "gcodereader.h"
#include "streamrig.h"
#include "support/grblpeer.h"
#include "support/manualclock.h"

#include <gtest/gtest.h>

namespace {

using GrblRig = StreamRig<Protocol_GRBL, GrblPeer>;

template <class Rig>
bool Connect(Rig& rig)
{
    if (!rig.Start() || !rig.peer.WaitForLine("$I", 30000))
        return false;
    if (!Eventually([&] { return rig.Thread().targetBufferSize.load() == 128; }) || !rig.WaitIdle())
        return false;
    QThread::msleep(30);
    rig.peer.Pty().ClearReceived();
    return true;
}

QByteArray Moves(int count, const QByteArray& prefix = "G1 X")
{
    QByteArray job;
    for (int i = 0; i < count; ++i)
        job += prefix + QByteArray::number(i) + " Y" + QByteArray::number(i % 17) + "\n";
    return job;
}

// Waits until `has` holds and returns the time it took, or -1.
qint64 TimeUntil(const QElapsedTimer& clock, const std::function<bool()>& has, int timeoutMs = 30000)
{
    if (!Eventually(has, timeoutMs))
        return -1;
    return clock.elapsed();
}

// How often the thread wrote `line` of its own accord, by its echo on the
// console, which it logs before it looks at its clock again.
int Written(const MessageLog& log, const QString& line)
{
    int count = 0;
    for (const auto& message : log.All())
        count += message.first == line && message.second == 0 ? 1 : 0;
    return count;
}

// Moves the rig's clock on and waits until the thread has looked at it
// twice since: whatever the first look decided (to write a line again or
// not) has been done by the second.
template <class Rig>
bool AdvanceAndLook(Rig& rig, ManualClock& clock, qint64 ms)
{
    clock.Advance(ms);
    const int seen = clock.Reads();
    return Eventually([&] {
        rig.Thread().Wake();
        return clock.Reads() >= seen + 2;
    });
}

// A step of a test clock, and how often a repeated line has been written by
// then (the first included).
struct RepeatStep
{
    qint64 advanceMs;
    int written;
};

} // namespace

TEST(GrblSession, GreetsUntilAnsweredThenAsksForBuildInfo)
{
    // An unanswered greeting goes out again 250 ms after the last one on the
    // session's clock, never sooner, and once however late the thread looks.
    ManualClock clock;
    GrblRig rig;
    rig.protocol.steadyMs = clock.Source();
    rig.protocol.consoleEcho = true;
    rig.peer.SetSilent(true);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(Eventually([&] { return Written(rig.log, "G0") == 1; }));
    // The line is logged before its time is taken: let the thread take it
    // before the clock moves.
    ASSERT_TRUE(AdvanceAndLook(rig, clock, 0));
    const RepeatStep steps[] = {{249, 1}, {1, 2}, {100, 2}, {149, 2}, {1, 3}, {1000, 4}};
    for (const RepeatStep& step : steps) {
        ASSERT_TRUE(AdvanceAndLook(rig, clock, step.advanceMs));
        EXPECT_EQ(Written(rig.log, "G0"), step.written) << "at " << clock.Now() << " ms";
    }
    ASSERT_TRUE(Eventually([&] { return rig.peer.Lines().count("G0") == 4; }))
        << rig.peer.ReceivedText().toStdString();
    EXPECT_FALSE(rig.peer.Lines().contains("$I")) << "nothing else before the controller answers";
    EXPECT_EQ(rig.log.Find("Waiting for connection...", 0), 0);

    rig.peer.SetSilent(false);
    ASSERT_TRUE(AdvanceAndLook(rig, clock, 250));
    ASSERT_TRUE(rig.peer.WaitForLine("$I", 30000));
    ASSERT_TRUE(rig.log.WaitFor("Target buffer size found", 0));
    EXPECT_EQ(Written(rig.log, "G0"), 5);
    EXPECT_EQ(rig.Thread().targetBufferSize.load(), 128);
    EXPECT_TRUE(rig.log.Has("[OPT:V,15,128]", 0));
}

TEST(GrblSession, BuildInfoGivesThePlannerDepthAndAGarbledOneLosesNothing)
{
    GrblRig rig;
    rig.peer.SetBuildOptionsLine("[OPT:VL,35,128]");
    EXPECT_EQ(rig.protocol.GetPlannerBlocks(), 15);
    ASSERT_TRUE(Connect(rig));
    EXPECT_EQ(rig.protocol.GetPlannerBlocks(), 35);

    // Asked again, the controller garbles its answer: the session goes on
    // with the depth it had, says so, and still takes the buffer size.
    rig.peer.SetBuildOptionsLine("[OPT:VL,3\x07!,255]");
    EXPECT_TRUE(rig.protocol.SendCommand("$I\n", true));
    EXPECT_TRUE(rig.log.WaitFor("Planner depth not understood, keeping 35 blocks", 0));
    EXPECT_EQ(rig.protocol.GetPlannerBlocks(), 35);
    EXPECT_EQ(rig.Thread().targetBufferSize.load(), 255);
    EXPECT_TRUE(rig.protocol.SendCommand("G0 X1\n", true));
}

TEST(GrblSession, AlarmAnswerToTheGreetingIsSilentAndStillConnects)
{
    // A controller that answers at once, and one so slow that the greeting
    // goes out again before the first answer is back (it holds its answers
    // until the second greeting has come): the second answer then arrives
    // after the connect, ahead of the build information.
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late answer" : "answer at once");
        GrblRig rig;
        rig.peer.SetAlarmState(true);
        rig.peer.Hold(late);
        ASSERT_TRUE(rig.Start());
        if (late) {
            ASSERT_TRUE(Eventually([&] { return rig.peer.Lines().count("G0") >= 2; }));
            rig.peer.Hold(false);
        }
        ASSERT_TRUE(rig.peer.WaitForLine("$I", 30000));
        ASSERT_TRUE(rig.log.WaitFor("Target buffer size found", 0));
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_FALSE(rig.log.Has("error:9")) << rig.log.Dump().toStdString();
        EXPECT_FALSE(rig.log.Has("G-code locked out"));
        // Every answer the peer gave has been taken by now, none of them as
        // the answer to a later command.
        EXPECT_EQ(rig.peer.Answered(), rig.peer.AnsweredAtArrival().size());
        EXPECT_EQ(rig.Thread().targetBufferSize.load(), 128);
    }
}

TEST(GrblSession, OldGrblInVariablePowerModeIsWarned)
{
    const char* warnings[] = {"Your Grbl may not support Variable Power mode (M4)",
                              "If your laser does not turn off between cuts,", "switch to the GRBL-M3 device"};
    {
        GrblRig rig;
        ASSERT_TRUE(Connect(rig));
        rig.peer.Pty().Send("Grbl 0.9j ['$' for help]\r\n");
        ASSERT_TRUE(rig.log.WaitFor(warnings[2], 2));
        int at = -1;
        for (const char* text : warnings) {
            const int next = rig.log.Find(text, 2);
            EXPECT_GT(next, at) << text;
            at = next;
        }
        EXPECT_EQ(rig.protocol.GetControllerIdentification(), "Grbl 0.9j");
    }
    {
        // The M3 device is what the warning recommends: it is not warned.
        StreamRig<Protocol_GRBL_M3, GrblPeer> rig;
        ASSERT_TRUE(Connect(rig));
        rig.peer.Pty().Send("Grbl 0.9j ['$' for help]\r\n");
        ASSERT_TRUE(Eventually([&] { return !rig.protocol.GetControllerIdentification().isEmpty(); }));
        QThread::msleep(50);
        EXPECT_FALSE(rig.log.Has(warnings[0]));
    }
}

TEST(GrblSession, ErrorAfter41AcknowledgedLinesHaltsTheJob)
{
    GrblRig rig;
    rig.peer.SetLineRate(1000);
    ASSERT_TRUE(Connect(rig));
    rig.peer.FailAfter(41, "error:20");
    ASSERT_EQ(rig.protocol.StartJob(Moves(400), false, false), Protocol::TransferDone);
    // A halted job never reads "completed".
    ASSERT_TRUE(rig.log.WaitFor("Job failed after", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has("Stream completed in", -1));

    const int error = rig.log.Find("error:20", 2);
    const int explanation = rig.log.Find("Unsupported or invalid g-code command found in block.", 1);
    // The 42nd line failed: named by its line in the job, and quoted.
    const int line = rig.log.Find("On or near line 42: \"G1 X41 Y7\"", 1);
    const int halted = rig.log.Find("Job halted", 2);
    ASSERT_GE(error, 0) << rig.log.Dump().toStdString();
    EXPECT_GT(explanation, error);
    EXPECT_GT(line, explanation);
    EXPECT_GT(halted, line);
    EXPECT_LT(rig.peer.Lines().size(), 400) << "no line is written after the error";
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_FALSE(rig.protocol.result.load());

    // The controller still answers what it had buffered; a late answer
    // belongs to no request and leaves the halted job failed.
    rig.peer.Pty().Send("ok\r\n");
    QThread::msleep(100);
    EXPECT_FALSE(rig.protocol.result.load());
}

// GRBL answers a reset in motion with "ALARM:3", re-initialises, prints its
// start-up line and locks G-code until "$X". A stop waits for the start-up
// line, unlocks, and sends nothing the lock would refuse; the reset has
// already turned the laser off. The stopped job never reads as finished.
TEST(GrblSession, StopDuringMotionResetsUnlocksAndSendsNothingRefused)
{
    GrblRig rig;
    rig.peer.SetLineRate(100);
    rig.peer.SetReinitMs(120);
    ASSERT_TRUE(Connect(rig));
    ASSERT_EQ(rig.protocol.StartJob(Moves(2000), false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLineCount(10, 30000));

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(rig.protocol.Stop());
    const qint64 reset = TimeUntil(clock, [&] { return rig.peer.RealtimeBytes().contains('\x18'); });
    EXPECT_GE(reset, 180);
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.log.Has("Job halted", 2));
    EXPECT_TRUE(rig.log.Has("ALARM:3", 2)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.peer.Resets(), 1);
    ASSERT_TRUE(Eventually([&] { return !rig.peer.Locked(); })) << "unlocked with $X after the start-up line";
    QThread::msleep(300);
    EXPECT_EQ(rig.peer.LockedOutLines(), 0) << rig.peer.ReceivedText().toStdString();
    EXPECT_FALSE(rig.log.Has("error:9")) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.peer.Lines().contains("M5")) << "the reset already turned the laser off";
    EXPECT_FALSE(rig.protocol.result.load()) << "the answer to the unlock is no answer to the job";

    // The stop is used up: the next job runs to its end.
    rig.log.Clear();
    rig.peer.SetLineRate(0);
    ASSERT_EQ(rig.protocol.StartJob(Moves(30), false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1));
    EXPECT_FALSE(rig.log.Has("Job halted")) << rig.log.Dump().toStdString();
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
}

// A stop while a single command is out (homing here) must not linger and
// halt the next job the moment it starts.
TEST(GrblSession, StopDuringACommandDoesNotCarryIntoTheNextJob)
{
    GrblRig rig;
    rig.peer.SetHomingMs(600);
    ASSERT_TRUE(Connect(rig));
    ASSERT_TRUE(rig.protocol.SendCommand("$H\n", false));
    ASSERT_TRUE(Eventually([&] { return rig.protocol.IsJobRunning(); }));
    ASSERT_TRUE(rig.protocol.Stop());
    ASSERT_TRUE(rig.WaitIdle());

    ASSERT_EQ(rig.protocol.StartJob(Moves(50), false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has("Job halted")) << rig.log.Dump().toStdString();
    EXPECT_TRUE(rig.peer.WaitForLine("G1X49Y15", 30000));
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
}

TEST(GrblSession, PauseAndResumeSendFeedHoldAndCycleStart)
{
    GrblRig rig;
    rig.peer.SetLineRate(200);
    ASSERT_TRUE(Connect(rig));
    EXPECT_FALSE(rig.protocol.Pause()) << "nothing runs";
    EXPECT_TRUE(rig.protocol.Resume());

    ASSERT_EQ(rig.protocol.StartJob("M4\n" + Moves(300), false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLineCount(20, 30000));
    ASSERT_TRUE(rig.protocol.Pause());
    EXPECT_TRUE(rig.protocol.IsPaused());
    ASSERT_TRUE(Eventually([&] { return rig.peer.RealtimeBytes().contains('!'); }));
    QThread::msleep(100);
    const int linesWhilePaused = rig.peer.Lines().size();
    const float frozen = rig.protocol.GetElapsedSeconds();
    QThread::msleep(300);
    EXPECT_EQ(rig.peer.Lines().size(), linesWhilePaused) << "held: nothing more is fed";
    EXPECT_FLOAT_EQ(rig.protocol.GetElapsedSeconds(), frozen) << "the clock stops while paused";

    ASSERT_TRUE(rig.protocol.Resume());
    ASSERT_TRUE(Eventually([&] { return rig.peer.RealtimeBytes().contains('~'); }));
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000));
    EXPECT_EQ(rig.peer.RealtimeBytes(), "!~");
    EXPECT_EQ(rig.peer.ReceivedText(), GrblWire("M4\n" + Moves(300)));
}

// Without a feed-hold text (M3 mode) a pause turns the laser off by command
// and a resume turns it on again before the next move, which would
// otherwise run dark.
TEST(GrblSession, PauseInM3ModeTurnsTheLaserOffAndBackOn)
{
    StreamRig<Protocol_GRBL_M3, GrblPeer> rig;
    rig.peer.SetLineRate(200);
    ASSERT_TRUE(Connect(rig));
    ASSERT_EQ(rig.protocol.StartJob("M3\n" + Moves(200, "G1 S500 X"), false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLineCount(20, 30000));
    ASSERT_TRUE(rig.protocol.Pause());
    ASSERT_TRUE(rig.peer.WaitForLine("M5", 30000));
    // The controller has run all it was sent: there is room for the next
    // move the moment the user resumes.
    ASSERT_TRUE(Eventually([&] { return rig.peer.Quiet(); }));
    ASSERT_TRUE(rig.protocol.Resume());
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000));
    const QList<QByteArray> lines = rig.peer.Lines();
    const int off = lines.indexOf("M5");
    ASSERT_GT(off, 0);
    EXPECT_EQ(lines.value(off + 1), QByteArray("M3")) << "laser back on before the next move";
    EXPECT_TRUE(rig.peer.RealtimeBytes().isEmpty());
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
    GCodeReader sent;
    sent.Play(rig.peer.ReceivedText());
    EXPECT_EQ(sent.cuts.size(), 200) << "every move burns";
}

// A stored program may be framed by "%" lines, which GRBL refuses with
// error:1: they are left out, whatever blanks or comment come with them,
// and the job runs to its end.
TEST(GrblSession, ProgramMarkLinesAreNotSent)
{
    GrblRig rig;
    ASSERT_TRUE(Connect(rig));
    const QByteArray body = "G21\nG90\nG1 X1 Y2 F600\nG1 X3 Y4\n";
    ASSERT_EQ(rig.protocol.StartJob("%\n" + body + " % (end of program)\r\n", false, false),
              Protocol::TransferDone);
    ASSERT_TRUE(Eventually([&] { return rig.log.Has("Stream completed in") || rig.log.Has("Job failed after"); }));
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load()) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has(QStringLiteral("error:1")));
    EXPECT_EQ(rig.peer.ReceivedText(), GrblWire(body));

    // A line that only begins with the mark is no mark: it is sent, and the
    // controller's refusal is reported.
    ASSERT_TRUE(rig.WaitIdle());
    rig.peer.Pty().ClearReceived();
    rig.log.Clear();
    ASSERT_EQ(rig.protocol.StartJob("%1\n", false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor(QStringLiteral("error:1")));
    EXPECT_EQ(rig.peer.ReceivedText(), QByteArray("%1\n"));
}

TEST(GrblSession, OverridesGoAheadOfTheStreamDuringAUserJob)
{
    GrblRig rig;
    rig.peer.SetLineRate(300);
    ASSERT_TRUE(Connect(rig));
    EXPECT_FALSE(rig.protocol.AdjustFeedOverride(5));
    EXPECT_FALSE(rig.protocol.AdjustPowerOverride(3));

    ASSERT_EQ(rig.protocol.StartJob(Moves(100), false, true), Protocol::TransferDone);
    ASSERT_TRUE(Eventually([&] { return rig.protocol.IsJobRunning(); }));
    EXPECT_FALSE(rig.protocol.SupportsLiveOverrides()) << "a machine command is no user job";
    ASSERT_TRUE(rig.WaitIdle());
    rig.log.Clear();

    ASSERT_EQ(rig.protocol.StartJob(Moves(300), false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLineCount(110, 30000));
    EXPECT_TRUE(rig.protocol.SupportsLiveOverrides());
    const int steps[] = {0, 1, 2, -1, -2};
    for (int step : steps)
        EXPECT_TRUE(rig.protocol.AdjustFeedOverride(step));
    for (int step : steps)
        EXPECT_TRUE(rig.protocol.AdjustPowerOverride(step));
    ASSERT_TRUE(Eventually([&] { return rig.peer.RealtimeBytes().size() == 10; }))
        << rig.peer.RealtimeBytes().toHex().toStdString();
    EXPECT_EQ(rig.peer.RealtimeBytes(), QByteArray("\x90\x93\x91\x94\x92\x99\x9C\x9A\x9D\x9B"));
    EXPECT_LT(rig.peer.Lines().size(), 400) << "ahead of the rest of the job";
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000));
    EXPECT_EQ(rig.peer.ReceivedText(), GrblWire(Moves(100) + Moves(300))) << "no override byte lands in a line";
}

// The controller is identified right after it answers; a job handed over
// in that moment waits for the identification instead of being replaced.
TEST(GrblSession, AJobHandedOverBeforeIdentificationIsKept)
{
    GrblRig rig;
    rig.peer.SetLineRate(10);
    ASSERT_TRUE(rig.Start());
    ASSERT_EQ(rig.protocol.StartJob("G1 X1\nG1 X2\n", false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    const QList<QByteArray> lines = rig.peer.Lines();
    const int info = lines.indexOf("$I");
    ASSERT_GE(info, 0);
    EXPECT_EQ(lines.indexOf("G1X1"), info + 1) << rig.peer.ReceivedText().toStdString();
    EXPECT_EQ(lines.indexOf("G1X2"), info + 2);
}

TEST(GrblSession, CommandsWaitForTheirReply)
{
    GrblRig rig;
    ASSERT_TRUE(Connect(rig));
    EXPECT_TRUE(rig.protocol.SendCommand("G0 X1\n", true));
    rig.peer.FailAfter(0, "error:3");
    EXPECT_FALSE(rig.protocol.SendCommand("$Q\n", true));
    EXPECT_TRUE(rig.log.Has("Grbl '$' system command was not recognized or supported.", 1));

    // A status query: the report arrives out of band, "ok" for its line feed.
    EXPECT_TRUE(rig.protocol.SendCommand("?\n", true));
    EXPECT_TRUE(Eventually([&] { return rig.protocol.headX == 9.0f && rig.protocol.headY == 18.0f; }))
        << rig.protocol.headX << " " << rig.protocol.headY;
    EXPECT_TRUE(rig.protocol.workOffsetKnown.load());

    // A controller that stops answering: the wait gives up after a second
    // without progress, and the thread gives the command up too, so the
    // machine takes the next request instead of staying busy for good.
    rig.peer.SetSilent(true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(rig.protocol.SendCommand("G0 X2\n", true));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), TestBound(10000)) << "the wait gave up";
    ASSERT_TRUE(rig.log.WaitFor("The controller did not answer; the command was given up", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.protocol.StartJob(Moves(3), false, false), Protocol::TransferDone);
}

TEST(GrblSession, UnansweredStatusQueryIsResent)
{
    // Resent once more than 200 ms have passed on the session's clock
    // without an answer, and once however late the thread looks.
    ManualClock clock;
    GrblRig rig;
    rig.protocol.steadyMs = clock.Source();
    ASSERT_TRUE(Connect(rig));
    rig.protocol.consoleEcho = true;
    rig.peer.SetSilent(true);
    ASSERT_TRUE(rig.protocol.SendCommand("?\n", false));
    ASSERT_TRUE(Eventually([&] { return Written(rig.log, "?") == 1; }));
    ASSERT_TRUE(AdvanceAndLook(rig, clock, 0)); // its time taken, as above
    const RepeatStep steps[] = {{200, 1}, {1, 2}, {150, 2}, {50, 2}, {1, 3}, {1000, 4}};
    for (const RepeatStep& step : steps) {
        ASSERT_TRUE(AdvanceAndLook(rig, clock, step.advanceMs));
        EXPECT_EQ(Written(rig.log, "?"), step.written) << "at " << clock.Now() << " ms";
    }
    ASSERT_TRUE(Eventually([&] { return rig.peer.RealtimeBytes().count('?') == 4; }))
        << rig.peer.RealtimeBytes().toStdString();
}

// Where the head is, asked by the program (a jog step, a frame, the Move
// panel), updates the head without filling the console with raw reports;
// the same question typed into the console is answered there.
TEST(GrblSession, OnlyTheUsersOwnStatusQueryIsShown)
{
    GrblRig rig;
    ASSERT_TRUE(Connect(rig));
    rig.log.Clear();
    float x = -1, y = -1, z = -1, a = -1;
    ASSERT_TRUE(rig.protocol.QueryPosition(x, y, z, a));
    EXPECT_EQ(rig.peer.RealtimeBytes().count('?'), 1);
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_FALSE(rig.log.Has("<")) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has("ok")) << rig.log.Dump().toStdString();

    ASSERT_TRUE(rig.protocol.SendRawCommand("?\n", true));
    EXPECT_TRUE(rig.log.WaitFor("<Idle|", 0)) << rig.log.Dump().toStdString();
}

TEST(GrblSession, StopWhileIdleIsOneSoftReset)
{
    GrblRig rig;
    ASSERT_TRUE(Connect(rig));
    ASSERT_TRUE(rig.protocol.Stop());
    ASSERT_TRUE(Eventually([&] { return rig.peer.Resets() == 1; }));
    QThread::msleep(100);
    EXPECT_EQ(rig.peer.RealtimeBytes(), QByteArray(1, '\x18'));
    EXPECT_TRUE(rig.peer.Lines().isEmpty()) << "no line feed after the reset byte";
}

// A GRBL-like controller that leaves empty lines unanswered: the status
// query is the real-time "?" alone and its report is the whole answer, so
// the machine is free again at once, and the frame (which asks where the
// head is first), Home and Stop all reach the wire. A line the controller
// never answers does not keep Stop from it either.
TEST(GrblSession, AControllerLeavingBareLinesUnansweredStillTakesFrameHomeAndStop)
{
    GrblRig rig;
    rig.peer.SetBareLinesUnanswered(true);
    rig.peer.TrackPosition(10, 20);
    ASSERT_TRUE(Connect(rig));

    float x = 0, y = 0, z = 0, a = 0;
    ASSERT_TRUE(rig.protocol.QueryPosition(x, y, z, a));
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 20);
    EXPECT_FALSE(rig.protocol.IsJobRunning()) << "the panel would read busy";
    EXPECT_TRUE(rig.peer.Lines().isEmpty()) << "no line goes with the query";
    EXPECT_GE(rig.peer.RealtimeBytes().count('?'), 1);

    JobOutputOptions options;
    options.originMode = 1;
    ASSERT_TRUE(rig.protocol.ShowFrame(Rect2(0, 0, 5, 4), options, 50, 0, false, false));
    ASSERT_TRUE(rig.peer.WaitForLine("G90", 30000)) << rig.peer.ReceivedText().toStdString();
    ASSERT_TRUE(rig.WaitIdle());
    // Reported as the frame it is.
    ASSERT_TRUE(rig.log.WaitFor("Frame completed in")) << rig.log.Dump().toStdString();
    EXPECT_TRUE(rig.log.Has("Starting frame"));
    EXPECT_FALSE(rig.log.Has("Starting stream"));
    EXPECT_FALSE(rig.log.Has("Stream completed"));

    ASSERT_TRUE(rig.protocol.Home());
    ASSERT_TRUE(rig.peer.WaitForLine("$H", 30000));
    ASSERT_TRUE(rig.WaitIdle());

    // A line that gets no answer, and nobody waiting for it: Stop still
    // resets the controller, and the machine is free afterwards.
    ASSERT_TRUE(rig.protocol.SendCommand("\n", false));
    ASSERT_TRUE(Eventually([&] { return rig.protocol.IsJobRunning(); }));
    // Meanwhile a frame is refused and says why.
    EXPECT_FALSE(rig.protocol.ShowFrame(Rect2(0, 0, 5, 4), options, 50, 0, false, false));
    EXPECT_EQ(rig.protocol.GetRefusal(), QStringLiteral("The machine is busy: the frame was not sent."));
    ASSERT_TRUE(rig.protocol.Stop());
    ASSERT_TRUE(Eventually([&] { return rig.peer.Resets() == 1; }));
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_FALSE(rig.protocol.IsJobRunning());
}

// A port that disappears reads as disconnected, and Frame and Home refuse
// at once instead of waiting on a link that is gone.
TEST(GrblSession, ALostPortReadsDisconnectedAndRefusesFrameAndHome)
{
    GrblRig rig;
    ASSERT_TRUE(Connect(rig));
    ASSERT_TRUE(rig.protocol.IsConnected());
    rig.peer.Unplug();
    ASSERT_TRUE(Eventually([&] { return !rig.protocol.IsConnected(); })) << "the panel would read Ready";
    EXPECT_FALSE(rig.protocol.IsJobRunning());
    JobOutputOptions options;
    EXPECT_FALSE(rig.protocol.ShowFrame(Rect2(0, 0, 5, 4), options, 50, 0, false, false));
    EXPECT_EQ(rig.protocol.GetRefusal(), QStringLiteral("The machine is not connected: the frame was not sent."));
    EXPECT_FALSE(rig.protocol.Home());
}

// A status report that comes late still answers the query (the query is
// sent again meanwhile; the second report changes nothing), and the machine
// is free for Home and Stop afterwards.
TEST(GrblSession, ALateStatusReportStillAnswersTheQuery)
{
    GrblRig rig;
    rig.peer.SetBareLinesUnanswered(true);
    rig.peer.TrackPosition(30, 40);
    ASSERT_TRUE(Connect(rig));
    rig.peer.SetStatusDelayMs(450);
    float x = 0, y = 0, z = 0, a = 0;
    ASSERT_TRUE(rig.protocol.QueryPosition(x, y, z, a));
    EXPECT_FLOAT_EQ(x, 30);
    EXPECT_FLOAT_EQ(y, 40);
    EXPECT_FALSE(rig.protocol.IsJobRunning());
    rig.peer.SetStatusDelayMs(0);
    ASSERT_TRUE(rig.protocol.Home());
    ASSERT_TRUE(rig.peer.WaitForLine("$H", 30000));
    ASSERT_TRUE(rig.WaitIdle());
    ASSERT_TRUE(rig.protocol.Stop());
    ASSERT_TRUE(Eventually([&] { return rig.peer.Resets() == 1; }));
}
