/*
 * Edits the settings of a rotary attachment: axis, steps and diameter go through the protocol, the
 * mirror flag, rotary kind and object diameter through the device profile. Reading fills fields
 * and boxes and remembers the values read; Test writes the form's values, runs a frame and puts
 * the remembered ones back; done writes the form's values for good. Test and the writing in done
 * both require an earlier successful read. Diameters and circumference follow each other through
 * UpdateDiameters, with `updating` stopping the boxes' own signals from starting another round.
 * Lengths are kept in millimetres and shown in display units.
 */
#include "machine/rotarysetupdialog.h"

#include <QPixmap>
#include <QShowEvent>
#include <QTimer>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/displayunits.h"
#include "foundation/rect2.h"
#include "foundation/resourcebundles.h"
#include "gcode/joboutputoptions.h"
#include "ui_rotarysetupdialog.h"

namespace {
constexpr float kRsdPi = 3.1415927f;
constexpr float kRsdTestWidth = 20.0f;  // mm across the turn
constexpr float kRsdTestSpeed = 30.0f;

// The rotary picture at the label's height, keeping its proportions.
void RsdShowPicture(QLabel* label, const QString& path)
{
    QPixmap picture(path);
    if (picture.isNull()) {
        label->setPixmap(QPixmap());
        return;
    }
    const int height = qMax(label->minimumHeight(), 160);
    label->setPixmap(picture.scaledToHeight(height, Qt::SmoothTransformation));
}
} // namespace

RotarySetupDialog::RotarySetupDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::RotarySetupDialog>())
{
    RegisterResourceBundles();
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QString unit = CurrentDisplayUnits().distanceLabel;
    struct Box {
        QDoubleSpinBox* box;
        float max;
    };
    // 3150 leaves room for the circumference of the largest diameter: 1000 x 3.1416 is about 3142.
    for (const Box& b : {Box{ui->sbDiameter, 1000}, Box{ui->sbDiameter_2, 1000}, Box{ui->sbCircumference, 3150}}) {
        // setupUi has already connected the handlers, and a changed range can alter the value and
        // run them.
        const QSignalBlocker block(b.box);
        SetupDistanceSpinBox(b.box, 0, b.max, 5, 3);
        b.box->setSuffix(QLatin1Char(' ') + unit);
    }
    RsdShowPicture(ui->lblRotaryImage, QStringLiteral(":/res/graphics/ChuckRotary.png"));
}

RotarySetupDialog::~RotarySetupDialog() = default;

float RotarySetupDialog::Factor() const
{
    const float f = CurrentDisplayUnits().distanceFactor;
    return f > 0 ? f : 1.0f;
}

int RotarySetupDialog::AxisFromButtons() const
{
    if (ui->rb_AxisZ->isChecked())
        return 2;
    if (ui->rb_AxisAU->isChecked())
        return 3;
    if (ui->rb_AxisBV->isChecked())
        return 4;
    return 1;
}

void RotarySetupDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again keeps the edits after a successful read; after a failed one it
    // reads again.
    if (settingsRead)
        return;
    if (!protocol || !protocol->HasControllerRotarySettings()) {
        ui->lblStatus->hide();
        ui->pbReadSettings->hide();
    }
    on_pbReadSettings_clicked();
}

void RotarySetupDialog::on_pbReadSettings_clicked()
{
    rotaryOn = false;
    diameterEditedLast = true;
    axis = 1;
    stepsPerRotation = 360;
    diameter = 50;
    objectDiameter = 50;
    bool ok = false;
    if (device && protocol) {
        if (protocol->HasControllerRotarySettings()) {
            ok = protocol->GetRotarySettings(rotaryOn, axis, stepsPerRotation, diameter);
            ui->lblStatus->setText(ok ? tr("Settings read from controller successfully")
                                      : tr("Error: Settings could not be read from controller"));
        } else {
            // This protocol reports no rotary settings in the controller, so the answer is ignored
            // and the values count as read.
            protocol->GetRotarySettings(rotaryOn, axis, stepsPerRotation, diameter);
            ok = true;
        }
        device->GetBool(QStringLiteral("mirrorRotaryOutput"), mirrorOutput);
        device->GetBool(QStringLiteral("rotaryIsChuck"), chuck);
        device->GetFloat(QStringLiteral("rotaryObjDiameter"), objectDiameter);
    }
    // The axis serves as an array index further down, so a number outside 1 to 4 becomes 1 first.
    if (axis < 1 || axis > 4)
        axis = 1;
    // What Test writes back afterwards. Taken after the axis check, so the stored axis is in range
    // too.
    storedOn = rotaryOn;
    storedAxis = axis;
    storedSteps = stepsPerRotation;
    storedDiameter = diameter;

    const float f = Factor();
    updating = true;
    ui->rbChuckRotary->setChecked(chuck);
    ui->rbRollerRotary->setChecked(!chuck);
    ui->cbMirrorOutput->setChecked(mirrorOutput);
    ui->cbEnableRotary->setChecked(rotaryOn);
    QRadioButton* const buttons[] = {ui->rb_AxisY, ui->rb_AxisZ, ui->rb_AxisAU, ui->rb_AxisBV};
    // Checked before the steps are set: the handler of that box ignores `updating` and asks for
    // the checked axis. Axis 3 is buttons[2], the AU button.
    buttons[axis - 1]->setChecked(true);
    if (protocol) {
        for (int a = 1; a <= 4; ++a)
            buttons[a - 1]->setEnabled(protocol->SupportsRotaryAxis(a));
        ui->rb_AxisBV->setVisible(protocol->SupportsRotaryAxis(4));
    }
    ui->sbStepsPerRotation->setValue(double(stepsPerRotation));
    ui->sbDiameter->setValue(double(diameter * f));
    // For a chuck this box is hidden and filled later by on_rbChuckRotary_clicked.
    if (!chuck)
        ui->sbDiameter_2->setValue(double(objectDiameter * f));
    updating = false;

    SetAxisUnits(axis);
    settingsRead = ok;
    // Needs `updating` off to do anything; fills the circumference box from the diameter just set.
    UpdateDiameters();
    // Runs once control is back in the event loop, and not at all if the dialog is gone by then.
    if (chuck)
        QTimer::singleShot(0, this, &RotarySetupDialog::on_rbChuckRotary_clicked);
    else
        QTimer::singleShot(0, this, &RotarySetupDialog::on_rbRollerRotary_clicked);
}

// Brings diameters and circumference into line, starting from the side edited last. With a chuck,
// `diameter` is the object's own, so 50 mm gives a circumference of about 157.08 mm. With a
// roller, `diameter` is the roller's and the circumference belongs to `objectDiameter`. Also takes
// `chuck` and the steps from the form, so Test and done call it before writing.
void RotarySetupDialog::UpdateDiameters()
{
    if (updating)
        return;
    chuck = ui->rbChuckRotary->isChecked();
    // setValue below makes the boxes signal, and their handlers would otherwise change
    // diameterEditedLast and come back in here.
    updating = true;
    const int chosen = AxisFromButtons();
    stepsPerRotation = protocol && protocol->GetRotaryAxisUnits(chosen) == 1 ? 360.0f
                                                                             : float(ui->sbStepsPerRotation->value());
    const float f = Factor();
    if (diameterEditedLast) {
        diameter = float(ui->sbDiameter->value()) / f;
        if (chuck) {
            ui->sbCircumference->setValue(double(diameter * kRsdPi * f));
        } else {
            objectDiameter = float(ui->sbDiameter_2->value()) / f;
            ui->sbCircumference->setValue(double(objectDiameter * kRsdPi * f));
        }
    } else if (chuck) {
        diameter = float(ui->sbCircumference->value()) / f / kRsdPi;
        ui->sbDiameter->setValue(double(diameter * f));
    } else {
        // The object's circumference says nothing about the roller, so the roller's diameter is
        // still read from its own box.
        diameter = float(ui->sbDiameter->value()) / f;
        objectDiameter = float(ui->sbCircumference->value()) / f / kRsdPi;
        ui->sbDiameter_2->setValue(double(objectDiameter * f));
    }
    updating = false;
}

void RotarySetupDialog::SetAxisUnits(int chosen)
{
    if (!protocol)
        return;
    const int units = protocol->GetRotaryAxisUnits(chosen);
    // Degrees fix the value at 360, so the box is locked then.
    ui->sbStepsPerRotation->setEnabled(units != 1);
    switch (units) {
    case 0:
        ui->lblStepsPerRot->setText(tr("mm per rotation"));
        break;
    case 1:
        ui->lblStepsPerRot->setText(tr("degrees per rotation"));
        ui->sbStepsPerRotation->setValue(360);
        break;
    case 2:
        ui->lblStepsPerRot->setText(tr("steps per rotation"));
        break;
    default:
        break;
    }
}

// Changes only what is shown; `chuck` itself is read from the radio button by UpdateDiameters. The
// chuck turns the object directly, so one diameter is enough.
void RotarySetupDialog::on_rbChuckRotary_clicked()
{
    ui->lblDiameter->setText(tr("Object Diameter"));
    ui->lblRollerDisclaimer->hide();
    ui->lblDiameter_2->setText(tr("-- unused --"));
    ui->lblDiameter_2->hide();
    ui->sbDiameter_2->hide();
    {
        // Showing the stored object diameter is no edit of it.
        const QSignalBlocker block(ui->sbDiameter_2);
        ui->sbDiameter_2->setValue(double(objectDiameter * Factor()));
    }
    RsdShowPicture(ui->lblRotaryImage, QStringLiteral(":/res/graphics/ChuckRotary.png"));
    repaint();
}

void RotarySetupDialog::on_rbRollerRotary_clicked()
{
    ui->lblDiameter->setText(tr("Roller Diameter"));
    ui->lblRollerDisclaimer->show();
    ui->lblDiameter_2->setText(tr("Object Diameter"));
    ui->lblDiameter_2->show();
    ui->sbDiameter_2->show();
    RsdShowPicture(ui->lblRotaryImage, QStringLiteral(":/res/graphics/RollerRotary.png"));
    repaint();
}

void RotarySetupDialog::on_pbTest_clicked()
{
    if (!device)
        return;
    // Without the stored values there is nothing to put back after the test.
    if (!settingsRead) {
        ui->lblStatus->setText(tr("Error: Settings could not be read from controller"));
        ui->lblStatus->show();
        return;
    }
    const bool savedChuck = chuck;
    axis = AxisFromButtons();
    UpdateDiameters();
    // Rotary is switched on for the test whatever the check box says; a refused write ends it
    // before any movement.
    if (!protocol || !protocol->SetRotarySettings(true, axis, stepsPerRotation, diameter)) {
        ui->lblStatus->setText(tr("Error: Settings could not be written to controller"));
        ui->lblStatus->show();
        return;
    }
    // The same values go along with the frame. A diameter of 50 mm makes it 20 mm by about 157.1
    // mm.
    JobOutputOptions options;
    options.rotaryEnabled = true;
    options.rotaryAxis = axis;
    options.rotaryUnitsPerRotation = stepsPerRotation;
    options.rotaryDiameter = diameter;
    options.originMode = 2;
    // One turn of the object, traced without firing; the window is not held
    // while the machine runs it.
    protocol->ShowFrame(Rect2(0, 0, kRsdTestWidth, diameter * kRsdPi), options, kRsdTestSpeed, 0.0f, false, false);
    // The test must not change the controller for good, so the values from the last read go back,
    // not those in the form.
    if (!protocol->SetRotarySettings(storedOn, storedAxis, storedSteps, storedDiameter)) {
        ui->lblStatus->setText(tr("Error: Settings could not be restored to controller after test run"));
        ui->lblStatus->show();
    }
    chuck = savedChuck;
}

void RotarySetupDialog::on_buttonBox_accepted() { accept(); }

void RotarySetupDialog::on_rb_AxisY_clicked() { SetAxisUnits(1); }
void RotarySetupDialog::on_rb_AxisZ_clicked() { SetAxisUnits(2); }
void RotarySetupDialog::on_rb_AxisAU_clicked() { SetAxisUnits(3); }
void RotarySetupDialog::on_rb_AxisBV_clicked() { SetAxisUnits(4); }

void RotarySetupDialog::on_sbDiameter_valueChanged(double)
{
    if (updating)
        return;
    diameterEditedLast = true;
    UpdateDiameters();
}

void RotarySetupDialog::on_sbDiameter_2_valueChanged(double)
{
    if (updating)
        return;
    diameterEditedLast = true;
    UpdateDiameters();
}

void RotarySetupDialog::on_sbCircumference_valueChanged(double)
{
    if (updating)
        return;
    diameterEditedLast = false;
    UpdateDiameters();
}

void RotarySetupDialog::on_sbStepsPerRotation_valueChanged(double value)
{
    // Updates the field alone, since neither diameter nor circumference depends on the steps.
    stepsPerRotation = protocol && protocol->GetRotaryAxisUnits(AxisFromButtons()) == 1 ? 360.0f : float(value);
}

// Both accept and reject end here. Cancel skips the writing, and so does OK without a successful
// read, which just closes.
void RotarySetupDialog::done(int result)
{
    if (result == QDialog::Accepted && settingsRead) {
        rotaryOn = ui->cbEnableRotary->isChecked();
        mirrorOutput = ui->cbMirrorOutput->isChecked();
        axis = AxisFromButtons();
        UpdateDiameters();
        if (device) {
            // Saved to the profile before the controller write, so these stay even if that write
            // is refused.
            device->SetBool(QStringLiteral("mirrorRotaryOutput"), mirrorOutput);
            device->SetBool(QStringLiteral("rotaryIsChuck"), chuck);
            if (!chuck)
                device->SetFloat(QStringLiteral("rotaryObjDiameter"), objectDiameter);
        }
        if (!protocol || !protocol->SetRotarySettings(rotaryOn, axis, stepsPerRotation, diameter)) {
            ui->lblStatus->setText(tr("Error: Settings could not be written to controller"));
            ui->lblStatus->show();
            // Leaves the dialog open with the error on view, so the user can try again or cancel.
            return;
        }
        // Mirroring takes effect only with the rotary on, though the profile keeps the user's
        // choice either way.
        if (setMirrorOutput)
            setMirrorOutput(rotaryOn && mirrorOutput);
    }
    QDialog::done(result);
}
