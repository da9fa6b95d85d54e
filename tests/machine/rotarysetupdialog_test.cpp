/*
 * Checks the rotary setup form against two kinds of machine: a fake controller that stores rotary
 * settings itself, and a GRBL protocol whose settings live in the device profile. Showing the
 * dialog reads the settings, OK writes them back, and the test button frames one turn with the
 * form's values and then restores the stored ones. The fake logs its calls and can refuse a read
 * or a write, which shows what the dialog leaves alone after a failure. Protocol, device and the
 * mirror callback have to be set before the dialog is shown.
 */
#include "machine/rotarysetupdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_grbl.h"
#include "gcode/streamrig.h"
#include "support/grblpeer.h"
#include "support/recordingprotocol.h"
#include "ui_rotarysetupdialog.h"

namespace {

// A controller that keeps its rotary settings itself: the read and the write
// answer as told; axis Z is missing, A turns in degrees, the others in steps.
class ControllerRotary : public RecordingProtocol
{
public:
    // With either flag off the call is still logged, but it returns false and changes neither the
    // caller's variables nor the stored values.
    bool readOk = true;
    bool writeOk = true;
    bool on = true;
    // Axis 1 is Y, 3 is A and 4 is B, as the form's radio buttons map them.
    int axis = 3;
    float steps = 360;
    float diameter = 40;
    QList<Rect2> frames;
    QList<JobOutputOptions> frameOptions;

    bool HasControllerRotarySettings() override { return true; }
    bool SupportsRotaryAxis(int a) override { return a == 1 || a == 3 || a == 4; }
    // 1 means degrees, which fixes a turn at 360; 2 means steps, where the user types the number.
    int GetRotaryAxisUnits(int a) override { return a == 3 ? 1 : 2; }
    bool GetRotarySettings(bool& e, int& a, float& s, float& d) override
    {
        calls << QStringLiteral("GetRotarySettings");
        if (!readOk)
            return false;
        e = on;
        a = axis;
        s = steps;
        d = diameter;
        return true;
    }
    bool SetRotarySettings(bool e, int a, float s, float d) override
    {
        // Logged before the refusal, so refused writes show up too. Booleans print as 1 or 0:
        // switching on axis 4 with 1200 steps and diameter 20 reads "SetRotarySettings 1 4 1200
        // 20".
        calls << QStringLiteral("SetRotarySettings %1 %2 %3 %4").arg(e).arg(a).arg(double(s)).arg(double(d));
        if (!writeOk)
            return false;
        on = e;
        axis = a;
        steps = s;
        diameter = d;
        return true;
    }
    bool ShowFrame(const Rect2& r, const JobOutputOptions& o, float, float, bool, bool) override
    {
        calls << QStringLiteral("ShowFrame");
        frames << r;
        frameOptions << o;
        return true;
    }
};

// The display units live in the application record, so it comes first.
struct Units {
    AppState state;
    explicit Units(int mode) { SetDisplayUnits(mode); }
    ~Units() { SetDisplayUnits(0); }
};

struct Rig {
    // Stands first so that the units are set before the dialog is constructed, and reset after it
    // is destroyed.
    Units units;
    DeviceProfile device;
    ControllerRotary machine;
    RotarySetupDialog dialog;
    QList<bool> mirrors;
    explicit Rig(bool withProtocol = true, int unitMode = 0) : units(unitMode)
    {
        machine.SetDeviceProfile(&device);
        dialog.protocol = withProtocol ? &machine : nullptr;
        dialog.device = &device;
        // Collects what the dialog passes to the window; an empty list means the mirrored output
        // was never touched.
        dialog.setMirrorOutput = [this](bool on) { mirrors << on; };
    }
    void Show()
    {
        dialog.show();
        QCoreApplication::processEvents();
    }
    Ui::RotarySetupDialog* ui() { return dialog.Form(); }
};

} // namespace

TEST(RotarySetup, ControllerReadShowsItsValuesAndDegreesForce360)
{
    Rig rig;
    // The dialog already exists but reads the device when shown, so this has to come before Show.
    rig.device.SetBool("mirrorRotaryOutput", true);
    rig.Show();
    EXPECT_TRUE(rig.dialog.SettingsRead());
    EXPECT_TRUE(rig.ui()->lblStatus->isVisible());
    EXPECT_EQ(rig.ui()->lblStatus->text(), "Settings read from controller successfully");
    EXPECT_TRUE(rig.ui()->cbEnableRotary->isChecked());
    EXPECT_TRUE(rig.ui()->cbMirrorOutput->isChecked());
    EXPECT_TRUE(rig.ui()->rb_AxisAU->isChecked());
    EXPECT_FALSE(rig.ui()->rb_AxisZ->isEnabled());
    EXPECT_TRUE(rig.ui()->rb_AxisBV->isVisible());
    // A turns in degrees.
    EXPECT_EQ(rig.ui()->lblStepsPerRot->text(), "degrees per rotation");
    // The box is locked because an axis in degrees leaves nothing to choose: one turn is 360.
    EXPECT_FALSE(rig.ui()->sbStepsPerRotation->isEnabled());
    EXPECT_DOUBLE_EQ(rig.ui()->sbStepsPerRotation->value(), 360);
    // Y in steps: the box is free again.
    rig.ui()->rb_AxisY->click();
    EXPECT_EQ(rig.ui()->lblStepsPerRot->text(), "steps per rotation");
    EXPECT_TRUE(rig.ui()->sbStepsPerRotation->isEnabled());
    rig.ui()->sbStepsPerRotation->setValue(800);
    EXPECT_FLOAT_EQ(rig.dialog.StepsPerRotation(), 800);

    // OK writes the form to the controller and the device, and sets the
    // window's mirrored output.
    rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(rig.dialog.result(), int(QDialog::Accepted));
    // OK wrote the form to the controller: axis Y and the typed 800 steps, with the diameter of 40
    // as it was read.
    EXPECT_EQ(rig.machine.axis, 1);
    EXPECT_FLOAT_EQ(rig.machine.steps, 800);
    EXPECT_FLOAT_EQ(rig.machine.diameter, 40);
    EXPECT_EQ(rig.mirrors, QList<bool>{true});
    // Starts false, so the test passes just when the device really holds the key with the value
    // true.
    bool chuck = false;
    EXPECT_TRUE(rig.device.GetBool("rotaryIsChuck", chuck));
    EXPECT_TRUE(chuck);
}

TEST(RotarySetup, ChuckAndRollerDiametersFollowTheFieldEditedLast)
{
    struct Case {
        int units;           // 0 mm, 2 inches
        bool chuck;
        bool circumferenceLast;
        double typed;        // display units
        double diameter;     // mm expected
        double objectDiameter;
    };
    // On a chuck the circumference belongs to the object that is turned: 157.0796 / pi = 50. On
    // rollers it gives the object's own diameter, 100 / pi = 31.831, while the roller keeps the 40
    // read from the controller. A typed diameter is the chuck's object or the roller, and the
    // stored object diameter of 30 stays.
    const Case cases[] = {
        {0, true, true, 157.0796, 50, 30},
        {0, true, false, 20, 20, 30},
        {0, false, true, 100, 40, 31.831},
        {0, false, false, 25, 25, 30},
        {2, true, true, 157.0796 / 25.4, 50, 30},
        {2, false, true, 100 / 25.4, 40, 31.831},
    };
    for (const Case& c : cases) {
        Rig rig(true, c.units);
        // Stored before Show, because the dialog takes the chuck choice and the object diameter
        // from the device, not from the controller.
        rig.device.SetBool("rotaryIsChuck", c.chuck);
        rig.device.SetFloat("rotaryObjDiameter", 30);
        rig.Show();
        const double f = c.units == 2 ? 1 / 25.4 : 1;
        if (c.circumferenceLast)
            rig.ui()->sbCircumference->setValue(c.typed);
        else
            rig.ui()->sbDiameter->setValue(c.typed);
        // Diameter() answers in millimetres in both unit modes, whereas the boxes hold display
        // units, hence the factor on the next check.
        EXPECT_NEAR(rig.dialog.Diameter(), c.diameter, 2e-3) << c.units << c.chuck << c.circumferenceLast;
        EXPECT_NEAR(rig.ui()->sbDiameter->value(), c.diameter * f, 2e-3);
        if (!c.chuck) {
            EXPECT_NEAR(rig.dialog.ObjectDiameter(), c.objectDiameter, 2e-3);
            EXPECT_NEAR(rig.ui()->sbDiameter_2->value(), c.objectDiameter * f, 2e-3);
            EXPECT_FALSE(rig.ui()->sbDiameter_2->isHidden());
            EXPECT_EQ(rig.ui()->lblDiameter->text(), "Roller Diameter");
        } else {
            EXPECT_TRUE(rig.ui()->sbDiameter_2->isHidden());
            EXPECT_EQ(rig.ui()->lblDiameter->text(), "Object Diameter");
        }
        // A null pixmap would mean that the picture for this kind of rotary was not loaded.
        EXPECT_FALSE(rig.ui()->lblRotaryImage->pixmap(Qt::ReturnByValue).isNull());
    }
}

TEST(RotarySetup, FailedReadOrWriteTouchNothingAndWriteFailureKeepsTheDialogOpen)
{
    {
        Rig rig;
        rig.machine.readOk = false;
        rig.Show();
        EXPECT_FALSE(rig.dialog.SettingsRead());
        EXPECT_EQ(rig.ui()->lblStatus->text(), "Error: Settings could not be read from controller");
        // The form now differs from what it showed, yet OK must not write it: without a successful
        // read the dialog does not know the controller's real settings.
        rig.ui()->cbEnableRotary->setChecked(true);
        rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(rig.dialog.isVisible());
        EXPECT_FALSE(rig.machine.calls.join(",").contains("SetRotarySettings")) << "the controller stays as it was";
    }
    {
        Rig rig;
        // The read still works here, so OK does attempt the write and is refused.
        rig.machine.writeOk = false;
        rig.Show();
        rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(rig.dialog.isVisible());
        EXPECT_EQ(rig.ui()->lblStatus->text(), "Error: Settings could not be written to controller");
        // The mirrored output is set after the controller has accepted the settings, so a refused
        // write must leave the window alone.
        EXPECT_TRUE(rig.mirrors.isEmpty());
        rig.machine.writeOk = true;
        // The same dialog can try again once the controller accepts the write, and then it closes.
        rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(rig.dialog.isVisible());
    }
}

TEST(RotarySetup, TestFramesOneTurnWithTheFormAndPutsTheStoredValuesBack)
{
    Rig rig;
    // The stored values differ from the form's in switch, axis, steps and diameter (off, 1, 500,
    // 40), so the restoring write cannot be mistaken for the test write.
    rig.machine.on = false;
    rig.machine.axis = 1;
    rig.machine.steps = 500;
    rig.Show();
    rig.ui()->rb_AxisBV->click();
    rig.ui()->sbStepsPerRotation->setValue(1200);
    rig.ui()->sbDiameter->setValue(20);
    rig.ui()->pbTest->click();
    ASSERT_EQ(rig.machine.frames.size(), 1);
    EXPECT_FLOAT_EQ(rig.machine.frames[0].w, 20);
    // The frame is as high as one turn of the surface is long: 20 * pi, about 62.83 mm.
    EXPECT_NEAR(rig.machine.frames[0].h, 20 * 3.1415927, 1e-3);
    // The frame's options must carry the form's values too, not those stored in the controller.
    EXPECT_TRUE(rig.machine.frameOptions[0].rotaryEnabled);
    EXPECT_EQ(rig.machine.frameOptions[0].rotaryAxis, 4);
    EXPECT_FLOAT_EQ(rig.machine.frameOptions[0].rotaryUnitsPerRotation, 1200);
    EXPECT_FLOAT_EQ(rig.machine.frameOptions[0].rotaryDiameter, 20);
    // Two writes surround the frame: the form's values first, then the stored ones, which also
    // switch the rotary off again.
    const QStringList calls = rig.machine.calls.filter("SetRotarySettings");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "SetRotarySettings 1 4 1200 20");
    EXPECT_EQ(calls[1], "SetRotarySettings 0 1 500 40");

    rig.machine.writeOk = false;
    rig.ui()->pbTest->click();
    // The count is still the one from the first click, because a refused test write stops the
    // dialog before it frames.
    EXPECT_EQ(rig.machine.frames.size(), 1) << "no frame without the test settings";
    EXPECT_EQ(rig.ui()->lblStatus->text(), "Error: Settings could not be written to controller");
}

// A GRBL machine keeps its rotary in the device settings; the dialog talks to
// it over a pseudo-terminal with a scripted GRBL behind it.
TEST(RotarySetup, GrblDeviceReadsWritesAndFramesOverTheWire)
{
    StreamRig<Protocol_GRBL, GrblPeer> rig;
    DeviceProfile device;
    device.Width = 400;
    device.Height = 300;
    // The stored settings are a switched-off roller rotary with a 60 mm roller and a 25 mm object;
    // the checks below compare against these.
    device.SetBool("rotaryMode", false);
    device.SetInt("rotaryAxis", 1);
    device.SetFloat("rotarySteps", 360);
    device.SetFloat("rotaryDiameter", 60);
    device.SetBool("rotaryIsChuck", false);
    device.SetFloat("rotaryObjDiameter", 25);
    rig.protocol.SetDeviceProfile(&device);
    ASSERT_TRUE(rig.Start());
    // The greeting exchange has to be over before the dialog opens, or its lines would mix with
    // those of the test turn.
    ASSERT_TRUE(rig.peer.WaitForLine("$I", 30000));
    ASSERT_TRUE(rig.Settle());

    RotarySetupDialog dialog;
    dialog.protocol = &rig.protocol;
    dialog.device = &device;
    dialog.show();
    QCoreApplication::processEvents();
    Ui::RotarySetupDialog* ui = dialog.Form();
    // Reading counts as done although nothing was asked over the wire, since the values come from
    // the device profile.
    EXPECT_TRUE(dialog.SettingsRead());
    EXPECT_TRUE(ui->lblStatus->isHidden()) << "GRBL keeps no rotary settings of its own";
    EXPECT_TRUE(ui->pbReadSettings->isHidden());
    EXPECT_TRUE(ui->rbRollerRotary->isChecked());
    EXPECT_DOUBLE_EQ(ui->sbDiameter->value(), 60);
    EXPECT_DOUBLE_EQ(ui->sbDiameter_2->value(), 25);

    // The test turn goes to the controller as moves; the device keeps its
    // stored values.
    ASSERT_TRUE(Eventually([&] { return rig.protocol.CanSend() && !rig.protocol.IsJobRunning(); }));
    ui->pbTest->click();
    // Counts again on each call, as the peer's lines keep arriving while Eventually polls. Four G1
    // moves are the four sides of the frame.
    const auto moves = [&] {
        int count = 0;
        for (const QByteArray& line : rig.peer.Lines())
            count += line.startsWith("G1") ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(Eventually([&] { return moves() >= 4; }))
        << rig.peer.ReceivedText().toStdString();
    // The starting values differ from the stored ones, so each check proves that the read filled
    // its variable.
    bool on = true;
    int axis = 0;
    float steps = 0, diameter = 0;
    ASSERT_TRUE(rig.protocol.GetRotarySettings(on, axis, steps, diameter));
    EXPECT_FALSE(on);
    EXPECT_EQ(axis, 1);
    EXPECT_FLOAT_EQ(steps, 360);
    EXPECT_FLOAT_EQ(diameter, 60);
    // The frame has to finish before OK, so that the last step meets an idle controller.
    ASSERT_TRUE(rig.WaitIdle());

    ui->cbEnableRotary->setChecked(true);
    // On rollers this sets the object's diameter, 100 / pi = 31.831, and leaves the roller at 60.
    ui->sbCircumference->setValue(100);
    ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(rig.protocol.GetRotarySettings(on, axis, steps, diameter));
    EXPECT_TRUE(on);
    EXPECT_FLOAT_EQ(diameter, 60) << "a typed circumference is the object's on rollers";
    float object = 0;
    ASSERT_TRUE(device.GetFloat("rotaryObjDiameter", object));
    EXPECT_NEAR(object, 31.831, 1e-3);
}
