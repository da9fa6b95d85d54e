// The FabKit machine: the G-code family with its own homing, focus, air
// assist and console texts.

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "gcode/protocol_fabkit.h"
#include "gcode/protocolfactories.h"
#include "jobplan.h"
#include "streamrig.h"
#include "support/smoothiepeer.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// FabKit with the commands it would send recorded instead.
class RecordingFabKit : public Protocol_FabKit
{
public:
    // Claims a connection and, below, no running job, so that neither answer is a reason to hold a
    // command back although no port is open.
    bool IsConnected() override { return true; }
    bool IsJobRunning() override { return false; }
    // Keeps the bytes exactly as handed over, line ends included, and reports success. The second
    // argument is not recorded, so tests cannot see it.
    bool SendCommand(const QByteArray& command, bool) override
    {
        sent << command;
        return true;
    }
    QList<QByteArray> sent;
};

} // namespace

TEST(FabKit, CommandTexts)
{
    WriterApp app;
    RegisterProtocolFactories();
    std::unique_ptr<Protocol> created = CreateProtocol(QStringLiteral("FabKit"));
    // The cast gives null both for a missing protocol and for one of another type, so the
    // assertion also guards the calls through created below.
    ASSERT_NE(dynamic_cast<Protocol_FabKit*>(created.get()), nullptr);
    EXPECT_EQ(created->GetName(), "FabKit");
    EXPECT_TRUE(created->FindsPortAutomatically());
    EXPECT_TRUE(created->SupportsFocusZ());
    EXPECT_FALSE(created->HidesFastPausing());

    DeviceProfile profile;
    RecordingFabKit fabkit;
    // The profile is declared ahead of fabkit and therefore destroyed after it, which keeps this
    // pointer valid for as long as fabkit lives.
    fabkit.SetDeviceProfile(&profile);
    fabkit.LoadSettings();
    EXPECT_EQ(fabkit.GetHomeCommand(), QByteArray("$X\nG28.2 XY\n"));
    // One bare byte, without the line end that the other commands here carry.
    EXPECT_EQ(fabkit.GetAbortCommand(), QByteArray("\x18"));
    EXPECT_EQ(fabkit.GetLaserCommand(true, true), QByteArray("M3\n"));
    EXPECT_EQ(fabkit.GetLaserCommand(false, false), QByteArray("M5\n"));
    EXPECT_EQ(fabkit.GetAirAssistCommand(true, nullptr), QByteArray("M106\n"));
    EXPECT_EQ(fabkit.GetAirAssistCommand(false, nullptr), QByteArray("M107\n"));
    EXPECT_EQ(fabkit.GetPositionQueryCommand(), QByteArray("?\n"));
    EXPECT_EQ(fabkit.S_Scale, 1.0f) << "power is a fraction";

    // Focus: Z homed, then called zero.
    ASSERT_TRUE(fabkit.AutoFocus(10.0f));
    // Console lines are ended once more, even when already ended.
    ASSERT_TRUE(fabkit.SendRawCommand("M114", false));
    ASSERT_TRUE(fabkit.SendRawCommand("M114\n", false));
    // The whole list is compared, so order and number of sends count too. Focusing is one send
    // holding two lines, and the 10.0f passed to AutoFocus does not appear in it.
    EXPECT_EQ(fabkit.sent, QList<QByteArray>({"G28.2Z\nG92 Z0\n", "M114\n", "M114\n\n"}));
}

TEST(FabKit, AirAssistStandsOnLinesOfItsOwn)
{
    WriterApp app;
    DeviceProfile profile;
    auto fabkit = MakeFlavour<Protocol_FabKit>(profile);
    JobPlan job;
    CutSetting* blown = job.AddLayer(CutType::Line, 10.0f, 50.0f, QStringLiteral("C00"));
    blown->GetSubLayer().runBlower = true;
    CutSetting* still = job.AddLayer(CutType::Line, 10.0f, 50.0f, QStringLiteral("C01"));
    still->GetSubLayer().runBlower = false;
    job.AddSquare(blown, 0.0f, 0.0f, 5.0f);
    job.AddSquare(still, 10.0f, 0.0f, 5.0f);
    // After the split, indexOf and count match whole lines only. An M106 sharing its line with
    // other words would not be found and would leave -1, which the first assertion below catches.
    const QList<QByteArray> lines = WriteJob(*fabkit, job).split('\n');
    const int on = lines.indexOf("M106");
    const int off = lines.indexOf("M107");
    ASSERT_GE(on, 0);
    ASSERT_GT(off, on) << "the second layer switches the air off";
    // The air goes on once for the blown layer and is not repeated for each side of its square.
    EXPECT_EQ(lines.count("M106"), 1);
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line == "M106" || line == "M107" || (!line.contains("M106") && !line.contains("M107"))) << line.data();
}

// Homing and a job reach a Smoothieware-like controller over a serial line.
TEST(FabKit, HomesAndStreamsOverASerialLine)
{
    WriterApp app;
    StreamRig<Protocol_FabKit, SmoothiePeer> rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    ASSERT_TRUE(rig.protocol.Home());
    // Home() returning true does not show that the bytes have crossed the line yet, so the peer's
    // text is polled.
    ASSERT_TRUE(Eventually([&] { return rig.peer.ReceivedText().contains("G28.2 XY\n"); }));
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.peer.ReceivedText().startsWith("$X\nG28.2 XY\n")) << rig.peer.ReceivedText().data();

    // Drops the homing text so that the comparison below sees the job alone. It has to follow
    // WaitIdle, or late homing bytes could land after the clearing.
    rig.peer.Pty().ClearReceived();
    const QByteArray job = "G90\nM106\nG1 X1 S0.5\nM107\n";
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    // The result of StartJob is not taken as the end of the stream. The peer's text is compared
    // only once the log reports completion, since an earlier look could find half a job.
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.peer.ReceivedText(), job);
    EXPECT_TRUE(rig.WaitIdle());
}
