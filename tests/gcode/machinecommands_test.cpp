// Manual moves, jogs, homing, origins, test fire and frames of the fixed
// G-code flavours, as the texts they hand to the streaming thread.

#include "devicecore/deviceprofile.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_cancam.h"
#include "gcode/protocol_gerbil_stm.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_grbl_lpc.h"
#include "gcode/protocol_grbl_m3.h"
#include "gcode/protocol_linuxcnc.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocol_smoothie.h"
#include "gcode/protocol_snapmaker.h"
#include "jobplan.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include <memory>

namespace {

// A flavour whose hand-over is recorded instead of reaching a streaming
// thread. The position query "answers" with `head`; `connected` and
// `commandAnswer` play the controller's side.
template <class P>
class Recording : public P
{
public:
    // With a profile, the flavour loads its settings during construction, so the tests put options
    // such as EnableGrblJCommand into the profile before they build the object. The protocol gets
    // a pointer, so each test declares its profile first and thereby destroys it last.
    explicit Recording(DeviceProfile* profile = nullptr)
    {
        if (profile) {
            this->SetDeviceProfile(profile);
            this->LoadSettings();
        }
    }
    bool IsConnected() override { return connected; }
    bool IsJobRunning() override { return running; }
    // Nothing is streamed: the text goes into the log and startAnswer decides whether the caller
    // sees a completed transfer. The tag "(user)" appears when the caller did not mark the data as
    // a machine command, so a plain "job:" in an expected text checks that flag too.
    int StartJob(const QByteArray& data, bool, bool machineCommand) override
    {
        sent << QStringLiteral("job%1:").arg(machineCommand ? "" : "(user)") + QString::fromLatin1(data);
        return startAnswer;
    }
    // Answers at once. On success the simulated head is copied into headX and headY whatever the
    // command was, which stands in for the position report. On failure both keep their old values,
    // so a test can tell a stale position from a fresh one.
    bool SendCommand(const QByteArray& command, bool) override
    {
        sent << QStringLiteral("cmd:") + QString::fromLatin1(command);
        if (commandAnswer) {
            this->headX = head.x;
            this->headY = head.y;
        }
        return commandAnswer;
    }
    // The bytes Home put into the hand-over record (empty when none).
    QString TakeHandedOver()
    {
        QByteArray bytes;
        bool stream = true;
        bool synchronous = false;
        // TakeRequest is the streaming thread's side of the hand-over; taking the request here and
        // marking it done plays that thread's part.
        if (!this->TakeRequest(bytes, stream, synchronous))
            return QStringLiteral("<none>");
        this->MarkDone();
        return QStringLiteral("%1:").arg(stream ? "stream" : "command") + QString::fromLatin1(bytes);
    }
    // Only the manual moves, without the position queries.
    QStringList Jobs() const { return sent.filter(QRegularExpression(QStringLiteral("^job"))); }

    // Commands and jobs share one log in the order they were handed over, told apart by the
    // prefixes "cmd:" and "job:".
    QStringList sent;
    Point2 head;
    bool connected = true;
    bool running = false;
    bool commandAnswer = true;
    int startAnswer = Protocol::TransferDone;
};

// The limits that the clamping, continuous jog and finish position tests calculate with: X runs to
// 400 and Y to 300.
DeviceProfile WorkArea400x300()
{
    DeviceProfile profile;
    profile.Width = 400.0f;
    profile.Height = 300.0f;
    return profile;
}

} // namespace

// Compares whole program texts, so header, distance mode, move, return to G90 and program end are
// all pinned together. Speeds go in as mm/s and come out per minute.
TEST(MachineCommands, PlainMovesFollowTheFlavourAndUnits)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();

    {
        Recording<Protocol_Smoothie> smoothie(&profile);
        // The last argument chooses absolute or relative: false gives G91. The speed of 20 mm/s
        // becomes 20 * 60 = F1200.
        ASSERT_TRUE(smoothie.JogX(10.0f, 20.0f, 0.0f, false));
        EXPECT_EQ(smoothie.sent.value(0), "job:G21 G54\nG91\nG1  X10 Y0 F1200 S0\nG90\nM2\n");
    }
    {
        // Speed 0 is a rapid without F and S; Marlin has no program end.
        Recording<Protocol_Marlin> marlin(&profile);
        ASSERT_TRUE(marlin.MoveTo(5.0f, 6.5f, 0.0f, 0.0f, true));
        EXPECT_EQ(marlin.sent.value(0), "job:G21 G54\nG90\nG0  X5 Y6.5\nG90\n");
    }
    {
        // A lit jog ends with the class's test fire, after the program end.
        Recording<Protocol_GRBL> grbl(&profile);
        // 2 % power becomes S20 on a scale of 1000. The same S value appears in the move and in
        // the test fire that follows M2.
        ASSERT_TRUE(grbl.JogY(-2.0f, 10.0f, 2.0f, false));
        EXPECT_EQ(grbl.sent.value(0), "job:G21 G54\nG91\nG1  X0 Y-2 F600 S20\nG90\nM2\nM3\nG1 F100 S20\n");
    }
    {
        // Z: "Z " with its blank, the feed without one; NegativeZ read at the jog.
        Recording<Protocol_Smoothie> smoothie(&profile);
        profile.SetBool(QStringLiteral("NegativeZ"), true);
        // The option is set after the protocol was built and still turns 3 into -3, which is what
        // proves that it is read at the jog.
        ASSERT_TRUE(smoothie.JogZ(3.0f, 5.0f, 0.0f, false));
        EXPECT_EQ(smoothie.sent.value(0), "job:G21 G54\nG91\nG1 Z -3F300 S0\nG90\nM2\n");
        // Switched back because the blocks share one profile and the later Z move expects a
        // positive Z3.
        profile.SetBool(QStringLiteral("NegativeZ"), false);
        ASSERT_TRUE(smoothie.JogA(90.0f, 0.0f, 0.0f, true));
        EXPECT_EQ(smoothie.sent.value(1), "job:G21 G54\nG90\nG0  A90\nG90\nM2\n");
        // XY and Z have speeds of their own: 10 mm/s gives a G1 with F600 for XY, while speed 0
        // makes the Z move a rapid. Both moves share a single G91.
        ASSERT_TRUE(smoothie.MoveToXYZ(1.0f, 2.0f, 3.0f, 10.0f, 0.0f, 0.0f, false));
        EXPECT_EQ(smoothie.sent.value(2), "job:G21 G54\nG91\nG1  X1 Y2 F600 S0\nG0  Z3\nG90\nM2\n");
    }
    {
        // Inches: G20 and four decimals, feeds in inches per minute.
        WriterApp inches(3);
        Recording<Protocol_Smoothie> smoothie(&profile);
        // 10 mm / 25.4 = 0.3937 in, and 20 mm/s * 60 / 25.4 = 47.244 in/min.
        ASSERT_TRUE(smoothie.JogX(10.0f, 20.0f, 0.0f, false));
        EXPECT_EQ(smoothie.sent.value(0), "job:G20 G54\nG91\nG1  X0.3937 Y0 F47.244 S0\nG90\nM2\n");
    }
    {
        // Swapped and negative output axes.
        Recording<Protocol_Smoothie> smoothie(&profile);
        // The first flag swaps the axes, the second negates them. The input X of 1 is therefore
        // written as Y-1 and the input Y of 2 as X-2, still in input order.
        smoothie.SetOutputAxes(true, true);
        ASSERT_TRUE(smoothie.MoveTo(1.0f, 2.0f, 0.0f, 0.0f, true));
        EXPECT_EQ(smoothie.sent.value(0), "job:G21 G54\nG90\nG0  Y-1 X-2\nG90\nM2\n");
    }
}

// Each entry point has to check the machine before it does anything else, so a refusal must leave
// neither a log entry nor a pending request.
TEST(MachineCommands, GuardRefusesBusyOrDisconnectedMachines)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    Recording<Protocol_GRBL> grbl(&profile);
    grbl.connected = false;
    float x = 0, y = 0, z = 0, a = 0;
    EXPECT_FALSE(grbl.MoveTo(1, 1, 0, 0, true));
    EXPECT_FALSE(grbl.Home());
    EXPECT_FALSE(grbl.QueryPosition(x, y, z, a));
    EXPECT_FALSE(grbl.SetOriginHere(0));
    EXPECT_FALSE(grbl.SetUserOriginHere());
    EXPECT_FALSE(grbl.ShowFrame(Rect2(0, 0, 10, 10), JobOutputOptions(), 10, 0, false, false));
    grbl.connected = true;
    // Connected again but busy: a running job alone has to be enough for a refusal.
    grbl.running = true;
    EXPECT_FALSE(grbl.JogX(1, 1, 0, false));
    EXPECT_FALSE(grbl.SetFinishPositionHere());
    EXPECT_TRUE(grbl.sent.isEmpty());
    // Home does not go through the log but through the hand-over record, so that has to be checked
    // separately.
    EXPECT_EQ(grbl.TakeHandedOver(), "<none>");

    // A refused hand-over is a failed move.
    grbl.running = false;
    grbl.startAnswer = Protocol::TransferFailed;
    EXPECT_FALSE(grbl.MoveTo(1, 1, 0, 0, true));
}

// The $J form of a jog is cut to the work area before it is sent. Absolute targets need no
// position for that, relative ones depend on the position query made just before.
TEST(MachineCommands, JogClampsToWorkArea)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    profile.SetBool(QStringLiteral("EnableGrblJCommand"), true);
    Recording<Protocol_GRBL> grbl(&profile);

    // Absolute: each coordinate limited to 0..Width and 0..Height.
    ASSERT_TRUE(grbl.MoveTo(-5.0f, 2000.0f, 100.0f, 0.0f, true));
    // -5 is raised to 0 and 2000 lowered to the height of 300; 100 mm/s becomes F6000.
    EXPECT_EQ(grbl.Jobs().value(0), "job:$J=G21 G90 X0 Y300 F6000");

    // Relative: cut so that the target stays inside, from the reported head.
    grbl.head = Point2(380.0f, 100.0f);
    // From 380 a step of 50 would reach 430, so 20 is left up to the width of 400.
    ASSERT_TRUE(grbl.JogX(50.0f, 100.0f, 0.0f, false));
    EXPECT_EQ(grbl.Jobs().value(1), "job:$J=G21 G91 X20 Y0 F6000");
    // From 100 a step of -150 would reach -50, so it is cut to -100, which ends at 0.
    ASSERT_TRUE(grbl.JogY(-150.0f, 100.0f, 0.0f, false));
    EXPECT_EQ(grbl.Jobs().value(2), "job:$J=G21 G91 X0 Y-100 F6000");
    EXPECT_TRUE(grbl.sent.contains("cmd:?")); // the real-time query alone

    // A failed position query counts the head at 0, 0.
    grbl.commandAnswer = false;
    ASSERT_TRUE(grbl.JogX(-10.0f, 100.0f, 0.0f, false));
    EXPECT_EQ(grbl.Jobs().value(3), "job:$J=G21 G91 X0 Y0 F6000");

    // Z and A: Z always written, A only when moving; no clamp, no sign.
    grbl.SetOutputAxes(false, true);
    ASSERT_TRUE(grbl.JogZ(-2.0f, 10.0f, 0.0f, false));
    EXPECT_EQ(grbl.Jobs().value(4), "job:$J=G21 G91 Z-2 F600");
    // Speed 0 leaves the F word out, and the absolute flag gives G90 where the Z jog above has
    // G91.
    ASSERT_TRUE(grbl.JogA(45.0f, 0.0f, 0.0f, true));
    EXPECT_EQ(grbl.Jobs().value(5), "job:$J=G21 G90 Z0 A45");
}

// Two conditions have to hold for $J: the profile option and a class that supports it. If either
// is missing, the jog falls back to the plain G91 program.
TEST(MachineCommands, JogCommandNeedsTheOptionAndAGrblThatHasIt)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    {
        Recording<Protocol_GRBL> grbl(&profile);
        ASSERT_TRUE(grbl.JogX(10.0f, 100.0f, 0.0f, false));
        EXPECT_EQ(grbl.sent.value(0), "job:G21 G54\nG91\nG1  X10 Y0 F6000 S0\nG90\nM2\n");
    }
    profile.SetBool(QStringLiteral("EnableGrblJCommand"), true);
    {
        // The option is on here, yet this class keeps the plain program. It also has no pause or
        // resume bytes.
        Recording<Protocol_GRBL_M3> m3(&profile);
        ASSERT_TRUE(m3.JogX(10.0f, 100.0f, 0.0f, false));
        EXPECT_EQ(m3.sent.value(0), "job:G21 G54\nG91\nG1  X10 Y0 F6000 S0\nG90\nM2\n");
        EXPECT_EQ(m3.GetPauseCommand(), QByteArray());
        EXPECT_EQ(m3.GetResumeCommand(), QByteArray());
    }
    Recording<Protocol_GRBL_LPC> lpc(&profile);
    Recording<Protocol_Gerbil_STM> gerbil(&profile);
    // The casts give both elements one type; without them the braced list in the for statement
    // would not compile.
    for (Protocol_GRBL* grbl : {static_cast<Protocol_GRBL*>(&lpc), static_cast<Protocol_GRBL*>(&gerbil)}) {
        ASSERT_TRUE(grbl->JogX(10.0f, 100.0f, 0.0f, true));
        EXPECT_TRUE(grbl->SupportsJogCommand()) << grbl->GetName().toStdString();
    }
    EXPECT_EQ(lpc.sent.value(0), "job:$J=G21 G90 X10 Y0 F6000");
}

// A continuous jog is one absolute $J move to the edge of the work area, ended by a cancel byte.
// The protocol remembers that a jog runs, so a stop without one succeeds and sends nothing.
TEST(MachineCommands, ContinuousJogStartsOnceAndStopsOnce)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    Recording<Protocol_GRBL> grbl(&profile);
    // Z is refused before anything reaches the controller.
    EXPECT_FALSE(grbl.StartContinuousJog('Z', 1, 100.0f));
    EXPECT_TRUE(grbl.sent.isEmpty());
    EXPECT_TRUE(grbl.StopContinuousJog('X', 1)) << "nothing runs, nothing is sent";
    EXPECT_TRUE(grbl.sent.isEmpty());

    // Direction 1 aims at the far edge, X400; direction -1 further down aims at X0.
    EXPECT_TRUE(grbl.StartContinuousJog('X', 1, 100.0f));
    EXPECT_TRUE(grbl.StopContinuousJog('X', 1));
    EXPECT_TRUE(grbl.StopContinuousJog('X', 1));
    // Two stops but a single cancel: the first one clears the running state. 0x85 is GRBL's
    // real-time jog cancel, and it is read as Latin-1 here because the log converts its bytes in
    // the same way.
    EXPECT_EQ(grbl.sent, QStringList({"cmd:$J=G21 G90 X400 F6000\n", QString::fromLatin1("cmd:\x85\n")}));

    grbl.sent.clear();
    grbl.commandAnswer = false;
    EXPECT_TRUE(grbl.StartContinuousJog('X', -1, 100.0f)) << "true whatever the controller answered";
    // The failed start still counts as running, so the cancel goes out. The stop names direction 1
    // although the jog ran in direction -1.
    EXPECT_TRUE(grbl.StopContinuousJog('X', 1));
    grbl.SetOutputAxes(true, false);
    // With the axes swapped the letter becomes X, but the limit remains that of the Y axis, 300.
    EXPECT_TRUE(grbl.StartContinuousJog('Y', 1, 25.0f));
    EXPECT_EQ(grbl.sent, QStringList({"cmd:$J=G21 G90 X0 F6000\n", QString::fromLatin1("cmd:\x85\n"),
                                     "cmd:$J=G21 G90 X300 F1500\n"}));

    WriterApp inches(2);
    grbl.sent.clear();
    grbl.SetOutputAxes(false, false);
    // 300 mm / 25.4 = 11.811 in, and 25.4 mm/s is one inch per second, hence F60.
    EXPECT_TRUE(grbl.StartContinuousJog('Y', 1, 25.4f));
    EXPECT_EQ(grbl.sent.value(0), "cmd:$J=G20 G90 Y11.811 F60\n");
}

// Home reports success as soon as its request is placed. The "command:" prefix shows that the
// bytes are to be sent as a command rather than streamed as a job.
TEST(MachineCommands, HomeHandsTheFlavoursCommandOver)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    struct Case
    {
        std::unique_ptr<Protocol_GCode> protocol;
        const char* handed;
    };
    // Does the work of TakeHandedOver again because the cases hold base class pointers, through
    // which the members of Recording cannot be reached.
    const auto take = [](Protocol_GCode& p) {
        QByteArray bytes;
        bool stream = true;
        bool synchronous = false;
        if (!p.TakeRequest(bytes, stream, synchronous))
            return QString("<none>");
        p.MarkDone();
        return QString(stream ? "stream:" : "command:") + QString::fromLatin1(bytes);
    };
    Case cases[] = {
        {std::make_unique<Recording<Protocol_GRBL>>(&profile), "command:$H\n"},
        {std::make_unique<Recording<Protocol_Marlin>>(&profile), "command:G28\n"},
        {std::make_unique<Recording<Protocol_Smoothie>>(&profile), "command:$X\nG28.2 XY\n"},
        // CanCam has no homing command: an empty one is handed over.
        {std::make_unique<Recording<Protocol_CanCam>>(&profile), "command:"},
    };
    for (Case& c : cases) {
        // True for the empty CanCam command as well: the result tells that the request was
        // accepted, not that the machine has homed.
        EXPECT_TRUE(c.protocol->Home()) << c.handed;
        EXPECT_EQ(take(*c.protocol), c.handed);
    }
}

// Three stored positions with different homes: the work zero lives in the controller, while the
// user origin and the finish position are kept in the protocol and written to the profile.
TEST(MachineCommands, OriginsAndFinishPosition)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    Recording<Protocol_GRBL> grbl(&profile);

    // Work zero: swap XY exchanges X and Y; Z stays; above 2 refused.
    grbl.SetOutputAxes(true, false);
    EXPECT_TRUE(grbl.SetOriginHere(0));
    // Axis 2 is Z, which the swap leaves alone. G10 L20 P1 makes the current position the given
    // coordinate in G54, so no position query comes first.
    EXPECT_TRUE(grbl.SetOriginHere(2));
    EXPECT_FALSE(grbl.SetOriginHere(3));
    EXPECT_EQ(grbl.sent, QStringList({"job:G10 L20 P1 Y0", "job:G10 L20 P1 Z0"}));
    Recording<Protocol_Marlin> marlin(&profile);
    EXPECT_FALSE(marlin.SetOriginHere(0));

    // User origin from the head, into the device; cleared to 0, 0.
    grbl.sent.clear();
    grbl.head = Point2(12.5f, 7.0f);
    ASSERT_TRUE(grbl.SetUserOriginHere());
    // The real-time query, answered by the report: no line after it.
    EXPECT_EQ(grbl.sent, QStringList({"cmd:?"}));
    float x = 0, y = 0;
    ASSERT_TRUE(grbl.GetUserOrigin(x, y));
    EXPECT_FLOAT_EQ(x, 12.5f);
    EXPECT_FLOAT_EQ(y, 7.0f);
    ASSERT_TRUE(profile.GetFloat(QStringLiteral("UserOriginX"), x));
    EXPECT_FLOAT_EQ(x, 12.5f);
    // Clearing also writes the zeros into the profile, so a stored origin does not come back from
    // there.
    ASSERT_TRUE(grbl.ClearUserOrigin());
    ASSERT_TRUE(profile.GetFloat(QStringLiteral("UserOriginY"), y));
    EXPECT_FLOAT_EQ(y, 0.0f);
    // No answer: the stored origin stays.
    grbl.commandAnswer = false;
    EXPECT_FALSE(grbl.SetUserOriginHere());
    EXPECT_FLOAT_EQ(grbl.UserOriginX, 0.0f);

    // Finish position outside the work area: asked first; No keeps it.
    grbl.commandAnswer = true;
    // X = -1 lies left of the work area while Y = 20 is inside it; one coordinate outside is
    // enough for the question.
    grbl.head = Point2(-1.0f, 20.0f);
    MessageBoxCall seen;
    bool yes = false;
    // The responder answers in place of a user and returns the index of the chosen button. It
    // refers to the locals seen and yes, so it has to be replaced before they go out of scope.
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
        seen = call;
        return int(call.buttons.indexOf(yes ? "&Yes" : "&No"));
    });
    EXPECT_FALSE(grbl.SetFinishPositionHere());
    EXPECT_EQ(seen.title, "Coordinate out of bounds");
    EXPECT_EQ(seen.text, "The current position (-1 x, 20 y) is outside the workspace.  Are you sure?");
    // No is preselected, so confirming without reading does not store a position outside the work
    // area.
    EXPECT_EQ(seen.buttons.value(seen.defaultButton), "&No");
    // After No the profile has no entry at all, not even a zero.
    EXPECT_FALSE(profile.GetFloat(QStringLiteral("UserFinishX"), x));
    yes = true;
    EXPECT_TRUE(grbl.SetFinishPositionHere());
    SetMessageBoxResponder(previous);
    EXPECT_FLOAT_EQ(grbl.UserFinishX, -1.0f);
    bool enabled = false;
    // Storing the position also switches its use on.
    EXPECT_TRUE(profile.GetBool(QStringLiteral("EnableUserFinish"), enabled) && enabled);
    ASSERT_TRUE(profile.GetFloat(QStringLiteral("UserFinishY"), y));
    EXPECT_FLOAT_EQ(y, 20.0f);
}

// One row for each flavour with its laser and query texts. The power argument is a percentage that
// each class scales itself.
TEST(MachineCommands, CommandTextsByClass)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    Recording<Protocol_GRBL> grbl(&profile);
    Recording<Protocol_GRBL_M3> m3(&profile);
    Recording<Protocol_Marlin> marlin(&profile);
    Recording<Protocol_SnapMaker> snap(&profile);
    Recording<Protocol_LinuxCNC> cnc(&profile);
    Recording<Protocol_Smoothie> smoothie(&profile);
    Recording<Protocol_CanCam> cancam(&profile);

    struct Row
    {
        Protocol_GCode* p;
        const char* fireOn;   // at 2 %
        const char* fireOff;
        const char* query;
    };
    // At 2 % a scale of 1000 gives S20 and a scale of 255 gives S5.1, while Smoothie's fire
    // command takes the percentage as it is. CanCam has no test fire, so its texts are empty.
    const Row rows[] = {
        {&grbl, "M3\nG1 F100 S20\n", "S0\nG0\nM5\n", "?"},
        {&m3, "M3\nG1 F100 S5.1\n", "S0\nG0\nM5\n", "?"},
        {&marlin, "M106 S5.1\n", "M106 S0\n", "M114\n"},
        {&snap, "M03 P2 S5.1\n", "M05\n", "M114\n"},
        {&cnc, "M67 E0 Q0\n", "M67 E0 Q0\n", "M114\n"},
        {&smoothie, "fire 2\n", "fire 0\n", "G21\n?\n"},
        {&cancam, "", "", "?\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.p->GetName().toStdString());
        EXPECT_EQ(r.p->TestFireOn(2.0f), QByteArray(r.fireOn));
        EXPECT_EQ(r.p->TestFireOff(), QByteArray(r.fireOff));
        EXPECT_EQ(r.p->GetPositionQueryCommand(), QByteArray(r.query));
    }
    EXPECT_EQ(smoothie.TestFireOn(12.5f), QByteArray("fire 12.5\n"));

    // Marlin's tool index and options.
    marlin.MarlinToolIndex = 2;
    // The tool number follows S in this text but precedes it in the test fire below. Both orders
    // are compared exactly.
    EXPECT_EQ(marlin.GetLaserCommand(false, true), QByteArray("M106 S0 P2\n"));
    EXPECT_EQ(marlin.TestFireOn(100.0f), QByteArray("M106 P2 S255\n"));
    marlin.MarlinUseM3 = true;
    EXPECT_EQ(marlin.TestFireOn(100.0f), QByteArray("M03 P2 S255\n"));
    // A tool index set on SnapMaker does not show up in its laser-off text.
    snap.MarlinToolIndex = 3;
    EXPECT_EQ(snap.GetLaserCommand(false, true), QByteArray("M05\n"));

    // Rotary axes: A in degrees in general, B on SnapMaker.
    EXPECT_TRUE(grbl.SupportsRotaryAxis(3) && grbl.IsRotaryAxisInDegrees(3));
    EXPECT_FALSE(grbl.SupportsRotaryAxis(4));
    EXPECT_TRUE(snap.SupportsRotaryAxis(1) && snap.SupportsRotaryAxis(4) && !snap.SupportsRotaryAxis(3));
    EXPECT_TRUE(snap.IsRotaryAxisInDegrees(4) && !snap.IsRotaryAxisInDegrees(3));

    // The queries the window asks of every G-code class.
    EXPECT_TRUE(grbl.SupportsGrblJogCommand() && marlin.SupportsGrblJogCommand());
    EXPECT_FALSE(grbl.IsZJogInverted());
    EXPECT_FALSE(grbl.SupportsQPulseWidth());
    EXPECT_TRUE(marlin.SupportsStartEndPause());
    // No focus probe on these classes: auto-focus answers false, sends nothing.
    EXPECT_FALSE(grbl.AutoFocus(10.0f));
}

// A frame traces the rectangle's border. Rect2 takes a corner and a size, so 20, 30, 40, 10 has
// its far corner at 60, 40.
TEST(MachineCommands, FramesDarkLitAndKeptOn)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    Recording<Protocol_GRBL> grbl(&profile);
    JobOutputOptions absolute;
    absolute.originMode = 2;
    // Well away from the corner at 20, 30, so the first frames have to begin with a rapid.
    grbl.head = Point2(100.0f, 100.0f);

    // Dark: a rapid to the corner, four edges, no laser command, no G0 at the end.
    ASSERT_TRUE(grbl.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), absolute, 50.0f, 0.0f, false, false));
    EXPECT_EQ(grbl.Jobs().value(0), "job:G00 G17 G40 G21 G54\nG90\nG0 X20Y30\nG1 X60S0F3000\nG1 Y40\nG1 X20\nG1 Y30\n"
                                    "G90\n");

    // Lit: M3 before the edges, M5 and G0 after.
    ASSERT_TRUE(grbl.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), absolute, 50.0f, 2.0f, false, false));
    EXPECT_EQ(grbl.Jobs().value(1), "job:G00 G17 G40 G21 G54\nG90\nG0 X20Y30\nM3\nG1 X60S20F3000\nG1 Y40\nG1 X20\n"
                                    "G1 Y30\nM5\nG0\nG90\n");

    // Kept on: the laser-on but no laser-off and no G0.
    ASSERT_TRUE(grbl.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), absolute, 50.0f, 2.0f, true, false));
    const QString kept = grbl.Jobs().value(2);
    // The search for "G0\n" finds only a bare G0; the opening rapid has coordinates after its G0
    // and does not match.
    EXPECT_TRUE(kept.contains("M3\n") && !kept.contains("M5") && !kept.contains("G0\n")) << kept.toStdString();

    // Head already at the corner: no rapid, the first edge written whole.
    grbl.head = Point2(20.05f, 29.95f);
    ASSERT_TRUE(grbl.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), absolute, 50.0f, 0.0f, false, false));
    EXPECT_EQ(grbl.Jobs().value(3), "job:G00 G17 G40 G21 G54\nG90\nG1 X60Y30S0F3000\nG1 Y40\nG1 X20\nG1 Y30\nG90\n");
}

// Relative frames add up to zero, so the head ends where it began and the frame can be repeated
// without drifting.
TEST(MachineCommands, FramesInRelativeModesReturnToTheStart)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    Recording<Protocol_GRBL> grbl(&profile);
    JobOutputOptions current;
    // In this mode the head counts as being at originX, originY. The rapid to the corner is
    // therefore 20 - 10 = 10 in X and 30 - 10 = 20 in Y, and the last move takes it back.
    current.originMode = 0;
    current.originX = 10.0f;
    current.originY = 10.0f;
    ASSERT_TRUE(grbl.ShowFrame(Rect2(20.0f, 30.0f, 40.0f, 10.0f), current, 50.0f, 0.0f, false, false));
    EXPECT_EQ(grbl.sent.value(0), "job:G00 G17 G40 G21 G54\nG91\nG0 X10Y20\nG1 X40S0F3000\nG1 Y10\nG1 X-40\n"
                                  "G1 Y-10\nG0 X-10Y-20\nG90\n")
        << "no position query: the head is where the relative path begins";

    // User origin: the head's position and the stored origin place the frame.
    grbl.sent.clear();
    grbl.UserOriginX = 5.0f;
    grbl.UserOriginY = 5.0f;
    // The corner at 110 is shifted by the user origin of 5 and taken relative to the head at 105:
    // 110 + 5 - 105 = 10 on both axes. This needs the real head position, so the query comes
    // first.
    grbl.head = Point2(105.0f, 105.0f);
    JobOutputOptions user;
    user.originMode = 1;
    user.originX = 0.0f;
    user.originY = 0.0f;
    ASSERT_TRUE(grbl.ShowFrame(Rect2(110.0f, 110.0f, 10.0f, 10.0f), user, 10.0f, 0.0f, false, false));
    EXPECT_EQ(grbl.sent.value(0), "cmd:?");
    EXPECT_EQ(grbl.sent.value(1), "job:G00 G17 G40 G21 G54\nG91\nG0 X10Y10\nG1 X10S0F600\nG1 Y10\nG1 X-10\n"
                                  "G1 Y-10\nG0 X-10Y-10\nG90\n");
}

// Follows a list of points instead of a rectangle and closes the path itself, so callers do not
// repeat the first point.
TEST(MachineCommands, TightFrames)
{
    WriterApp app;
    DeviceProfile profile = WorkArea400x300();
    Recording<Protocol_GRBL> grbl(&profile);
    JobOutputOptions absolute;
    // One point makes no edge; it is refused before any position query.
    EXPECT_FALSE(grbl.ShowTightFrame({Point2(1, 1)}, absolute, 10.0f, 0.0f, false, false));
    EXPECT_TRUE(grbl.sent.isEmpty());

    // Three points: two edges and the closing edge.
    ASSERT_TRUE(grbl.ShowTightFrame({Point2(10, 10), Point2(50, 10), Point2(30, 40)}, absolute, 10.0f, 0.0f, false,
                                    false));
    EXPECT_EQ(grbl.Jobs().value(0), "job:G00 G17 G40 G21 G54\nG90\nG0 X10Y10\nG1 X50S0F600\nG1 X30Y40\nG1 X10Y10\n"
                                    "G90\n");

    // Marlin frames with its own moves and laser texts; a lit one ends dark.
    Recording<Protocol_Marlin> marlin(&profile);
    // Two points are the fewest accepted. Only the start and end of the text are checked, the end
    // because the laser must be turned off before the closing G0.
    ASSERT_TRUE(marlin.ShowTightFrame({Point2(10, 10), Point2(50, 10)}, absolute, 10.0f, 5.0f, false, false));
    const QString text = marlin.Jobs().value(0);
    EXPECT_TRUE(text.startsWith("job:G00 G17 G40 G21 G54\nG90\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("M106 S0\nG0\nG90\n")) << text.toStdString();
}

// German writes a decimal comma, which would break the coordinates if numbers were formatted with
// the default locale.
TEST(MachineCommands, NumbersIgnoreTheDesktopLocale)
{
    WriterApp app;
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    DeviceProfile profile = WorkArea400x300();
    Recording<Protocol_Smoothie> smoothie(&profile);
    // 50 % is S0.5 on Smoothie's scale of 0 to 1, while the test fire after the program end takes
    // the percentage itself, so both number forms are covered.
    ASSERT_TRUE(smoothie.MoveTo(1.5f, 2.25f, 10.0f, 50.0f, true));
    // The default locale belongs to the whole process, so it is put back before the text is
    // compared.
    QLocale::setDefault(previous);
    EXPECT_EQ(smoothie.sent.value(0), "job:G21 G54\nG90\nG1  X1.5 Y2.25 F600 S0.5\nG90\nM2\nfire 50\n");
}
