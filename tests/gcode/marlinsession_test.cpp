#include "devicecore/deviceprofile.h"
#include "gcode/protocol_linuxcnc.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocol_snapmaker.h"
#include "gcodereader.h"
#include "jobplan.h"
#include "streamrig.h"
#include "support/marlinpeer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using MarlinRig = StreamRig<Protocol_Marlin, MarlinPeer>;

TEST(MarlinSession, PositionLinesAndBusyEchoes)
{
    MarlinRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_FALSE(rig.peer.Lines().contains("$I")) << "only GRBL is asked for its build";

    ASSERT_TRUE(rig.protocol.SendCommand("M114\n", true));
    EXPECT_FLOAT_EQ(rig.protocol.headX, 10.0f);
    EXPECT_FLOAT_EQ(rig.protocol.headY, 20.0f);
    EXPECT_FLOAT_EQ(rig.protocol.headZ, 3.0f);

    ASSERT_TRUE(rig.protocol.SendCommand("G28\n", true));
    EXPECT_TRUE(rig.log.Has("echo:busy: processing", 0));
}

namespace {

// A 64-sided circle of 10 mm radius at 50 % power, written by the rig's own
// protocol for a start at the current position.
QByteArray CircleJob(Protocol_GCode& protocol)
{
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 20.0f, 50.0f, QStringLiteral("C00"));
    QVector<Point2> points;
    for (int i = 0; i < 64; ++i) {
        const double a = 2.0 * M_PI * i / 64.0;
        points.append(Point2(float(10.0 * std::cos(a)), float(10.0 * std::sin(a))));
    }
    job.AddPath(cut, points, true);
    JobOutputOptions options;
    options.originMode = 0;
    return WriteJob(protocol, job, options);
}

QList<QByteArray> SendableLines(const QByteArray& job)
{
    QList<QByteArray> lines = Sendable(job).split('\n');
    lines.removeLast();
    return lines;
}

// Marlin has no feed hold: a pause turns the laser off by command. The
// stream is held with the controller's buffer full a few moves into the
// circle, so that the pause lands inside it; the resume must put the power
// back before the next move, or the rest of the circle runs dark.
template <class P>
void ExpectResumeRestoresThePower(const std::function<void(DeviceProfile&)>& settings, const QByteArray& laserOff)
{
    WriterApp app;
    DeviceProfile profile;
    if (settings)
        settings(profile);
    StreamRig<P, MarlinPeer> rig;
    rig.protocol.SetDeviceProfile(&profile);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    const QByteArray job = CircleJob(rig.protocol);
    GCodeReader written;
    written.Play(job);
    ASSERT_EQ(written.cuts.size(), 64);
    const double power = written.cuts.first().power;
    ASSERT_GT(power, 0.0);
    const QList<QByteArray> lines = SendableLines(job);
    // The second move of the circle goes out before the stream waits for
    // room: everything up to it fits into the controller's buffer.
    int cuts = 0;
    int through = 0;
    int bytes = 0;
    for (; through < lines.size() && cuts < 2; ++through) {
        bytes += lines[through].size() + 1;
        cuts += lines[through].startsWith("G1") ? 1 : 0;
    }
    ASSERT_EQ(cuts, 2);
    ASSERT_LT(bytes, 127) << Sendable(job).constData();

    rig.peer.Hold(true);
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLineCount(through, 30000));
    ASSERT_TRUE(rig.protocol.Pause());
    rig.peer.Hold(false);
    // The pause's own line is the first that is not the job's.
    int pausedAt = -1;
    ASSERT_TRUE(Eventually([&] {
        const QList<QByteArray> got = rig.peer.Lines();
        for (int i = 0; i < got.size(); ++i) {
            if (i >= lines.size() || got[i] != lines[i]) {
                pausedAt = i;
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(rig.peer.Lines().value(pausedAt), laserOff);
    EXPECT_LT(pausedAt, lines.size() - 40) << "the pause lands inside the circle";
    ASSERT_TRUE(rig.protocol.Resume());
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000));
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());

    const QList<QByteArray> got = rig.peer.Lines();
    ASSERT_EQ(got.size(), lines.size() + 2) << "the laser-off line and the power line of the resume";
    EXPECT_EQ(got.mid(0, pausedAt), lines.mid(0, pausedAt));
    EXPECT_EQ(got.mid(pausedAt + 2), lines.mid(pausedAt));
    GCodeReader sent;
    sent.Play(rig.peer.ReceivedText());
    ASSERT_EQ(sent.cuts.size(), 64) << "every move of the circle burns";
    for (const GCodeReader::Segment& cut : sent.cuts)
        EXPECT_EQ(cut.power, power);
}

} // namespace

TEST(MarlinSession, ResumeRestoresThePowerInForceAtThePause)
{
    {
        SCOPED_TRACE("M106");
        ExpectResumeRestoresThePower<Protocol_Marlin>({}, "M106 S0");
    }
    {
        SCOPED_TRACE("M106 of tool 2");
        ExpectResumeRestoresThePower<Protocol_Marlin>(
            [](DeviceProfile& p) { p.SetInt(QStringLiteral("MarlinToolIndex"), 2); }, "M106 S0 P2");
    }
    {
        SCOPED_TRACE("M3");
        ExpectResumeRestoresThePower<Protocol_Marlin>(
            [](DeviceProfile& p) { p.SetBool(QStringLiteral("MarlinUseM3"), true); }, "M05");
    }
    {
        SCOPED_TRACE("inline power");
        ExpectResumeRestoresThePower<Protocol_Marlin>(
            [](DeviceProfile& p) { p.SetBool(QStringLiteral("MarlinUseInlinePower"), true); }, "M05");
    }
    {
        SCOPED_TRACE("SnapMaker");
        ExpectResumeRestoresThePower<Protocol_SnapMaker>({}, "M05");
    }
    {
        // Written to files only, but a stream of it pauses the same way.
        SCOPED_TRACE("LinuxCNC");
        ExpectResumeRestoresThePower<Protocol_LinuxCNC>({}, "M67 E0 Q0");
    }
}

TEST(MarlinSession, ResetRequestRefusesEverythingUntilRestarted)
{
    MarlinRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitIdle());
    rig.peer.AskForReset();
    ASSERT_TRUE(rig.protocol.SendCommand("G0 X1\n", false));
    ASSERT_TRUE(rig.log.WaitFor("[MSG:Reset to continue]", 0));
    EXPECT_TRUE(Eventually([&] { return rig.protocol.IsJobRunning(); }));
    EXPECT_FALSE(rig.protocol.SendCommand("G0 X2\n", false));
    EXPECT_EQ(rig.protocol.StartJob("G0 X3\n", false, false), Protocol::TransferFailed);

    // Starting the protocol again makes a new thread that has not been asked.
    ASSERT_TRUE(rig.protocol.Start());
    ASSERT_TRUE(Eventually([&] { return rig.protocol.IsConnected() && !rig.protocol.IsJobRunning(); }));
}

TEST(MarlinSession, IdleStopSendsNothing)
{
    MarlinRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    ASSERT_TRUE(rig.protocol.Stop());
    QThread::msleep(100);
    EXPECT_TRUE(rig.peer.Pty().Received().isEmpty());
}
