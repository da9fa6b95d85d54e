/*
 * Checks what a protocol does by default and what it answers when it lacks a profile, a connection
 * or a streaming thread. PlainProtocol stands for a class that adds little of its own and logs the
 * jogs it is asked for, while Protocol_Dummy and Protocol_GRBL show the same rules in real
 * classes. Settings pass through the DeviceProfile given to the protocol, messages through a
 * callback, and questions through a replaceable message box responder. Each test builds its own
 * objects, so their order does not matter.
 */
#include "connections/connection_none.h"
#include "devicecore/deviceprofile.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol_dummy.h"
#include "gcode/protocol_grbl.h"
#include "testprotocols.h"

#include <gtest/gtest.h>

#include <QJsonObject>

// All four calls fail without a profile. With one, missing entries yield defaults and written
// values can be read back.
TEST(ProtocolBase, CylinderCorrectionNeedsAProfileAndTakesTypedSettings)
{
    PlainProtocol p;
    // The starting values differ from the defaults expected further down, so outputs left
    // untouched cannot be mistaken for defaults.
    bool on = true;
    int axis = 7;
    float diameter = -1, focus = -1;
    bool convex = false;
    EXPECT_FALSE(p.GetCylinderCorrection(on, axis, diameter, focus, convex));
    EXPECT_FALSE(p.SetCylinderCorrection(true, 1, 2, 3, false));
    EXPECT_FALSE(p.IsCylinderCorrectionOn(on));
    EXPECT_FALSE(p.SetCylinderCorrectionOn(true));
    EXPECT_TRUE(on && axis == 7 && diameter == -1 && focus == -1 && !convex) << "outputs untouched";

    DeviceProfile profile;
    p.SetDeviceProfile(&profile);
    ASSERT_TRUE(p.GetCylinderCorrection(on, axis, diameter, focus, convex));
    EXPECT_FALSE(on);
    EXPECT_EQ(axis, 0);
    EXPECT_EQ(diameter, 50);
    EXPECT_EQ(focus, 100);
    EXPECT_TRUE(convex);

    // A value of another JSON type keeps the default.
    profile.Settings.insert("ccDiameter", "80");
    // A real JSON number is taken, unlike the string "80" before it. 42.5 and 60.5 are exact in
    // float, which allows plain equality.
    profile.Settings.insert("ccFocus", 42.5);
    ASSERT_TRUE(p.GetCylinderCorrection(on, axis, diameter, focus, convex));
    EXPECT_EQ(diameter, 50);
    EXPECT_EQ(focus, 42.5f);

    ASSERT_TRUE(p.SetCylinderCorrection(true, 2, 60.5f, 90, false));
    EXPECT_EQ(profile.Settings.value("ccAxis").toInt(), 2);
    EXPECT_EQ(profile.Settings.value("ccDiameter").toDouble(), 60.5);
    EXPECT_EQ(profile.Settings.value("ccFocus").toDouble(), 90);
    EXPECT_EQ(profile.Settings.value("ccConvex"), QJsonValue(false));
    ASSERT_TRUE(p.GetCylinderCorrection(on, axis, diameter, focus, convex));
    EXPECT_TRUE(on);
    EXPECT_EQ(axis, 2);
    EXPECT_EQ(diameter, 60.5f);
    EXPECT_EQ(focus, 90);
    EXPECT_FALSE(convex);
}

// The switch is state of the running protocol and not a setting: turning it on must not change the
// profile.
TEST(ProtocolBase, CylinderCorrectionSwitchStaysInTheProtocol)
{
    DeviceProfile profile;
    profile.Settings.insert("ccAxis", 1);
    // A copy of the whole object, so that an added key would be noticed as well as a changed one.
    const QJsonObject before = profile.Settings;
    PlainProtocol p;
    p.SetDeviceProfile(&profile);
    bool on = true;
    ASSERT_TRUE(p.IsCylinderCorrectionOn(on));
    EXPECT_FALSE(on) << "a new protocol starts with it off";
    ASSERT_TRUE(p.SetCylinderCorrectionOn(true));
    ASSERT_TRUE(p.IsCylinderCorrectionOn(on));
    EXPECT_TRUE(on);
    EXPECT_EQ(profile.Settings, before);
}

// The base builds its moves from single-axis jogs. An entry of the log reads axis and target,
// speed, power, then a for absolute or r for relative.
TEST(ProtocolBase, MovesAreJogsInOrderAndStopAtTheFirstRefusal)
{
    struct Case
    {
        // The refused jog is itself in the log, because it was attempted; what must be missing is
        // everything after it.
        const char* failing;
        bool xyzResult;
        const char* xyzJogs;
    } cases[] = {
        {"", true, "X1,10,5,a;Y2,10,5,a;Z3,4,5,a;"},
        {"X", false, "X1,10,5,a;"},
        {"Y", false, "X1,10,5,a;Y2,10,5,a;"},
        {"Z", false, "X1,10,5,a;Y2,10,5,a;Z3,4,5,a;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        PlainProtocol p;
        p.failingAxes = QString::fromLatin1(c.failing);
        // X and Y use the speed 10 and Z its own speed 4; the power 5 goes to all three.
        EXPECT_EQ(p.MoveToXYZ(1, 2, 3, 10, 4, 5, true), c.xyzResult);
        EXPECT_EQ(p.jogs, QString::fromLatin1(c.xyzJogs));

        p.jogs.clear();
        // MoveTo never touches Z, so a failing Z leaves it successful.
        const bool xyOk = !p.failingAxes.contains('X') && !p.failingAxes.contains('Y');
        EXPECT_EQ(p.MoveTo(7, 8, 20, 0, false), xyOk);
        EXPECT_EQ(p.jogs, p.failingAxes == "X" ? QString("X7,20,0,r;") : QString("X7,20,0,r;Y8,20,0,r;"));
    }
}

// The two coordinates are the first two of the full position answer, and a failed full query fails
// this one too.
TEST(ProtocolBase, PositionXYComesFromTheFullQuery)
{
    PlainProtocol p;
    float x = 0, y = 0;
    EXPECT_TRUE(p.QueryPositionXY(x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    p.positionAnswer = false;
    EXPECT_FALSE(p.QueryPositionXY(x, y));
}

TEST(ProtocolBase, TextProtocolFollowsTheConsole)
{
    // Overrides the console answer alone; the text protocol answer has to change with it.
    struct ConsoleProtocol : PlainProtocol
    {
        bool SupportsConsole() override { return true; }
    } console;
    PlainProtocol plain;
    EXPECT_TRUE(console.IsTextProtocol());
    EXPECT_FALSE(plain.IsTextProtocol());
    // The base's connected, ready and can-send follow one another.
    EXPECT_TRUE(plain.IsConnected());
    EXPECT_TRUE(plain.IsReady());
    EXPECT_TRUE(plain.CanSend());
}

// Callers take anything but 0 (done) and 1 (cancelled) as a failure; a
// machine that cannot take the job must say 2, the plain failure.
TEST(ProtocolBase, RefusedTransfersAnswerFailed)
{
    PlainProtocol plain;
    EXPECT_EQ(plain.UploadFile("G0 X1\n", false, true), Protocol::TransferFailed);
    Protocol_Dummy dummy;
    EXPECT_EQ(dummy.StartJob("G0 X1\n", false, false), Protocol::TransferFailed);
    EXPECT_EQ(dummy.UploadFile("G0 X1\n", false, false), Protocol::TransferFailed);
    Protocol_GRBL grbl;
    EXPECT_EQ(grbl.StartJob("G0 X1\n", false, false), Protocol::TransferFailed) << "no streaming thread";
    // Pins the number itself, since callers compare against it.
    EXPECT_EQ(Protocol::TransferFailed, 2);
}

// This protocol starts without a connection, yet each query, jog, move and homing request is
// refused.
TEST(ProtocolBase, DesignOnlyProtocolStartsAloneAndRefusesMachineWork)
{
    Protocol_Dummy dummy;
    EXPECT_TRUE(dummy.Start()) << "needs no connection";
    float x = 0, y = 0, z = 0, a = 0;
    EXPECT_FALSE(dummy.QueryPosition(x, y, z, a));
    EXPECT_FALSE(dummy.JogX(1, 1, 0, false));
    EXPECT_FALSE(dummy.JogY(1, 1, 0, false));
    EXPECT_FALSE(dummy.JogZ(1, 1, 0, false));
    EXPECT_FALSE(dummy.JogA(1, 1, 0, false));
    EXPECT_FALSE(dummy.MoveTo(1, 1, 1, 0, true));
    EXPECT_FALSE(dummy.Home());
    Connection_None none;
    dummy.ConfigureConnection(&none);
    EXPECT_EQ(dummy.GetConnection(), nullptr) << "it keeps no connection";
}

// Without a connection no device is present; with one, the answer is whatever that connection
// says, also after it is exchanged.
TEST(ProtocolBase, DevicePresenceIsTheConnections)
{
    struct AbsentDevice : Connection_None
    {
        bool IsDevicePresent() override { return false; }
    } absent;
    Connection_None present;
    Protocol_GRBL grbl;
    EXPECT_FALSE(grbl.IsDevicePresent());
    grbl.ConfigureConnection(&present);
    EXPECT_TRUE(grbl.IsDevicePresent());
    grbl.ConfigureConnection(&absent);
    EXPECT_FALSE(grbl.IsDevicePresent());
}

TEST(ProtocolBase, MessagesReachTheCallbackOrAreDropped)
{
    PlainProtocol p;
    p.Report("dropped", 0); // no callback: nothing happens
    RecordingCallback callback;
    p.SetMsgCallback(&callback);
    p.Report("Homing", -1);
    p.Report("error:2", 2);
    // Exactly two: the message reported before the callback was set is lost and not delivered
    // later.
    ASSERT_EQ(callback.messages.size(), 2);
    EXPECT_EQ(callback.messages[0], qMakePair(QString("Homing"), -1));
    EXPECT_EQ(callback.messages[1], qMakePair(QString("error:2"), 2));
}

// The result is true for Yes and also for a plain notice, which has a single button and nothing to
// refuse.
TEST(ProtocolBase, MessageBoxAsksYesOrNo)
{
    struct Case
    {
        bool question;
        bool yesDefault;
        const char* pressed;
        bool expected;
    } cases[] = {
        {true, false, "&Yes", true},
        {true, true, "&No", false},
        {true, false, nullptr, false}, // Escape
        {false, false, nullptr, true},
    };
    PlainProtocol p;
    for (const Case& c : cases) {
        MessageBoxCall seen;
        MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
            seen = call;
            // A null entry plays the Escape key by returning the button that the box itself names
            // for it.
            return c.pressed ? int(call.buttons.indexOf(QString::fromLatin1(c.pressed))) : call.escapeButton;
        });
        const bool answer = p.ShowMessageBox("Title", "Text", c.question, c.yesDefault);
        // Put back before the checks, because the responder refers to locals of this pass of the
        // loop.
        SetMessageBoxResponder(previous);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seen.title, "Title");
        EXPECT_EQ(seen.text, "Text");
        if (c.question) {
            ASSERT_TRUE(seen.buttons.contains("&Yes") && seen.buttons.contains("&No"));
            EXPECT_EQ(seen.buttons.value(seen.defaultButton), c.yesDefault ? "&Yes" : "&No");
            // Escape means No even where Yes is the default button.
            EXPECT_EQ(seen.buttons.value(seen.escapeButton), "&No");
        } else {
            EXPECT_EQ(seen.buttons.size(), 1);
        }
    }
}
