// xTool machines: command texts, the status line, manual moves and frames,
// whole jobs per origin mode against kept texts, and a session with a
// machine behind a serial line.

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/rect2.h"
#include "gcode/protocol_gcode_thread_xtool.h"
#include "gcode/protocol_xtool.h"
#include "gcode/protocolfactories.h"
#include "jobplan.h"
#include "rotaryfeedcheck.h"
#include "streamrig.h"
#include "support/controllerpeer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cmath>

namespace {

// Reads an expected job text from the test data folder. The macro must be a string literal, as it
// is joined with "/" at compile time.
QByteArray ReadGolden(const QString& name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    // An unreadable file gives a marker text instead of an empty array, so it cannot match a job
    // that came out empty and the failure names its cause.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing golden file>");
    return file.readAll();
}

// xTool with its motions recorded instead of streamed; the position query
// "answers" with `head`.
class RecordingXTool : public Protocol_XTool
{
public:
    // The profile has to be set before LoadSettings, which reads from it. After construction the
    // object is ready to write moves.
    explicit RecordingXTool(DeviceProfile* profile)
    {
        SetDeviceProfile(profile);
        LoadSettings();
    }
    bool IsConnected() override { return connected; }
    bool IsJobRunning() override { return running; }
    // Manual moves and frames arrive here as one finished text each, so a test can compare a whole
    // motion at once.
    int StartJob(const QByteArray& data, bool, bool) override
    {
        sent << data;
        return TransferDone;
    }
    // The prefix tells single commands from motions in the common list. Setting the head at once
    // plays the machine's answer, so a caller that asks for the position and then waits for it
    // finds it already there.
    bool SendCommand(const QByteArray& command, bool) override
    {
        sent << "cmd:" + command;
        headX = head.x;
        headY = head.y;
        return true;
    }
    QList<QByteArray> sent;
    Point2 head;
    bool connected = true;
    bool running = false;
};

// A square (closed), an open two-segment path cut three times, and two
// raster rows on an image layer.
void XToolPlan(JobPlan& job)
{
    CutSetting* cut = job.AddLayer(CutType::Line, 20.0f, 50.0f, QStringLiteral("C00"));
    // On for this layer and off for the next, so the job has to switch the air between them.
    cut->GetSubLayer().runBlower = true;
    job.AddSquare(cut, 10.0f, 10.0f, 5.0f);
    CutSetting* thrice = job.AddLayer(CutType::Line, 10.0f, 80.0f, QStringLiteral("C01"));
    // Three passes over an open path show the change of direction and the change back.
    thrice->GetSubLayer().numPasses = 3;
    thrice->GetSubLayer().runBlower = false;
    job.AddPath(thrice, {Point2(20.0f, 10.0f), Point2(25.0f, 10.0f), Point2(25.0f, 12.0f)}, false);
    CutSetting* image = job.AddLayer(CutType::Image, 100.0f, 40.0f, QStringLiteral("C02"));
    // The second row runs right to left, from 10.8 to 10.2, so the raster is written in both
    // directions.
    job.AddRaster(image, {{Point2(10.0f, 20.0f), Point2(10.5f, 20.0f), 1.0f},
                          {Point2(10.8f, 20.1f), Point2(10.2f, 20.1f), 0.5f}});
}

// Uses EXPECT because ASSERT needs a function without a return value. After a failure the caller
// still gets the text written so far.
QByteArray WriteXToolJob(Protocol_XTool& protocol, JobOutputOptions options)
{
    JobPlan job;
    XToolPlan(job);
    QByteArray out;
    EXPECT_TRUE(protocol.GenerateCuts(job.plan, options, out, 0));
    return out;
}

} // namespace

TEST(XTool, CommandTextsAndConstructionValues)
{
    WriterApp app;
    RegisterProtocolFactories();
    std::unique_ptr<Protocol> created = CreateProtocol(QStringLiteral("xTool"));
    auto* xtool = dynamic_cast<Protocol_XTool*>(created.get());
    ASSERT_NE(xtool, nullptr);
    EXPECT_EQ(xtool->GetName(), "xTool");
    EXPECT_EQ(xtool->GetFileTypeName(), "GCode");
    EXPECT_EQ(xtool->GetFileExtension(), QStringList({"gc", "g", "gcode", "txt", "nc", "ngc"}));
    EXPECT_EQ(xtool->baudRate, 230400);
    EXPECT_EQ(xtool->S_Scale, 1000.0f);
    EXPECT_TRUE(xtool->IsXTool() && xtool->SupportsTestFire() && xtool->SupportsRotarySetup());
    EXPECT_FALSE(xtool->SupportsAJog() || xtool->SupportsMaterialHeight());

    EXPECT_EQ(xtool->GetHomeCommand(), QByteArray("M28\n"));
    // The home command depends on what the machine has said it is: before any identification and
    // for other models it is M28, for the "S1" it is M111 S3.
    xtool->SetControllerIdentification(QStringLiteral("xTool S1"));
    EXPECT_EQ(xtool->GetHomeCommand(), QByteArray("M111 S3\n"));
    xtool->SetControllerIdentification(QStringLiteral("xTool s1"));
    EXPECT_EQ(xtool->GetHomeCommand(), QByteArray("M28\n")) << "the model suffix is case-sensitive";

    EXPECT_EQ(xtool->GetAbortCommand(), QByteArray("M108\n"));
    EXPECT_EQ(xtool->GetLaserCommand(true, true), QByteArray("M4\n"));
    EXPECT_EQ(xtool->GetLaserCommand(true, false), QByteArray("M3\n"));
    EXPECT_EQ(xtool->GetLaserCommand(false, true), QByteArray("M5\nM9 S0 N0\n"));
    EXPECT_EQ(xtool->GetLaserModeWord(), QByteArray("M4"));
    EXPECT_EQ(xtool->GetFocusProbeCommand(), QByteArray("G91\nG21\nG0 X-21.5 Y12.5\nG90\nM368\n"));
    EXPECT_EQ(xtool->GetPositionQueryCommand(), QByteArray("?\n"));
    // 2.5 percent of the power scale of 1000 is S25.
    EXPECT_EQ(xtool->TestFireOn(2.5f), QByteArray("M3\nG1 F100 S25\n"));
    EXPECT_EQ(xtool->TestFireOff(), QByteArray("S0\nG0\nM5\nM9 S0 N0\n"));

    DeviceProfile profile;
    xtool->SetDeviceProfile(&profile);
    EXPECT_EQ(xtool->GetAirAssistCommand(true, nullptr), QByteArray("M15 S4\n"));
    EXPECT_EQ(xtool->GetAirAssistCommand(false, nullptr), QByteArray("M15 S0\n"));
    profile.SetBool(QStringLiteral("AirAssistM7"), true);
    EXPECT_EQ(xtool->GetAirAssistCommand(true, nullptr), QByteArray("\n"));
}

// The head position after "mpos:" or "wpos:"; missing or garbled fields
// leave the previous values.
TEST(XTool, StatusLinePositions)
{
    struct Case
    {
        const char* line;
        // Tells whether a position tag was found, not whether its values could be used: "MPos:1"
        // counts as read although no coordinate is taken from it.
        bool read;
        float x, y, z, a;
    };
    const Case cases[] = {
        {"<Idle|MPos:1.5,2.25,3,4|FS:0,0>", true, 1.5f, 2.25f, 3, 4},
        {"<Run|WPos:7,8>", true, 7, 8, -1, -1},
        {"<Idle,MPos:10.000,20.000,0.000>", true, 10, 20, 0, -1},
        {"state wpos:5,6", true, 5, 6, -1, -1},
        {"<Idle|MPos:abc,2|WPos:9,9>", true, -1, 2, -1, -1},
        {"<Idle|MPos:1>", true, -1, -1, -1, -1},
        {"<Idle|MPos:nan,inf,5,6>", true, -1, -1, 5, 6},
        {"<Idle|FS:0,0>", false, -1, -1, -1, -1},
        {"", false, -1, -1, -1, -1},
        {"ok", false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // -1 marks a value the parser has not touched. In "MPos:abc,2|WPos:9,9" the first tag is
        // the one used: X stays -1, Y becomes 2, and the later WPos does not fill the gap.
        float out[4] = {-1, -1, -1, -1};
        EXPECT_EQ(Protocol_GCode_Thread_XTool::ParsePosition(c.line, out), c.read);
        EXPECT_FLOAT_EQ(out[0], c.x);
        EXPECT_FLOAT_EQ(out[1], c.y);
        EXPECT_FLOAT_EQ(out[2], c.z);
        EXPECT_FLOAT_EQ(out[3], c.a);
    }
}

// Compares the complete text of each manual move. Every block makes its own WriterApp, since the
// units come from there, and its own recorder, so the list starts empty.
TEST(XTool, ManualMovesAndFrames)
{
    DeviceProfile profile;
    profile.Width = 400.0f;
    profile.Height = 300.0f;
    {
        WriterApp app;
        RecordingXTool xtool(&profile);
        // 20 mm/s is written as F1200 per minute, and 10 percent of the scale of 1000 as S100.
        ASSERT_TRUE(xtool.MoveTo(10.0f, 5.5f, 20.0f, 10.0f, true));
        EXPECT_EQ(xtool.sent.value(0), "M17 S1\nM106 S1\nG21\nG90\nG1  X10 Y5.5 F1200 S100\nG90\nM18\n");
        // With no speed given the move is a rapid without F and S. A relative move switches to G91
        // and must go back to G90 at the end, or the next absolute move would be taken as a
        // distance.
        ASSERT_TRUE(xtool.JogX(-3.0f, 0.0f, 0.0f, false));
        EXPECT_EQ(xtool.sent.value(1), "M17 S1\nM106 S1\nG21\nG91\nG0  X-3 Y0\nG90\nM18\n");
        ASSERT_TRUE(xtool.JogA(90.0f, 0.0f, 0.0f, true));
        EXPECT_EQ(xtool.sent.value(2), "G21\nG54\nG90\nG0  A90\nG90\n");
        ASSERT_TRUE(xtool.Stop());
        xtool.running = true;
        EXPECT_FALSE(xtool.MoveTo(1.0f, 1.0f, 0.0f, 0.0f, true)) << "refused while a job runs";
        EXPECT_FALSE(xtool.JogZ(1.0f, 0.0f, 0.0f, true));
        // Still the three moves from above: Stop adds nothing to this record, and the refused
        // moves wrote nothing.
        EXPECT_EQ(xtool.sent.size(), 3);
    }
    {
        // Inches: G20, four decimals, feeds in inches per minute.
        WriterApp inches(3);
        RecordingXTool xtool(&profile);
        // 2.54 mm is 0.1 inch, and 10 mm/s is 600 mm a minute, or 23.622 inches.
        ASSERT_TRUE(xtool.JogZ(2.54f, 10.0f, 0.0f, false));
        EXPECT_EQ(xtool.sent.value(0), "G20\nG54\nG91\nG1 Z 0.1F23.622 S0\nG90\n");
    }
    {
        // A dark frame in absolute coordinates: rapid to the corner, four edges.
        WriterApp app;
        RecordingXTool xtool(&profile);
        xtool.head = Point2(100.0f, 100.0f);
        JobOutputOptions absolute;
        absolute.originMode = 2;
        // The rectangle starts at 20,30 and is 40 wide and 10 high, so the edges run to X60, Y40,
        // X20 and Y30, each naming only the axis that changes. 50 mm/s gives F3000, and power 0
        // gives S0 without an M3.
        ASSERT_TRUE(xtool.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), absolute, 50.0f, 0.0f, false, false));
        EXPECT_EQ(xtool.sent.last(), "M17 S1\nM106 S1\nG0\nG21\nG54\nG90\nG0 X20Y30\nG1 X60S0F3000\nG1 Y40\n"
                                     "G1 X20\nG1 Y30\n\nG90\nM18\n");
        // Lit, head already at the corner: no rapid, the first edge forced.
        xtool.head = Point2(20.0f, 30.0f);
        // The first edge names both axes although Y does not change, as no rapid has set the
        // corner. 2 percent gives S20, and the laser is switched off again before the closing
        // lines.
        ASSERT_TRUE(xtool.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), absolute, 50.0f, 2.0f, false, false));
        EXPECT_EQ(xtool.sent.last(), "M17 S1\nM106 S1\nG0\nG21\nG54\nG90\nM3\nG1 X60Y30S20F3000\nG1 Y40\n"
                                     "G1 X20\nG1 Y30\nM5\nM9 S0 N0\nG0\nG90\nM18\n");
        // A single point spans no outline, so there is nothing to trace.
        EXPECT_FALSE(xtool.ShowTightFrame({Point2(1.0f, 1.0f)}, absolute, 50.0f, 0.0f, false, false));
    }
}

// Writes the same three-layer job in each origin mode, and once with the rotary, and compares it
// with the kept text. Any change in the writer's output shows here, even in spacing or comments.
TEST(XTool, GoldenJobPerOriginMode)
{
    struct Case
    {
        const char* file;
        int originMode;
        bool rotary;
    };
    const Case cases[] = {
        {"xtool_mode0.gcode", 0, false},
        {"xtool_mode1.gcode", 1, false},
        {"xtool_mode2.gcode", 2, false},
        {"xtool_mode2_rotary_a.gcode", 2, true},
    };
    WriterApp app;
    for (const Case& c : cases) {
        DeviceProfile profile;
        // Origin and finish values all differ, so a mix-up between them would change the text.
        profile.SetFloat(QStringLiteral("UserOriginX"), 5.0f);
        profile.SetFloat(QStringLiteral("UserOriginY"), 7.5f);
        profile.SetFloat(QStringLiteral("UserFinishX"), 1.0f);
        profile.SetFloat(QStringLiteral("UserFinishY"), 2.0f);
        auto xtool = MakeFlavour<Protocol_XTool>(profile);
        JobOutputOptions options;
        options.originMode = c.originMode;
        options.originX = 10.0f;
        options.originY = 10.0f;
        if (c.rotary) {
            options.rotaryEnabled = true;
            options.rotaryAxis = 3;   // "A"
            // At a diameter of 50 the circumference is about 157.08, so with 360 units per turn
            // one millimetre on the surface is about 2.292 units of A.
            options.rotaryDiameter = 50.0f;
            options.rotaryUnitsPerRotation = 360.0f;
        }
        const QByteArray text = WriteXToolJob(*xtool, options);
        // A mismatch prints the whole job, so the difference can be studied without running the
        // writer by hand.
        EXPECT_EQ(text, ReadGolden(QString::fromLatin1(c.file))) << c.file << " was written as:\n" << text.constData();
    }
}

// Blank raster moves are rapids here, except with skip-white at no speed
// of its own: then they are cuts at the layer's speed, and a step-over that
// turns A alone takes the rotary's feed as the lit moves do.
TEST(XTool, EveryMoveThatTurnsTheRotaryCarriesTheRotaryFeed)
{
    WriterApp app;
    DeviceProfile profile;
    profile.SetBool(QStringLiteral("SkipWhiteFlag"), true);
    profile.SetFloat(QStringLiteral("SkipWhiteSpeed"), 0.0f);
    auto xtool = MakeFlavour<Protocol_XTool>(profile);
    JobPlan job;
    RotaryRaster(job, job.AddLayer(CutType::Fill, 20.0f, 50.0f, QStringLiteral("C00")), false);
    JobOutputOptions options = RotaryOptions(3);
    QByteArray text;
    ASSERT_TRUE(xtool->GenerateCuts(job.plan, options, text, 0));
    // Makes sure the job holds a step that turns A alone; without one, the feed check below would
    // have nothing of this kind to judge.
    ASSERT_TRUE(text.contains("\nG1 A0.458")) << text.constData();
    ExpectRotaryFeeds(text, 20.0f, 0.0f, true, false);
}

TEST(XTool, PreambleAndPassDirections)
{
    WriterApp app;
    DeviceProfile profile;
    auto xtool = MakeFlavour<Protocol_XTool>(profile);
    JobOutputOptions relative;
    // Mode 0 writes relative steps, so the direction of a pass can be read from the signs.
    relative.originMode = 0;
    const QByteArray text = WriteXToolJob(*xtool, relative);
    // One search for the whole block, so these lines must follow each other directly and in this
    // order.
    EXPECT_NE(text.indexOf("\nM9 S0 N0\nM101\nM17 S1\nM106 S0\nM3 S0\nG0 F3000\nG21\nG91\n"), -1) << text.data();
    EXPECT_TRUE(text.endsWith("M18\n"));

    // The open path: forwards, backwards, forwards (relative X steps).
    const int first = text.indexOf("; Layer C01 Pass 1 of 3\n");
    const int second = text.indexOf("; Layer C01 Pass 2 of 3\n");
    const int third = text.indexOf("; Layer C01 Pass 3 of 3\n");
    const int end = text.indexOf("; Cut @", third);
    // A heading that is not found gives -1 and fails here, before the text is cut at a wrong
    // place.
    ASSERT_TRUE(first > 0 && second > first && third > second) << text.data();
    const QByteArray pass1 = text.mid(first, second - first);
    const QByteArray pass2 = text.mid(second, third - second);
    const QByteArray pass3 = text.mid(third, (end < 0 ? text.size() : end) - third);
    // Presence is checked first, because the -1 of a missing move would count as smaller and pass
    // the order check after it.
    EXPECT_NE(pass1.indexOf("G1 X5"), -1) << pass1.data();
    EXPECT_LT(pass1.indexOf("G1 X5"), pass1.indexOf("G1 Y2")) << pass1.data();
    // The path goes 5 along X and then 2 along Y. Run backwards, it starts with Y-2 and ends with
    // X-5, and the third pass begins where the second has stopped.
    EXPECT_LT(pass2.indexOf("G1 Y-2"), pass2.indexOf("G1 X-5")) << pass2.data();
    EXPECT_LT(pass3.indexOf("G1 X5"), pass3.indexOf("G1 Y2")) << pass3.data();
}

namespace {

// An xTool machine: answers its identification and "ok" to everything
// else; `Push` sends an unsolicited line.
class XToolPeer : public ControllerPeer
{
public:
    XToolPeer() : ControllerPeer(128) {}
    // Answering has to end here, while the overrides below still exist: once the base destructor
    // runs, virtual calls no longer reach this class.
    ~XToolPeer() override { StopAnswering(); }
    void Push(const QByteArray& line) { Send(line); }

protected:
    QList<QByteArray> Answer(const QByteArray& line) override
    {
        if (line == "M2002")
            return {"M2002 192.168.0.9\r\n"};
        if (line == "M100")
            return {"M100 \"xTool D1\"\r\n"};
        return {"ok\r\n"};
    }
    // The query is taken as a single byte without waiting for a line end and is answered with a
    // status line, not with "ok".
    bool IsRealtimeByte(char c) const override { return c == '?'; }
    QList<QByteArray> AnswerRealtime(char) override { return {"<Idle|MPos:5,6,7>\r\n"}; }
};

} // namespace

// Runs a whole session against the scripted machine: greeting, working state, stop and a streamed
// job. The peer's record is cleared between the parts, so each one judges only its own traffic.
TEST(XTool, SessionOverASerialLine)
{
    WriterApp app;
    StreamRig<Protocol_XTool, XToolPeer> rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.peer.WaitForLine("M100", 30000));
    // Taken after M100 has arrived, by which time the other two greeting commands must already be
    // in the record.
    const QList<QByteArray> greeting = rig.peer.Lines();
    EXPECT_TRUE(greeting.contains("M116") && greeting.contains("M2002")) << greeting.join('|').data();
    EXPECT_LT(greeting.indexOf("M116"), greeting.indexOf("M2002"));
    ASSERT_TRUE(rig.Settle());
    // The name arrives in quotes and is kept without them. It is polled because the answer comes
    // in on its own time.
    EXPECT_TRUE(Eventually([&] { return rig.protocol.GetControllerIdentification() == "xTool D1"; }));
    EXPECT_EQ(rig.protocol.GetHomeCommand(), QByteArray("M28\n"));

    // The machine's own working state keeps the job running.
    EXPECT_FALSE(rig.protocol.IsJobRunning());
    EXPECT_FALSE(rig.protocol.Pause()) << "nothing runs";
    rig.peer.Push("ok:WORKING_ONLINE\r\n");
    // No job was started here, so the running state can come from the pushed line alone; "ok:IDLE"
    // ends it in the same way.
    ASSERT_TRUE(Eventually([&] { return rig.protocol.IsJobRunning(); }));
    EXPECT_TRUE(rig.protocol.Pause());
    rig.protocol.Resume();
    rig.peer.Push("ok:IDLE\r\n");
    ASSERT_TRUE(Eventually([&] { return !rig.protocol.IsJobRunning(); }));

    // Stop with nothing running sends the abort text.
    rig.peer.ClearRecord();
    EXPECT_TRUE(rig.protocol.Stop());
    EXPECT_TRUE(rig.peer.WaitForLine("M108", 30000));

    // A job reaches the machine line by line.
    rig.peer.ClearRecord();
    const QByteArray job = "M17 S1\nG91\nG1 X1S100F600\nM18\n";
    // The job may start only when the line has come to rest, as traffic left from the stop would
    // mix with it.
    ASSERT_TRUE(rig.WaitIdle());
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    // StartJob returns before the stream has ended, so the log message is awaited before the
    // received text is compared.
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_EQ(rig.peer.ReceivedText(), job);
}
