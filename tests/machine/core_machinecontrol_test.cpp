// The machine-control object behind the move panel, driven through the
// panel's own buttons against a recording machine.
#include "machine/core_machinecontrol.h"

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/messagebox.h"
#include "machine/movelaserwidget.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "support/jogrecordingprotocol.h"

namespace {

// Puts the control between a real panel and a recording machine. Clicks and direct calls go in;
// moves, box titles and marker positions come out as strings to compare.
class MachineControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.preferences = MakeOwned<Preferences>();
        // The bed that targets are clamped to: X from 0 to 400, Y from 0 to 300.
        state.workArea.width = 400;
        state.workArea.height = 300;
        state.protocol = Owned<Protocol>(machine = new JogRecordingProtocol, [](Protocol* p) { delete p; });
        // Far enough from the edges that steps of up to 50 either way are not clamped. Expected
        // read-outs and targets are counted from here.
        machine->position[0] = 100;
        machine->position[1] = 100;
        MakePanel();
        control.SetMarkerSink([this](float x, float y) { marker << QStringLiteral("%1 %2").arg(x).arg(y); });
        // Message boxes are answered at once and only their titles kept, so none can stop a test
        // waiting for a user.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            return 0;
        });
        InputModifiers::Record(Qt::NoModifier);
    }
    // The responder captures this fixture and the recorded modifiers outlive it, so both are put
    // back before the next test.
    void TearDown() override
    {
        SetMessageBoxResponder(previous);
        InputModifiers::Record(Qt::NoModifier);
    }

    // A new panel starts with an empty "X: " read-out, which is how a test can tell that nothing
    // was shown.
    void MakePanel()
    {
        panel = std::make_unique<MoveLaserWidget>();
        panel->ConnectTo(&control);
        panel->show();
    }
    template <class T>
    T* Child(const char* name) const
    {
        // Controls are found by type and object name, so renaming one in the form makes the test
        // fail here with that name.
        T* w = panel->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    void SetDistance(double mm) { Child<QDoubleSpinBox>("sbJogDistance")->setValue(mm); }
    // Empties the records only. The machine's answers, its position and its calls list stay as
    // they are.
    void Clear()
    {
        machine->moves.clear();
        boxes.clear();
        marker.clear();
    }

    AppState state;
    JogRecordingProtocol* machine = nullptr;
    Core_MachineControl control;
    // Declared after the control and so destroyed before it; the panel is connected to the control
    // for its whole life.
    std::unique_ptr<MoveLaserWidget> panel;
    QStringList boxes;
    QStringList marker;
    MessageBoxResponder previous;
};

TEST_F(MachineControlTest, StepJogsFollowModifiersMirrorAndMachineZero)
{
    struct Case {
        const char* name;
        const char* button;
        Qt::KeyboardModifiers mods;
        bool mirrorX;
        bool fromZero;
        // As typed into the panel, before a modifier scales it. With fromZero it is the coordinate
        // to go to and not a step.
        double distance;
        const char* wantMove;   // "" nothing sent
        const char* wantBox;    // "" no box
        const char* wantLabel;  // the X read-out afterwards
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // A recorded jog reads axis, distance, speed, power, then "rel" or "abs". With X at 100, Shift
    // turns 10 into 50 and the read-out into 150.00; Alt makes it 0.2 and 100.20. Moves from
    // machine zero and steps in Z or A leave the X read-out empty.
    const Case cases[] = {
        {"X+ steps the distance", "pbJogXPos", none, false, false, 10, "JogX 10 100 0 rel", "", "X: 110.00"},
        {"Shift makes it five times", "pbJogXPos", Qt::ShiftModifier, false, false, 10, "JogX 50 100 0 rel", "",
         "X: 150.00"},
        {"Ctrl+Shift a tenth", "pbJogXPos", Qt::ControlModifier | Qt::ShiftModifier, false, false, 10,
         "JogX 1 100 0 rel", "", "X: 101.00"},
        {"Ctrl a fifth", "pbJogXPos", Qt::ControlModifier, false, false, 10, "JogX 2 100 0 rel", "", "X: 102.00"},
        {"Alt a fiftieth", "pbJogXPos", Qt::AltModifier, false, false, 10, "JogX 0.2 100 0 rel", "", "X: 100.20"},
        {"X- steps back", "pbJogXNeg", none, false, false, 10, "JogX -10 100 0 rel", "", "X: 90.00"},
        {"mirrored X+ goes back", "pbJogXPos", none, true, false, 10, "JogX -10 100 0 rel", "", "X: 90.00"},
        {"mirrored X- goes forward", "pbJogXNeg", none, true, false, 10, "JogX 10 100 0 rel", "", "X: 110.00"},
        {"the X mirror leaves Y alone", "pbJogYPos", none, true, false, 10, "JogY 10 100 0 rel", "", "X: 100.00"},
        {"from machine zero goes to the coordinate", "pbJogXPos", none, false, true, 25, "JogX 25 100 0 abs", "",
         "X: "},
        {"from machine zero nothing goes below it", "pbJogXNeg", none, false, true, 25, "", "", "X: "},
        {"a zero distance is refused with a box", "pbJogXPos", none, false, false, 0, "", "Move distance is zero",
         "X: "},
        {"a zero distance from machine zero is a move to zero", "pbJogXPos", none, false, true, 0,
         "JogX 0 100 0 abs", "", "X: "},
        {"Z+ steps at the Z speed", "pbJogZPos", none, true, false, 10, "JogZ 10 10 0 rel", "", "X: "},
        {"A- steps at the XY speed", "pbJogANeg", none, false, false, 10, "JogA -10 100 0 rel", "", "X: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The read-out of the case before would otherwise still stand where an empty one is
        // expected.
        MakePanel();
        state.preferences->MirrorX = c.mirrorX;
        SetDistance(c.distance);
        Child<QCheckBox>("cbJogFromAbsoluteZero")->setChecked(c.fromZero);
        // Comes after the controls are set, so that only what the click causes is compared.
        Clear();
        QTest::mouseClick(Child<QPushButton>(c.button), Qt::LeftButton, c.mods);
        // Joining lets "" stand for no move at all, and a second, unwanted move would show up too.
        EXPECT_EQ(machine->moves.join(';'), QString::fromLatin1(c.wantMove));
        EXPECT_EQ(boxes.join(';'), QString::fromLatin1(c.wantBox));
        EXPECT_EQ(Child<QLabel>("lblXPos")->text(), QString::fromLatin1(c.wantLabel));
    }
}

TEST_F(MachineControlTest, ARefusedMoveLeavesTheReadOutAndMarkerAlone)
{
    // The recorder lists a refused move as well, so the moves below prove that the commands were
    // tried while the panel stayed as it was.
    machine->answers["JogX"] = false;
    machine->answers["MoveTo"] = false;
    QTest::mouseClick(Child<QPushButton>("pbJogXPos"), Qt::LeftButton);
    // Unlike the panel's buttons, this step goes out as an absolute move: 100 + 10 gives X 110,
    // with Y still 100.
    control.JogStep(1, 0, false);
    // Only X is entered, so the target is 50 0.
    Child<QDoubleSpinBox>("sbXCoord")->setValue(50);
    QTest::mouseClick(Child<QPushButton>("pbGoToPos"), Qt::LeftButton);
    EXPECT_EQ(machine->moves, QStringList({"JogX 10 100 0 rel", "MoveTo 110 100 100 0 abs", "MoveTo 50 0 100 0 abs"}));
    EXPECT_EQ(Child<QLabel>("lblXPos")->text(), "X: ");
    EXPECT_TRUE(marker.isEmpty());

    // Taken, they show the target.
    machine->answers["MoveTo"] = true;
    QTest::mouseClick(Child<QPushButton>("pbGoToPos"), Qt::LeftButton);
    EXPECT_EQ(Child<QLabel>("lblXPos")->text(), "X: 50.00");
    EXPECT_EQ(marker, QStringList{"50 0"});
}

TEST_F(MachineControlTest, KeypadStepsClampToTheBedAndMenuStepsIgnoreModifiers)
{
    machine->position[0] = 5;
    machine->position[1] = 5;
    // 5 - 10 would be -5 on both axes; the clamp makes it 0 0.
    control.JogStep(-1, -1, true);
    // The menu's steps take no modifier; the keypad's do.
    InputModifiers::Record(Qt::ShiftModifier);
    machine->position[0] = 100;
    machine->position[1] = 100;
    control.JogStep(1, 0, false);
    control.JogStep(0, 1, true);
    EXPECT_EQ(machine->moves,
              QStringList({"MoveTo 0 0 100 0 abs", "MoveTo 110 100 100 0 abs", "MoveTo 100 150 100 0 abs"}));
    EXPECT_EQ(marker.last(), "100 150");
    EXPECT_EQ(Child<QLabel>("lblYPos")->text(), "Y: 150.00");

    // Without a machine that can take a command nothing happens.
    machine->answers["CanSend"] = false;
    Clear();
    control.JogStep(1, 0, true);
    QTest::mouseClick(Child<QPushButton>("pbJogXPos"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>("pbHomeXY"), Qt::LeftButton);
    EXPECT_TRUE(machine->moves.isEmpty());
}

TEST_F(MachineControlTest, FiringMovesCarryThePowerAndHomeSwitchesItOffFirst)
{
    state.deviceProfile = nullptr;
    // Shows the fire button and sets a power of 2, which then stands as the fourth value in each
    // jog and move.
    panel->LoadFireSettings(true, 2);
    auto* fire = Child<QPushButton>("pbFire");
    QTest::mouseClick(fire, Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>("pbJogYPos"), Qt::LeftButton);
    // MoveTo writes the clamped target back to its argument: 500 becomes 400, the bed's width, and
    // -3 becomes 0.
    QPointF target(500, -3);
    EXPECT_TRUE(control.MoveTo(target));
    EXPECT_EQ(target, QPointF(400, 0));
    // The power must be off before the head travels home, so OFF is sent with waiting, unlike
    // FIRE, and the button comes up with it.
    QTest::mouseClick(Child<QPushButton>("pbHomeXY"), Qt::LeftButton);
    EXPECT_EQ(machine->moves, QStringList({"Raw FIRE 2 nowait", "JogY 10 100 2 rel", "MoveTo 400 0 100 2 abs",
                                           "Raw OFF wait", "Home"}));
    EXPECT_FALSE(fire->isChecked());

    // With the fire box hidden the moves carry no power; a stop with the
    // button up sends nothing.
    panel->LoadFireSettings(false, 2);
    // Ticked by code while hidden: the jog must still carry power 0, so the button's state alone
    // does not decide.
    fire->setChecked(true);
    Clear();
    QTest::mouseClick(Child<QPushButton>("pbJogYPos"), Qt::LeftButton);
    fire->setChecked(false);
    control.StopTestFire();
    EXPECT_EQ(machine->moves, QStringList{"JogY 10 100 0 rel"});
}

TEST_F(MachineControlTest, PositionQueriesShowAndOnRightClickCopy)
{
    // One inch in millimetres, so that the check in inches below reads 1.000.
    machine->position[0] = 25.4f;
    machine->position[1] = 12;
    machine->position[2] = 3;
    machine->position[3] = 90;
    QTest::mouseClick(Child<QPushButton>("pbQueryPos"), Qt::LeftButton);
    EXPECT_EQ(Child<QLabel>("lblXPos")->text(), "X: 25.40");
    EXPECT_EQ(Child<QLabel>("lblUPos")->text(), "U: 90.00");
    EXPECT_FLOAT_EQ(control.lastX, 25.4f);
    // The left click fills the read-outs but leaves the coordinates to go to untouched.
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("sbXCoord")->value(), 0.0);
    // Inches: three decimals, and the right click copies the position.
    SetDisplayUnits(2);
    panel->UpdateUnits();
    // Called by name, which runs the slot without a real right click on the button.
    QMetaObject::invokeMethod(panel.get(), "on_pbQueryPos_customContextMenuRequested", Q_ARG(QPoint, QPoint()));
    EXPECT_EQ(Child<QLabel>("lblXPos")->text(), "X: 1.000");
    EXPECT_NEAR(Child<QDoubleSpinBox>("sbXCoord")->value(), 1.0, 1e-3);
    float x = 0, y = 0;
    // The boxes hold inches now, yet the position comes back in millimetres: 1.000 gives 25.4
    // again.
    panel->GetGoToPosition(x, y);
    EXPECT_NEAR(x, 25.4f, 1e-3);
    // The unit is shared beyond this fixture, so it goes back to the 0 that other tests' read-outs
    // rely on.
    SetDisplayUnits(0);
}

TEST_F(MachineControlTest, OriginFinishAndFocusNeedTheirAbilitiesAndNoJob)
{
    for (const char* b : {"pbSetOrigin", "pbClearOrigin", "pbSetFinishPos", "pbFocusZ"})
        QTest::mouseClick(Child<QPushButton>(b), Qt::LeftButton);
    EXPECT_EQ(machine->moves, QStringList({"SetOrigin", "ClearOrigin", "SetFinish", "Focus 100"}));
    // The same four clicks must now record nothing. Both answers change together, so this does not
    // show which of them holds back the focus.
    machine->answers["IsJobRunning"] = true;
    machine->answers["SupportsFocusZ"] = false;
    Clear();
    for (const char* b : {"pbSetOrigin", "pbClearOrigin", "pbSetFinishPos", "pbFocusZ"})
        QTest::mouseClick(Child<QPushButton>(b), Qt::LeftButton);
    EXPECT_TRUE(machine->moves.isEmpty());
}

// The same set-up with jogging while held: a press starts the motion and the release stops it, in
// place of one step for each click.
class ContinuousJog : public MachineControlTest
{
protected:
    void SetUp() override
    {
        // Has to run first, since it creates the panel whose box is ticked below.
        MachineControlTest::SetUp();
        panel->SetContinuousJogAvailable(true);
        Child<QCheckBox>("cbJogContinuous")->setChecked(true);
    }
    QPushButton* XPos() const { return Child<QPushButton>("pbJogXPos"); }
    QPushButton* YNeg() const { return Child<QPushButton>("pbJogYNeg"); }
};

TEST_F(ContinuousJog, OneStartOneStopPerHold)
{
    // A held button starts once and stops once on release, then asks where
    // the head went; its click makes no step.
    QTest::mousePress(XPos(), Qt::LeftButton);
    control.JogXPos_pressed(); // a repeated press while held
    QTest::mouseRelease(XPos(), Qt::LeftButton);
    EXPECT_EQ(machine->moves, QStringList({"Start X +1 100", "Stop"}));
    // The position is asked for once per hold, not on the press and again on the release.
    EXPECT_EQ(machine->calls.filter("QueryPosition").size(), 1);

    // A lost release: the application is switched away from, a box opens,
    // the canvas loses the keyboard. Each stops the jog once; the late
    // release sends nothing more.
    struct Lost {
        const char* name;
        std::function<void()> happen;
    };
    // The events are delivered directly and the dialog is shown without being run, so the stop
    // must be complete when happen() returns.
    const Lost losses[] = {
        {"deactivation",
         [] {
             QEvent e(QEvent::ApplicationDeactivate);
             QCoreApplication::sendEvent(qApp, &e);
         }},
        {"a dialog opens",
         [] {
             QDialog box;
             box.show();
             box.hide();
         }},
        {"explicit stop", [this] { control.StopHeldJogs(); }},
    };
    for (const Lost& l : losses) {
        SCOPED_TRACE(l.name);
        Clear();
        QTest::mousePress(YNeg(), Qt::LeftButton);
        l.happen();
        // The hold has to end with the loss itself. The release that follows finds nothing held,
        // which keeps the list at one start and one stop.
        EXPECT_FALSE(control.JogHeld());
        QTest::mouseRelease(YNeg(), Qt::LeftButton);
        EXPECT_EQ(machine->moves, QStringList({"Start Y -1 100", "Stop"}));
    }

    // Nothing held: those moments send nothing.
    Clear();
    QEvent e(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &e);
    EXPECT_TRUE(machine->moves.isEmpty());
}

TEST_F(ContinuousJog, MirrorReversesTheStartAndTheModeFollowsTheMachine)
{
    state.preferences->MirrorX = true;
    // A click is a press and a release, so it gives a start and a stop; the mirror turns the
    // direction from +1 to -1.
    QTest::mouseClick(XPos(), Qt::LeftButton);
    EXPECT_EQ(machine->moves, QStringList({"Start X -1 100", "Stop"}));

    // Z on a machine that jogs only X/Y continuously: a step; a machine that
    // claims Z but refuses the start makes one step instead.
    Clear();
    QTest::mouseClick(Child<QPushButton>("pbJogZPos"), Qt::LeftButton);
    machine->answers["SupportsContinuousJogZ"] = true;
    // The refused start is still recorded, followed by the step that replaces it. No stop follows,
    // as no motion began.
    machine->answers["StartContinuousJog"] = false;
    QTest::mouseClick(Child<QPushButton>("pbJogZPos"), Qt::LeftButton);
    EXPECT_EQ(machine->moves, QStringList({"JogZ 10 10 0 rel", "Start Z +1 10", "JogZ 10 10 0 rel"}));

    // The buttons: continuous on Z only leaves X/Y and the distance off.
    machine->answers["SupportsContinuousJogXY"] = false;
    panel->UpdateJogButtons(true);
    EXPECT_FALSE(XPos()->isEnabled());
    EXPECT_FALSE(Child<QDoubleSpinBox>("sbJogDistance")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("pbJogZPos")->isEnabled());
    // False although the box is still ticked and the Z button stays usable.
    EXPECT_FALSE(control.UseContinuousJog());
    // Unticking the box brings the step buttons and the distance back and
    // stores the choice.
    QTest::mouseClick(Child<QCheckBox>("cbJogContinuous"), Qt::LeftButton);
    EXPECT_FALSE(state.preferences->JogContinuous);
    // Steps do not need the machine's continuous X/Y jog, which is still switched off here.
    EXPECT_TRUE(XPos()->isEnabled());
    EXPECT_TRUE(Child<QDoubleSpinBox>("sbJogDistance")->isEnabled());
}

} // namespace
