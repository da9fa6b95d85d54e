/*
 * Checks the rotary setup dialog on a fake marker: linked fields, unit conversion, storing on OK,
 * the pictures and the test turn. Setup reads the profile into the form, and done with Accepted
 * writes the values back, which needs a protocol. The test turn is watched by a timer but judged
 * by the program's clock, so the tests advance that clock and let the event loop run. While a turn
 * is under way the dialog is disabled and refuses to close.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/displayunits.h"
#include "galvo/rotarysetupdialog_galvo.h"
#include "galvotestsupport.h"
#include "support/fakegalvoprotocol.h"
#include "ui_rotarysetupdialog_galvo.h"

namespace {

// Members are destroyed in reverse order, so the dialog goes before the protocol and profile it
// was given. The chuck flag is written before Setup, because Setup is where the dialog reads the
// profile.
struct SetupRig {
    DeviceProfile profile = GalvoDevice({});
    FakeGalvoProtocol protocol;
    RotarySetupDialog_Galvo dialog;
    SetupRig(bool chuck = true)
    {
        protocol.SetDeviceProfile(&profile);
        profile.SetBool("rotaryIsChuck", chuck);
        dialog.Setup(&protocol, &profile);
        dialog.show();
        QCoreApplication::processEvents();
    }
    Ui::RotarySetupDialog_Galvo* ui() { return dialog.Form(); }
};

} // namespace

TEST(RotarySetupGalvo, DiameterAndCircumferenceFollowEachOther)
{
    SetupRig chuck;
    EXPECT_TRUE(chuck.dialog.SettingsRead());
    EXPECT_EQ(chuck.ui()->sbCircumference->text(), "157.080 mm");
    // 100 / π = 31.831, and further down 10 × π = 31.416. The tolerance is half a unit of the
    // third decimal.
    chuck.ui()->sbCircumference->setValue(100);
    EXPECT_NEAR(chuck.ui()->sbDiameter->value(), 31.831, 5e-4);
    EXPECT_NEAR(chuck.dialog.Values().diameter, 31.831, 5e-4);
    chuck.ui()->sbDiameter->setValue(10);
    EXPECT_NEAR(chuck.ui()->sbCircumference->value(), 31.416, 5e-4);
    // No size of zero.
    EXPECT_GT(chuck.ui()->sbDiameter->minimum(), 0);
    EXPECT_GT(chuck.ui()->sbCircumference->minimum(), 0);
    EXPECT_GE(chuck.ui()->sbStepsPerRotation->minimum(), 1);

    // A roller: the circumference is the object's; typing one changes the
    // object diameter, not the roller's.
    SetupRig roller(false);
    EXPECT_FALSE(roller.ui()->sbDiameter_2->isHidden());
    roller.ui()->sbDiameter_2->setValue(20);
    EXPECT_NEAR(roller.ui()->sbCircumference->value(), 62.832, 5e-4);
    roller.ui()->sbCircumference->setValue(100);
    EXPECT_NEAR(roller.ui()->sbDiameter_2->value(), 31.831, 5e-4);
    EXPECT_NEAR(roller.ui()->sbDiameter->value(), 50, 1e-6);
}

TEST(RotarySetupGalvo, InchUnitsShowInchesAndStoreMillimetres)
{
    AppState state;
    SetDisplayUnits(2);
    {
        // The rig has its own block so that the dialog is gone before the units change back.
        SetupRig rig;
        EXPECT_NEAR(rig.ui()->sbDiameter->value(), 50 / 25.4, 1e-3);
        rig.dialog.done(QDialog::Accepted);
        float diameter = 0;
        EXPECT_TRUE(rig.profile.GetFloat("rotaryDiameter", diameter));
        EXPECT_NEAR(diameter, 50, 1e-2);
    }
    // The units are global and would otherwise stay in inches for later tests.
    SetDisplayUnits(0);
}

TEST(RotarySetupGalvo, SpeedsPullEachOtherAlongAndOkStores)
{
    SetupRig rig;
    rig.ui()->sbMinSpeed->setValue(5000);
    // setValue does not emit editingFinished, so the test emits it as leaving the box would. The
    // minimum of 5000 lifts the maximum to 5000, and the maximum of 100 then pulls the minimum
    // down to 100.
    emit rig.ui()->sbMinSpeed->editingFinished();
    EXPECT_EQ(rig.ui()->sbMaxSpeed->value(), 5000);
    rig.ui()->sbMaxSpeed->setValue(100);
    emit rig.ui()->sbMaxSpeed->editingFinished();
    EXPECT_EQ(rig.ui()->sbMinSpeed->value(), 100);
    rig.ui()->cbEnableRotary->setChecked(true);
    rig.ui()->rb_AxisX->setChecked(true);
    // Written after the dialog has read the settings: if OK stored a full set from its older copy,
    // this 12 would be lost.
    rig.profile.SetFloat("rotaryMaxShapeSize", 12);
    rig.dialog.done(QDialog::Accepted);
    EXPECT_EQ(rig.dialog.result(), int(QDialog::Accepted));
    GalvoRotarySettings stored;
    ASSERT_TRUE(rig.protocol.GetGalvoRotarySettings(stored));
    EXPECT_EQ(stored.minSpeed, 100);
    EXPECT_EQ(stored.maxSpeed, 100);
    EXPECT_EQ(stored.axis, 0);
    EXPECT_FLOAT_EQ(stored.maxShapeSize, 12);   // not this dialog's: kept
    bool enabled = false;
    EXPECT_TRUE(rig.protocol.IsRotaryEnabled(enabled));
    EXPECT_TRUE(enabled);

    // Without a protocol OK keeps the dialog open.
    RotarySetupDialog_Galvo lone;
    lone.show();
    lone.done(QDialog::Accepted);
    EXPECT_TRUE(lone.isVisible());
    lone.done(QDialog::Rejected);
    EXPECT_FALSE(lone.isVisible());
}

TEST(RotarySetupGalvo, ChuckAndRollerShowTheirPicturesAndFields)
{
    SetupRig rig;
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.dialog.windowTitle(), "Rotary Setup");
    // Kept as a separate image, so it still holds the chuck picture after the label has changed to
    // the roller.
    const QImage chuck = rig.ui()->lblRotaryImage->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_FALSE(chuck.isNull());
    EXPECT_LE(chuck.height(), 192);
    EXPECT_EQ(rig.ui()->lblDiameter->text(), "Object Diameter");
    EXPECT_TRUE(rig.ui()->sbDiameter_2->isHidden());
    EXPECT_TRUE(rig.ui()->lblRollerDisclaimer->isHidden());

    // click sends clicked as well as toggled, as a user would, whereas setChecked does not send
    // clicked.
    rig.ui()->rbRollerRotary->click();
    EXPECT_EQ(rig.ui()->lblDiameter->text(), "Roller Diameter");
    EXPECT_FALSE(rig.ui()->sbDiameter_2->isHidden());
    EXPECT_FALSE(rig.ui()->lblRollerDisclaimer->isHidden());
    EXPECT_NE(rig.ui()->lblRotaryImage->pixmap(Qt::ReturnByValue).toImage(), chuck);
    rig.ui()->rbChuckRotary->click();
    EXPECT_EQ(rig.ui()->lblRotaryImage->pixmap(Qt::ReturnByValue).toImage(), chuck);
    EXPECT_EQ(rig.ui()->lblDiameter_2->text(), "-- unused --");
}

// One turn on the rotary motor, a wait watched by a timer on the program's
// clock, a pause, and the turn back; the window is never blocked.
TEST(RotarySetupGalvo, TestTurnsTheRotaryMotorAndBack)
{
    struct Case {
        bool reverse;
        int axis;       // the design axis; the motor is the rotary's whatever it is
        bool stuck;     // the machine never reports the end of the turn
        QStringList moves;
    };
    // Reversing swaps the signs of both turns, while the motor stays 0 for either design axis. The
    // moves are relative and cancel out, so the rotary ends where it began.
    const Case cases[] = {
        {false, 1, false, {"MoveAxis 0 200 3000 100 6000 rel", "MoveAxis 0 200 3000 100 -6000 rel"}},
        {true, 0, true, {"MoveAxis 0 200 3000 100 -6000 rel", "MoveAxis 0 200 3000 100 6000 rel"}},
    };
    for (const Case& c : cases) {
        SetupRig rig;
        (c.axis == 0 ? rig.ui()->rb_AxisX : rig.ui()->rb_AxisY)->click();
        rig.ui()->cbReverseDirection->setChecked(c.reverse);
        rig.ui()->sbStepsPerRotation->setValue(6000);
        rig.ui()->sbMinSpeed->setValue(200);
        rig.ui()->sbMaxSpeed->setValue(3000);
        rig.ui()->sbAccelTime->setValue(100);
        rig.protocol.calls.clear();
        rig.protocol.movingScript = {true};
        rig.ui()->pbTest->click();
        EXPECT_TRUE(rig.dialog.IsTesting());
        EXPECT_FALSE(rig.dialog.isEnabled());
        ASSERT_EQ(rig.protocol.calls.filter("MoveAxis").size(), 1);
        // Closing now would leave the rotary turned.
        rig.dialog.done(QDialog::Rejected);
        EXPECT_TRUE(rig.dialog.isVisible());
        QTest::qWait(30);
        EXPECT_TRUE(rig.dialog.IsTesting());
        // For the stuck machine the clock moves 2000 + 200 + 250 + 10 = 2460 ms, where 2000 is
        // 6000 steps at 3000 a second and 200 is twice the acceleration time. By then the dialog
        // must have given up waiting.
        if (c.stuck)
            Clock::Advance(6000 / 3000 * 1000 + 2 * 100 + 250 + 10);
        else
            rig.protocol.movingScript = {false};
        QTest::qWait(30);
        EXPECT_EQ(rig.protocol.calls.filter("MoveAxis").size(), 1) << "pauses before turning back";
        // Each check moves the clock on by 100 ms, so the pause and the turn back pass quickly;
        // the 20 s limit is real time.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                Clock::Advance(100);
                return !rig.dialog.IsTesting();
            },
            20000));
        EXPECT_TRUE(rig.dialog.isEnabled());
        EXPECT_EQ(rig.protocol.calls.filter("MoveAxis"), c.moves);
    }
}

TEST(RotarySetupGalvo, TestRefusesNoMaximumSpeedAndARefusedMove)
{
    SetupRig rig;
    rig.ui()->sbMinSpeed->setValue(0);
    rig.ui()->sbMaxSpeed->setValue(0);
    rig.protocol.calls.clear();
    rig.ui()->pbTest->click();
    EXPECT_FALSE(rig.dialog.IsTesting());
    EXPECT_EQ(rig.protocol.Count("MoveAxis"), 0);
    EXPECT_FALSE(rig.ui()->lblStatus->isHidden());
    EXPECT_EQ(rig.ui()->lblStatus->text(), "Error: The maximum speed must be greater than 0");

    rig.ui()->sbMaxSpeed->setValue(3000);
    rig.protocol.moveAnswer = false;
    rig.ui()->pbTest->click();
    EXPECT_FALSE(rig.dialog.IsTesting());
    // A refused move must enable the dialog again, or the user could not correct the settings.
    EXPECT_TRUE(rig.dialog.isEnabled());
    EXPECT_EQ(rig.ui()->lblStatus->text(), "Error: The rotary did not take the test move");
}
