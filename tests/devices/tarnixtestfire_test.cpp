// The Tarnix test-fire dialog: the fire commands over a recording machine
// that takes or refuses them, the lost connection, and the macros kept in
// the device profile.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/testtime.h"

#include "devicecore/deviceprofile.h"
#include "devices/tarnix/tarnix2testfire.h"
#include "foundation/widgets/messagebox.h"
#include "capabilityprotocol.h"

namespace {

// Records the raw commands and jobs; `refusals` refuses that many raw
// commands from now on (-1: all of them).
class TestFireMachine : public CapabilityProtocol
{
public:
    TestFireMachine() { name = QStringLiteral("Tarnix 2 / Core"); }
    QList<QByteArray> raw;
    QList<QByteArray> jobs;
    int refusals = 0;
    bool connected = true;
    bool jobRunning = false;

    // The command is recorded before it is answered, so `raw` shows refused tries too. A positive
    // count falls by one with each refusal and commands pass again at 0; -1 is not counted down
    // and so refuses until the test resets it.
    bool SendRawCommand(const QByteArray& command, bool wait) override
    {
        // The dialog must not ask to wait for the machine's answer.
        EXPECT_FALSE(wait);
        raw << command;
        if (refusals == 0)
            return true;
        if (refusals > 0)
            --refusals;
        return false;
    }
    bool IsConnected() override { return connected; }
    bool IsJobRunning() override { return jobRunning; }
    // Macros arrive here as jobs while fire commands go through SendRawCommand, so the two lists
    // keep them apart.
    int StartJob(const QByteArray& data, bool, bool machineCommand) override
    {
        EXPECT_TRUE(machineCommand);
        jobs << data;
        return TransferDone;
    }
};

struct TestFireBoxes
{
    // Takes over the message boxes for the life of the object and keeps their texts. Objects of
    // this type may be nested if they are destroyed in reverse order, as each puts back the
    // responder it found.
    TestFireBoxes()
    {
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            texts << call.text;
            return 0;
        });
    }
    ~TestFireBoxes() { SetMessageBoxResponder(previous); }
    QStringList texts;
    MessageBoxResponder previous;
};

// Found by object name, and null if the form has no such button. FormAsDrawn checks this; the
// other tests use the pointer straight away.
QPushButton* FireToggle(Tarnix2TestFire& d) { return d.findChild<QPushButton*>("pbFireLaser"); }
QDoubleSpinBox* FirePower(Tarnix2TestFire& d) { return d.findChild<QDoubleSpinBox*>("sbLaserValue"); }

const QString kStillFiring = QStringLiteral("The laser may still be firing. Switch the machine off.");

} // namespace

TEST(TarnixTestFire, FormAsDrawn)
{
    Tarnix2TestFire dialog;
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_EQ(dialog.size(), QSize(324, 295));
    ASSERT_NE(FireToggle(dialog), nullptr);
    EXPECT_TRUE(FireToggle(dialog)->isCheckable());
    EXPECT_FALSE(FireToggle(dialog)->isChecked());
    EXPECT_EQ(FireToggle(dialog)->text(), "Laser off");
    QDoubleSpinBox* power = FirePower(dialog);
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->decimals(), 2);
    EXPECT_EQ(power->minimum(), 0.0);
    EXPECT_EQ(power->maximum(), 100.0);
    EXPECT_EQ(power->singleStep(), 0.01);
    for (QChar l : QStringLiteral("ABCDEFG"))
        ASSERT_NE(dialog.MacroButton(l), nullptr) << l.toLatin1();
}

TEST(TarnixTestFire, FireCommandsUseTheGeneralFormat)
{
    const struct
    {
        // Trailing zeros are dropped, so 100.0 becomes "fire 100". 33.33 has no exact float, and
        // the text must still come out as "33.33" without further digits. A power of 0 is sent as
        // "fire off", not as "fire 0".
        float power;
        const char* text;
    } cases[] = {{12.5f, "fire 12.5\n"}, {100.0f, "fire 100\n"}, {0.01f, "fire 0.01\n"},
                 {0.0f, "fire off\n"},   {33.33f, "fire 33.33\n"}, {99.99f, "fire 99.99\n"}};
    for (const auto& c : cases)
        EXPECT_EQ(Tarnix2TestFire::FireCommand(c.power), QByteArray(c.text)) << c.power;
}

TEST(TarnixTestFire, ToggleSendsPowersAndCloseAlwaysSendsOff)
{
    TestFireBoxes boxes;
    TestFireMachine machine;
    DeviceProfile device;
    {
        // The inner scope destroys the dialog before `raw` is compared, so anything the destructor
        // sends would be counted too.
        Tarnix2TestFire dialog;
        dialog.SetProtocol(&machine);
        dialog.SetDeviceProfile(&device);
        dialog.show();
        FirePower(dialog)->setValue(12.5); // toggle up: nothing is sent
        EXPECT_TRUE(machine.raw.isEmpty());
        FireToggle(dialog)->click();
        EXPECT_EQ(FireToggle(dialog)->text(), "Laser FIRING");
        FirePower(dialog)->setValue(100);
        // Power 0 sends "fire off" but leaves the toggle down, which is why the 0.01 that follows
        // fires again without a click.
        FirePower(dialog)->setValue(0);
        FirePower(dialog)->setValue(0.01);
        FireToggle(dialog)->click();
        EXPECT_EQ(FireToggle(dialog)->text(), "Laser off");
        FirePower(dialog)->setValue(50);
        dialog.reject();
    }
    // The last two entries are the toggle going up and the closing. Closing sends "fire off"
    // although the laser is already off, and the destructor after it adds no third one.
    EXPECT_EQ(machine.raw, (QList<QByteArray>{"fire 12.5\n", "fire 100\n", "fire off\n", "fire 0.01\n", "fire off\n",
                                              "fire off\n"}));
    EXPECT_TRUE(boxes.texts.isEmpty());

    // Never fired, closed by destruction alone: still one "fire off".
    machine.raw.clear();
    {
        Tarnix2TestFire dialog;
        dialog.SetProtocol(&machine);
    }
    EXPECT_EQ(machine.raw, QList<QByteArray>{"fire off\n"});

    // Without a protocol nothing breaks.
    Tarnix2TestFire alone;
    alone.show();
    // Nested inside `boxes`, it catches a box that the click may raise. Being declared last, it
    // goes first and hands the responder back to `boxes`.
    TestFireBoxes quiet;
    FireToggle(alone)->click();
    // With nobody to take the command the toggle must not stay down, or the dialog would claim to
    // be firing.
    EXPECT_FALSE(alone.Firing());
    alone.reject();
}

TEST(TarnixTestFire, RefusedCommandsPutTheToggleUpAndSaySo)
{
    TestFireBoxes boxes;
    TestFireMachine machine;
    // Declared after the boxes and the machine, so it is destroyed before them and can still use
    // both while it closes.
    Tarnix2TestFire dialog;
    dialog.SetProtocol(&machine);
    dialog.show();
    FirePower(dialog)->setValue(40);

    // A refused "fire": the toggle comes up and the user is told.
    machine.refusals = 1;
    FireToggle(dialog)->click();
    EXPECT_FALSE(dialog.Firing());
    EXPECT_EQ(FireToggle(dialog)->text(), "Laser off");
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("did not take the fire command"));

    // A refused "fire off" is tried once more; one retry that gets through
    // is enough.
    machine.raw.clear();
    boxes.texts.clear();
    FireToggle(dialog)->click();
    // Set after the click that starts firing, so that the refusal hits "fire off" and not the
    // "fire 40" before it. The first "fire off" uses it up and the second gets through.
    machine.refusals = 1;
    FireToggle(dialog)->click();
    EXPECT_EQ(machine.raw, (QList<QByteArray>{"fire 40\n", "fire off\n", "fire off\n"}));
    EXPECT_TRUE(boxes.texts.isEmpty());

    // Both refused: the warning.
    FireToggle(dialog)->click();
    // Two refusals cover the first try and its one retry. The toggle still comes up afterwards:
    // the next click below sends "fire 40", not another "fire off".
    machine.refusals = 2;
    FireToggle(dialog)->click();
    EXPECT_EQ(boxes.texts, QStringList{kStillFiring});

    // A refused new power while firing switches the beam off.
    boxes.texts.clear();
    machine.raw.clear();
    FireToggle(dialog)->click();
    machine.refusals = 1;
    // "fire 60" uses up the single refusal, so the "fire off" that follows is taken at once and
    // the box can say that the beam was switched off.
    FirePower(dialog)->setValue(60);
    EXPECT_FALSE(dialog.Firing());
    EXPECT_EQ(machine.raw, (QList<QByteArray>{"fire 40\n", "fire 60\n", "fire off\n"}));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("switched off"));

    // Closing while "fire off" is refused twice after firing warns too.
    boxes.texts.clear();
    FireToggle(dialog)->click();
    // Refuses from here on, so closing fails in both tries. The text is checked as a list of one:
    // the user is warned once, not once per try.
    machine.refusals = -1;
    dialog.reject();
    EXPECT_EQ(boxes.texts, QStringList{kStillFiring});
}

TEST(TarnixTestFire, LostConnectionPutsTheToggleUp)
{
    TestFireBoxes boxes;
    TestFireMachine machine;
    Tarnix2TestFire dialog;
    dialog.SetProtocol(&machine);
    dialog.show();
    FirePower(dialog)->setValue(20);
    FireToggle(dialog)->click();
    ASSERT_TRUE(dialog.Firing());
    machine.connected = false;
    // A lost machine takes no commands either, so a "fire off" sent at this point would fail as
    // well.
    machine.refusals = -1;
    // Nothing is clicked here; the dialog has to notice the lost connection by itself within 5
    // seconds.
    ASSERT_TRUE(WaitUntil([&] { return !dialog.Firing(); }, 5000));
    EXPECT_EQ(FireToggle(dialog)->text(), "Laser off");
    // Exactly one box: the message about the connection must not be joined by the one that the
    // laser may still be firing.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("connection to the machine was lost"));
}

TEST(TarnixTestFire, MacrosRoundTripThroughTheProfile)
{
    TestFireMachine machine;
    DeviceProfile device;
    // The keys are "Macro", the letter, then "_Label" or "_Content". They are set before the
    // dialog gets the profile, so that B shows its stored name while A and G, which have none,
    // show the default caption.
    device.SetString("MacroB_Label", "Home");
    device.SetString("MacroB_Content", "$H\n");
    Tarnix2TestFire dialog;
    dialog.SetProtocol(&machine);
    dialog.SetDeviceProfile(&device);
    dialog.show();
    EXPECT_EQ(dialog.MacroButton('A')->text(), "MacroA");
    EXPECT_EQ(dialog.MacroButton('B')->text(), "Home");
    EXPECT_EQ(dialog.MacroButton('G')->text(), "MacroG");

    // No content: nothing happens.
    dialog.MacroButton('A')->click();
    EXPECT_TRUE(machine.jobs.isEmpty());
    dialog.MacroButton('B')->click();
    EXPECT_EQ(machine.jobs, QList<QByteArray>{"$H\n"});

    // Busy or disconnected: nothing either.
    machine.jobRunning = true;
    dialog.MacroButton('B')->click();
    machine.jobRunning = false;
    machine.connected = false;
    dialog.MacroButton('B')->click();
    machine.connected = true;
    // Still the one job from before, so neither the click during a running job nor the one without
    // a connection started another.
    EXPECT_EQ(machine.jobs.size(), 1);

    // Without an editor the buttons offer no menu; with one, an accepted
    // edit is kept: an emptied text is stored as "\n", an emptied name
    // keeps the caption.
    EXPECT_EQ(dialog.MacroButton('C')->contextMenuPolicy(), Qt::NoContextMenu);
    QStringList shown;
    bool accept = true;
    QString nextName;
    QString nextText;
    // The two strings go both ways: they come in with the current name and text and leave with the
    // edited ones, and the return value says whether to keep them. The variables are captured by
    // reference, so setting them later steers the next call.
    dialog.SetMacroEditor([&](QWidget*, QString& n, QString& t) {
        shown << n + "|" + t;
        n = nextName;
        t = nextText;
        return accept;
    });
    EXPECT_EQ(dialog.MacroButton('C')->contextMenuPolicy(), Qt::CustomContextMenu);
    nextName = "Cross";
    nextText = "G0 X10\nG0 Y10";
    // Emitting the signal stands in for a right click and runs the editor before the line returns.
    emit dialog.MacroButton('C')->customContextMenuRequested(QPoint(1, 1));
    QString s;
    ASSERT_TRUE(device.GetString("MacroC_Content", s));
    // The text was entered without a line end after "Y10"; one is added when it is stored, so that
    // the last command is complete.
    EXPECT_EQ(s, "G0 X10\nG0 Y10\n");
    EXPECT_EQ(dialog.MacroButton('C')->text(), "Cross");

    nextName = "";
    nextText = "";
    emit dialog.MacroButton('C')->customContextMenuRequested(QPoint(1, 1));
    // The editor is handed the stored text, with the added line end, not the text as it was typed.
    EXPECT_EQ(shown.last(), "Cross|G0 X10\nG0 Y10\n");
    ASSERT_TRUE(device.GetString("MacroC_Label", s));
    EXPECT_EQ(s, "Cross");
    ASSERT_TRUE(device.GetString("MacroC_Content", s));
    EXPECT_EQ(s, "\n");
    dialog.MacroButton('C')->click();
    // A stored "\n" counts as content, so the click starts a job, unlike macro A, which has no
    // content at all.
    EXPECT_EQ(machine.jobs.last(), "\n");

    // Cancelled: nothing changes.
    accept = false;
    // The editor still writes these into its strings, so the dialog must drop them when the editor
    // returns false.
    nextName = "Gone";
    nextText = "M5";
    emit dialog.MacroButton('C')->customContextMenuRequested(QPoint(1, 1));
    EXPECT_EQ(dialog.MacroButton('C')->text(), "Cross");
    EXPECT_FALSE(device.GetString("MacroD_Label", s));

    // A new dialog over the same profile shows what was kept.
    Tarnix2TestFire again;
    // No protocol is set here: the captions come from the profile alone.
    again.SetDeviceProfile(&device);
    again.show();
    EXPECT_EQ(again.MacroButton('C')->text(), "Cross");
    EXPECT_EQ(again.MacroButton('B')->text(), "Home");
}
