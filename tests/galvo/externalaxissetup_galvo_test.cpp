/*
 * Drives the external axis dialog through its widgets against a fake protocol that keeps settings
 * per motor and logs its calls as text. Setup hands the dialog its protocol, profile and starting
 * motor; accept writes the settings back, and the test button starts a timed run that watches
 * whether the axis moves. That run depends on two clocks: the fake Clock decides when a wait is
 * over, while real Qt timers must still tick for the dialog to notice. Repeat marking opens the
 * same dialog and takes over its motor choice, which is static.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "foundation/clock.h"
#include "galvo/externalaxissetup_galvo.h"
#include "galvo/repeatmarking_galvo.h"
#include "galvotestsupport.h"
#include "support/fakegalvoprotocol.h"
#include "ui_externalaxissetup_galvo.h"
#include "ui_repeatmarking_galvo.h"

namespace {

// Members are destroyed in reverse order, so the dialog goes before the protocol and the profile
// whose addresses it was given. Keep that order when adding members.
struct AxisRig {
    DeviceProfile profile = GalvoDevice({});
    FakeGalvoProtocol protocol;
    ExternalAxisSetup_Galvo dialog;
    AxisRig() { protocol.SetDeviceProfile(&profile); }
    Ui::ExternalAxisSetup_Galvo* ui() { return dialog.Form(); }
};

} // namespace

TEST(ExternalAxisSetup, EachMotorKeepsItsOwnValuesAndOkStoresBoth)
{
    AxisRig rig;
    GalvoExternalAxisSettings second = ExternalAxisSetup_Galvo::Defaults();
    second.isRotary = false;
    second.steps = 6400;
    second.axis = 1;
    rig.protocol.SetExternalAxisSettings(second, 1);
    rig.dialog.Setup(&rig.protocol, &rig.profile, 0);
    rig.dialog.show();
    EXPECT_TRUE(rig.ui()->rbRotating->isChecked());
    EXPECT_EQ(rig.ui()->lblStepsPerUnit->text(), "Steps per rotation");
    EXPECT_DOUBLE_EQ(rig.ui()->sbStepsPerUnit->value(), 5000);
    // Nothing is stored yet at this point. The dialog has to remember the edit while motor 2 is on
    // show, bring it back with motor 1 and write it on accept.
    rig.ui()->sbMaxSpeed->setValue(4000);
    rig.ui()->rbMotor2->click();
    EXPECT_EQ(rig.dialog.Motor(), 1);
    EXPECT_EQ(rig.ui()->lblStepsPerUnit->text(), "Steps per mm");
    EXPECT_DOUBLE_EQ(rig.ui()->sbStepsPerUnit->value(), 6400);
    rig.ui()->rbMotor1->click();
    EXPECT_EQ(rig.ui()->sbMaxSpeed->value(), 4000);
    // The return speed follows its switch.
    rig.ui()->cbReturnToStart->setChecked(false);
    EXPECT_FALSE(rig.ui()->sbReturnSpeed->isEnabled());
    rig.dialog.accept();
    GalvoExternalAxisSettings stored = ExternalAxisSetup_Galvo::Defaults();
    rig.protocol.GetExternalAxisSettings(stored, 0);
    EXPECT_EQ(stored.maxSpeed, 4000);
    EXPECT_FALSE(stored.returnToStart);
    stored = ExternalAxisSetup_Galvo::Defaults();
    rig.protocol.GetExternalAxisSettings(stored, 1);
    EXPECT_EQ(stored.axis, 1);   // carried through untouched
    EXPECT_FLOAT_EQ(stored.steps, 6400);
}

TEST(ExternalAxisSetup, TestMovesOutAndBackWithoutFreezingTheWindow)
{
    struct Case { bool reverse; bool stuck; QStringList moves; };
    // At 6400 steps per mm the expected 320000 steps are a pass of 50 mm. The reverse flag flips
    // the sign of the first pass, and the second pass takes the opposite sign, so the axis ends
    // where it began.
    const Case cases[] = {
        {false, false, {"MoveAxis 1 100 3000 100 320000 rel", "MoveAxis 1 100 3000 100 -320000 rel"}},
        {true, false, {"MoveAxis 1 100 3000 100 -320000 rel", "MoveAxis 1 100 3000 100 320000 rel"}},
        // An axis that never reports standing still is waited for no longer
        // than its move can take.
        {false, true, {"MoveAxis 1 100 3000 100 320000 rel", "MoveAxis 1 100 3000 100 -320000 rel"}},
    };
    for (const Case& c : cases) {
        AxisRig rig;
        GalvoExternalAxisSettings linear = ExternalAxisSetup_Galvo::Defaults();
        linear.isRotary = false;
        linear.steps = 6400;
        linear.minSpeed = 100;
        linear.reverse = c.reverse;
        linear.axis = 1;
        rig.protocol.SetExternalAxisSettings(linear, 0);
        rig.dialog.Setup(&rig.protocol, &rig.profile, 0);
        rig.dialog.show();
        // Set before the button is pressed, so that the axis already reports moving when the run
        // first asks.
        rig.protocol.movingScript = {true};
        rig.dialog.on_pbTest_clicked();
        EXPECT_TRUE(rig.dialog.TestRunning());
        EXPECT_FALSE(rig.dialog.isEnabled());
        EXPECT_EQ(rig.protocol.calls.filter("MoveAxis").size(), 1);
        QTest::qWait(30);
        EXPECT_TRUE(rig.dialog.TestRunning());
        // The stuck axis goes on reporting motion, so time alone must end the wait. 320000 / 3000
        // is an integer division giving 106, and the clock jumps by 106000 + 200 + 250 + 10 =
        // 106460.
        if (c.stuck)
            Clock::Advance(320000 / 3000 * 1000 + 2 * 100 + 250 + 10);
        else
            rig.protocol.movingScript = {false};
        QTest::qWait(30);
        EXPECT_EQ(rig.protocol.calls.filter("MoveAxis").size(), 1) << "waits a second first";
        // The fake clock moves on while the window's timer is waited for, so
        // a busy machine that ticks late still sees the second pass.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                Clock::Advance(100);
                return !rig.dialog.TestRunning();
            },
            20000));
        EXPECT_TRUE(rig.dialog.isEnabled());
        EXPECT_EQ(rig.protocol.calls.filter("MoveAxis"), c.moves);
    }
}

TEST(ExternalAxisSetup, RepeatMarkingTakesTheMotorChosenThere)
{
    DeviceProfile profile = GalvoDevice({});
    FakeGalvoProtocol protocol;
    protocol.SetDeviceProfile(&profile);
    GalvoExternalAxisSettings second = ExternalAxisSetup_Galvo::Defaults();
    second.isRotary = false;
    second.axis = 1;
    protocol.SetExternalAxisSettings(second, 1);
    RepeatMarking_Galvo repeat(nullptr, &protocol, &profile);
    RepeatMarking_Galvo::Hooks hooks;
    // Takes the place of the modal loop, which would block the test: it picks motor 2, accepts and
    // hands back the result at once.
    hooks.runModal = [](QDialog* dialog) {
        dialog->show();
        auto* setup = qobject_cast<ExternalAxisSetup_Galvo*>(dialog);
        setup->Form()->rbMotor2->click();
        dialog->accept();
        return int(QDialog::Accepted);
    };
    repeat.SetHooks(hooks);
    repeat.show();
    EXPECT_EQ(repeat.Form()->sbIncrement->suffix(), "deg");
    // Motor 2 was stored as linear, so accepting the setup changes the increment from degrees to
    // mm and makes the dialog read that axis's position.
    repeat.on_pbSetup_clicked();
    EXPECT_EQ(RepeatMarking_Galvo::SelectedMotor(), 1);
    EXPECT_EQ(repeat.Form()->sbIncrement->suffix(), "mm");
    EXPECT_TRUE(protocol.calls.contains("ReadAxisPosition 1"));
    // The choice is static and outlives this dialog; without the reset, later tests in the process
    // would start on motor 2.
    RepeatMarking_Galvo::SetSelectedMotor(0);
}
