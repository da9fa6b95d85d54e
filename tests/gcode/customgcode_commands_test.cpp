// Machine commands and frames of the "Custom GCode" device on scripted GRBL
// and Marlin controllers.

#include "devicecore/deviceprofile.h"
#include "foundation/rect2.h"
#include "gcode/protocol_gcode_generic.h"
#include "jobplan.h"
#include "rotaryfeedcheck.h"
#include "streamrig.h"
#include "support/grblpeer.h"
#include "support/marlinpeer.h"

#include <gtest/gtest.h>

namespace {

template <class Peer>
struct CustomRig
{
    explicit CustomRig(const char* flavour, const std::function<void(DeviceProfile&)>& settings = {})
    {
        profile.Width = 400.0f;
        profile.Height = 300.0f;
        profile.SetString(QStringLiteral("GCodeFlavor"), QLatin1String(flavour));
        profile.SetBool(QStringLiteral("EnableDTR"), true);
        profile.SetBool(QStringLiteral("IsTextBased"), true);
        if (settings)
            settings(profile);
        rig.protocol.SetDeviceProfile(&profile);
    }
    bool Start() { return rig.Start() && rig.Settle(); }
    // What the controller got since the last call.
    QByteArray Received()
    {
        EXPECT_TRUE(rig.WaitIdle());
        EXPECT_TRUE(Eventually([this] { return rig.peer.Quiet(); }));
        const QByteArray text = rig.peer.ReceivedText();
        rig.peer.Pty().ClearReceived();
        return text;
    }
    DeviceProfile profile;
    StreamRig<Protocol_GCode_Generic, Peer> rig;
};

} // namespace

TEST(CustomGCodeCommands, GrblMovesTestFireAndZeroing)
{
    WriterApp app;
    CustomRig<GrblPeer> custom("grbl");
    ASSERT_TRUE(custom.Start());
    Protocol_GCode_Generic& p = custom.rig.protocol;

    ASSERT_TRUE(p.MoveTo(10.0f, 0.0f, 20.0f, 0.0f, false));
    EXPECT_EQ(custom.Received(),
              GrblWire("G21;Restore metric mode\nG54\nG91;Restore relative mode\n\nG1 X10Y0S0F1200\n"
                       "G90;Restore absolute mode\nM2\n"));

    EXPECT_EQ(p.TestFireOn(2.0f), QByteArray("M3\nG1 F100 S20\n"));
    ASSERT_TRUE(p.SetOriginHere(1)) << "an empty command is handed over";
    EXPECT_EQ(custom.Received(), QByteArray());
    EXPECT_FALSE(p.SetOriginHere(3));

    // No X/Y move; the Z move is a cut move at the Z speed.
    ASSERT_TRUE(p.MoveToXYZ(0.0f, 0.0f, 5.0f, 0.0f, 10.0f, 0.0f, false));
    EXPECT_EQ(custom.Received(), GrblWire("G21\nG54\nG91\n\nG1 Z5F600\nG90\nM2\n"));

    // With GRBL jogs the move is a "$J=" jog kept inside the work area.
    p.EnableGrblJCommand = true;
    ASSERT_TRUE(p.MoveTo(-5.0f, 2000.0f, 20.0f, 0.0f, true));
    EXPECT_TRUE(custom.Received().endsWith("$J=G21G90X0Y300F1200\n"));
}

TEST(CustomGCodeCommands, FramesStartWithTheirModesAndIgnoreTheLastJobsOrigin)
{
    WriterApp app;
    CustomRig<GrblPeer> custom("grbl");
    ASSERT_TRUE(custom.Start());
    Protocol_GCode_Generic& p = custom.rig.protocol;

    // A job at the current position leaves its output origin behind.
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    job.AddSquare(cut, 50.0f, 50.0f, 10.0f);
    JobOutputOptions jobOptions;
    jobOptions.originMode = 0;
    jobOptions.originX = 50.0f;
    jobOptions.originY = 50.0f;
    QByteArray text;
    ASSERT_TRUE(p.GenerateCuts(job.plan, jobOptions, text, 0));

    JobOutputOptions frame;
    frame.originMode = 2;
    custom.Received();
    ASSERT_TRUE(p.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), frame, 50.0f, 0.0f, false, false));
    const QByteArray sent = custom.Received();
    // The head reports X 9, Y 18 (machine position less the work offset);
    // the nearest corner is (20, 30), reached by a rapid move.
    EXPECT_TRUE(sent.contains(GrblWire("G00 G17 G40 G21;Restore metric mode\nG54\n"))) << sent.constData();
    EXPECT_TRUE(sent.contains("G0X20Y30\n")) << sent.constData();
    EXPECT_TRUE(sent.contains("G1X60S0F3000\n")) << sent.constData();
}

// A frame with the rotary on A turns A and moves X; the bed's Y stays.
TEST(CustomGCodeCommands, RotaryFrameOnALeavesTheBedsYAlone)
{
    WriterApp app;
    CustomRig<GrblPeer> custom("grbl");
    ASSERT_TRUE(custom.Start());
    Protocol_GCode_Generic& p = custom.rig.protocol;
    for (int originMode : {2, 0}) {
        SCOPED_TRACE(originMode);
        JobOutputOptions frame = RotaryOptions(3);
        frame.originMode = originMode;
        ASSERT_TRUE(p.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), frame, 50.0f, 0.0f, false, false));
        const QByteArray sent = custom.Received();
        GCodeReader reader;
        reader.Play(sent);
        bool turned = false;
        for (const GCodeReader::Move& m : reader.moves) {
            EXPECT_FALSE(m.letters.contains('Y')) << m.letters.constData() << "\n" << sent.constData();
            turned = turned || m.letters.contains('A');
        }
        EXPECT_TRUE(turned) << sent.constData();
    }
}

TEST(CustomGCodeCommands, MarlinAsksItsOwnPositionQueryForTheFinishPosition)
{
    WriterApp app;
    CustomRig<MarlinPeer> custom("marlin");
    ASSERT_TRUE(custom.Start());
    Protocol_GCode_Generic& p = custom.rig.protocol;
    ASSERT_TRUE(p.SetFinishPositionHere());
    EXPECT_EQ(custom.Received(), QByteArray("M114\n"));
    EXPECT_FLOAT_EQ(p.UserFinishX, 10.0f);
    EXPECT_FLOAT_EQ(p.UserFinishY, 20.0f);
    float x = 0;
    EXPECT_TRUE(custom.profile.GetFloat(QStringLiteral("UserFinishY"), x));
    EXPECT_FLOAT_EQ(x, 20.0f);

    ASSERT_TRUE(p.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), JobOutputOptions(), 50.0f, 0.0f, false, false));
    EXPECT_TRUE(custom.Received().startsWith(
        Sendable("M114\nG00 G17 G40 G21;Restore metric mode\nG54\nG90;Restore absolute mode\n")));
}

// A device whose block does not compile sends nothing for it: not when the
// user homes, and not at the connect, where homing on start-up would
// otherwise wait for good for the answer to a command it never sent.
TEST(CustomGCodeCommands, BrokenHomeBlockSendsNothing)
{
    WriterApp app;
    CustomRig<GrblPeer> custom("grbl", [](DeviceProfile& p) {
        p.HomeOnStartup = true;
        p.SetObject(QStringLiteral("GCodeBlocks"), {{QStringLiteral("home"), QStringLiteral("$H {nothing}")}});
    });
    ASSERT_TRUE(custom.Start());
    Protocol_GCode_Generic& p = custom.rig.protocol;
    // The thread takes a request only after its connect steps, homing
    // included: the move is answered only when the connect did not hang.
    ASSERT_TRUE(p.MoveTo(10.0f, 0.0f, 20.0f, 0.0f, false));
    EXPECT_TRUE(custom.Received().contains(GrblWire("G1 X10Y0S0F1200\n")));
    EXPECT_FALSE(custom.rig.log.Has(QStringLiteral("Homing"))) << custom.rig.log.Dump().toStdString();

    EXPECT_FALSE(p.Home());
    EXPECT_FALSE(custom.Received().contains("$H"));
    EXPECT_TRUE(p.GetBlockErrors().contains(QStringLiteral("home")));
}
