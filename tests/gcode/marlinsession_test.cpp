#include "gcode/protocol_marlin.h"
#include "streamrig.h"
#include "support/marlinpeer.h"

#include <gtest/gtest.h>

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

// Marlin has no feed hold: a pause sends the laser-off command, counted like
// a line, unless the laser was never turned on.
TEST(MarlinSession, PauseSendsTheLaserOffText)
{
    MarlinRig rig;
    rig.peer.SetLineRate(200);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    QByteArray job;
    for (int i = 0; i < 200; ++i)
        job += "G1 X" + QByteArray::number(i) + " S200\n";
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLineCount(10, 30000));
    ASSERT_TRUE(rig.protocol.Pause());
    ASSERT_TRUE(rig.peer.WaitForLine("M106 S0", 30000));
    QThread::msleep(100);
    const int held = rig.peer.Lines().size();
    QThread::msleep(200);
    EXPECT_EQ(rig.peer.Lines().size(), held);
    ASSERT_TRUE(rig.protocol.Resume());
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000));
    EXPECT_EQ(rig.peer.Lines().count("M106 S0"), 1);
    EXPECT_EQ(rig.peer.Lines().size(), 201) << "resume sends nothing of its own";
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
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
