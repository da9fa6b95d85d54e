/*
 * Edits the rotary record that the protocol keeps and can try the motor with a turn and its
 * reverse. The first show reads the record into the values and the widgets, and accepting writes
 * the form over a freshly read copy and sends it back. UpdateCircumference keeps diameter and
 * circumference in agreement: diameterIsSource tells which of them was edited last, and the
 * loading flag stops changes made by code from setting off the slots again. The test move runs on
 * a timer in two phases, and until it ends the dialog is disabled and done refuses to close it.
 */
#include "galvo/rotarysetupdialog_galvo.h"

#include <QPixmap>
#include <QShowEvent>
#include <QTimer>
#include <QTimerEvent>

#include <cstdlib>

#include "controller/protocol.h"
#include "foundation/clock.h"
#include "foundation/displayunits.h"
#include "foundation/resourcebundles.h"
#include "ui_rotarysetupdialog_galvo.h"

namespace {
constexpr float kRsPi = 3.1415927f;
constexpr int kRsTestPollMs = 10;
// Added to the computed duration of the test turn, so that a motor slightly slower than the
// estimate is not cut short.
constexpr qint64 kRsTestSlackMs = 250;
constexpr qint64 kRsTestPauseMs = 500;

void RsShowPicture(QLabel* label, const QString& path)
{
    // A picture that cannot be loaded is null and clears the label instead of being scaled. The
    // label's maximum size is the limit, as its actual size is not settled before the layout has
    // run.
    QPixmap picture(path);
    label->setPixmap(picture.isNull() ? QPixmap()
                                      : picture.scaled(label->maximumWidth(), label->maximumHeight(),
                                                       Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
} // namespace

RotarySetupDialog_Galvo::RotarySetupDialog_Galvo(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::RotarySetupDialog_Galvo>())
{
    // Must come before the pictures are loaded, since their paths begin with :/res.
    RegisterResourceBundles();
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QString unit = CurrentDisplayUnits().distanceLabel;
    const float f = DistanceFactor();
    struct Box { QDoubleSpinBox* box; float max; };
    // The circumference limit goes with the diameter limit: 1000 times pi is 3141.6, so 3142
    // leaves room for the largest diameter.
    for (const Box& b : {Box{ui->sbDiameter, 1000}, Box{ui->sbDiameter_2, 1000}, Box{ui->sbCircumference, 3142}}) {
        const QSignalBlocker block(b.box);
        SetupDistanceSpinBox(b.box, 0, b.max, 5, 3);
        b.box->setSuffix(QLatin1Char(' ') + unit);
    }
    // A size of zero would leave the rotary no circumference to turn by.
    for (QDoubleSpinBox* box : {ui->sbDiameter, ui->sbDiameter_2}) {
        const QSignalBlocker block(box);
        box->setMinimum(0.1 * double(f));
    }
    {
        const QSignalBlocker block(ui->sbCircumference);
        // Pi times the smallest diameter, so 0.1 pairs with 0.314 and both boxes reach their lower
        // ends together.
        ui->sbCircumference->setMinimum(0.1 * double(kRsPi * f));
    }
    ui->lblStatus->hide();
    RsShowPicture(ui->lblRotaryImage, QStringLiteral(":/res/graphics/ChuckRotary.png"));
    ResetValues();
}

RotarySetupDialog_Galvo::~RotarySetupDialog_Galvo() = default;

void RotarySetupDialog_Galvo::Setup(Protocol* p, DeviceProfile* d)
{
    protocol = p;
    profile = d;
}

float RotarySetupDialog_Galvo::DistanceFactor() const
{
    const float f = CurrentDisplayUnits().distanceFactor;
    return f > 0 ? f : 1.0f;
}

// Gives the values a complete set of defaults. It runs in the constructor and before each read, so
// the form shows these when there is nothing to read from.
void RotarySetupDialog_Galvo::ResetValues()
{
    enabled = false;
    diameterIsSource = true;
    InitGalvoRotarySettings(values);
    values.axis = 0;
    values.steps = 5000;
    values.diameter = 50;
    values.objectDiameter = 50;
    values.minSpeed = 200;
    values.maxSpeed = 3000;
    values.accelTime = 100;
    values.returnSpeed = 3000;
    values.returnToStart = true;
    values.splitSize = 5;
    values.splitOverlap = 0.1f;
    values.outputCenter = 0;
}

void RotarySetupDialog_Galvo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Stays false while the profile or the protocol is missing, so a later show tries the read
    // again.
    if (!settingsRead)
        on_pbReadSettings_clicked();
}

void RotarySetupDialog_Galvo::on_pbReadSettings_clicked()
{
    ResetValues();
    if (hideEnable)
        ui->cbEnableRotary->hide();
    if (profile && protocol) {
        GalvoRotarySettings record;
        // Filled first, so that a field the protocol leaves alone still has a defined value.
        InitGalvoRotarySettings(record);
        protocol->GetGalvoRotarySettings(record);
        protocol->IsRotaryEnabled(enabled);
        values = record;
        settingsRead = true;
    } else {
        settingsRead = false;
    }
    const float f = DistanceFactor();
    // While this is set, the valueChanged slots return at once. Otherwise the first box filled
    // would write a half-loaded form back into the values.
    loading = true;
    ui->rbChuckRotary->setChecked(values.isChuck);
    ui->rbRollerRotary->setChecked(!values.isChuck);
    ui->cbReverseDirection->setChecked(values.reverse);
    ui->cbEnableRotary->setChecked(enabled);
    ui->rb_AxisX->setChecked(values.axis == 0);
    ui->rb_AxisY->setChecked(values.axis == 1);
    ui->cbReturnToStart->setChecked(values.returnToStart);
    ui->sbStepsPerRotation->setValue(double(values.steps));
    ui->sbDiameter->setValue(double(values.diameter * f));
    // With a chuck this box is filled by on_rbChuckRotary_clicked instead.
    if (!values.isChuck)
        ui->sbDiameter_2->setValue(double(values.objectDiameter * f));
    ui->sbSplitSize->setValue(double(values.splitSize));
    ui->sbOverlap->setValue(double(values.splitOverlap));
    ui->sbMinSpeed->setValue(values.minSpeed);
    ui->sbMaxSpeed->setValue(values.maxSpeed);
    ui->sbReturnSpeed->setValue(values.returnSpeed);
    ui->sbAccelTime->setValue(values.accelTime);
    loading = false;
    // Both calls come after loading is cleared, because UpdateCircumference does nothing while it
    // is set. The axis goes first, as it can change the steps per rotation to 360.
    SetRotaryAxis(values.axis);
    UpdateCircumference();
    // setChecked emits no clicked signal, so the labels and the picture need this call. The zero
    // timer runs it once control is back in the event loop.
    if (values.isChuck)
        QTimer::singleShot(0, this, &RotarySetupDialog_Galvo::on_rbChuckRotary_clicked);
    else
        QTimer::singleShot(0, this, &RotarySetupDialog_Galvo::on_rbRollerRotary_clicked);
}

// With a chuck the one diameter is the object's own, so the second box is hidden. It still
// receives the stored object diameter, which is then there if the user changes to a roller.
void RotarySetupDialog_Galvo::on_rbChuckRotary_clicked()
{
    ui->lblDiameter->setText(tr("Object Diameter"));
    ui->lblRollerDisclaimer->hide();
    ui->lblDiameter_2->setText(tr("-- unused --"));
    ui->lblDiameter_2->hide();
    ui->sbDiameter_2->hide();
    {
        // Showing the stored object diameter is no edit of it.
        const QSignalBlocker block(ui->sbDiameter_2);
        ui->sbDiameter_2->setValue(double(values.objectDiameter * DistanceFactor()));
    }
    RsShowPicture(ui->lblRotaryImage, QStringLiteral(":/res/graphics/ChuckRotary.png"));
    repaint();
}

// A roller needs two diameters, its own and the object's; the circumference shown belongs to the
// object.
void RotarySetupDialog_Galvo::on_rbRollerRotary_clicked()
{
    ui->lblDiameter->setText(tr("Roller Diameter"));
    ui->lblRollerDisclaimer->show();
    ui->lblDiameter_2->setText(tr("Object Diameter"));
    ui->lblDiameter_2->show();
    ui->sbDiameter_2->show();
    RsShowPicture(ui->lblRotaryImage, QStringLiteral(":/res/graphics/RollerRotary.png"));
    repaint();
}

void RotarySetupDialog_Galvo::ShowStatus(const QString& text)
{
    ui->lblStatus->setText(text);
    ui->lblStatus->setVisible(!text.isEmpty());
}

// One turn of the rotary and, after a pause, the turn back. The wait for the
// first turn is watched by a timer, so that the window stays responsive; the
// dialog is disabled meanwhile.
void RotarySetupDialog_Galvo::on_pbTest_clicked()
{
    // The phase stays above 0 until the turn back has been sent, so a second test cannot start
    // within the first.
    if (!profile || !protocol || testPhase != 0)
        return;
    const int steps = int(ui->sbStepsPerRotation->value());
    testMinSpeed = int(ui->sbMinSpeed->value());
    testMaxSpeed = int(ui->sbMaxSpeed->value());
    testAccelTime = int(ui->sbAccelTime->value());
    // The wait for the turn is its length over the maximum speed.
    if (testMaxSpeed <= 0) {
        ShowStatus(tr("Error: The maximum speed must be greater than 0"));
        return;
    }
    // The sign alone sets the direction, and the turn back sends the same number negated.
    testSteps = ui->cbReverseDirection->isChecked() ? -steps : steps;
    if (!protocol->MoveAxis(kGalvoRotaryMotor, testMinSpeed, testMaxSpeed, testAccelTime, testSteps, true)) {
        ShowStatus(tr("Error: The rotary did not take the test move"));
        return;
    }
    ShowStatus(QString());
    // 5000 steps at a speed of 3000 take 1666.7 ms; twice an acceleration time of 100 makes 1866
    // and the slack 2116 ms.
    testLimit = qint64(double(std::abs(steps)) / double(testMaxSpeed) * 1000.0 + 2.0 * double(testAccelTime)) +
                kRsTestSlackMs;
    testSince = Clock::SteadyMs();
    testPhase = 1;
    setEnabled(false);
    testTimer = startTimer(kRsTestPollMs);
}

void RotarySetupDialog_Galvo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != testTimer || testPhase == 0) {
        QDialog::timerEvent(event);
        return;
    }
    const qint64 now = Clock::SteadyMs();
    if (testPhase == 1) {
        // Ends the wait when the machine is idle or the limit has passed, so a motion state that
        // never clears cannot leave the dialog disabled.
        if ((protocol->IsAxisMoving() || protocol->IsJobRunning()) && now - testSince < testLimit)
            return;
        testPhase = 2;
        // The start time is set anew, because phase 2 measures the pause from the end of the turn.
        testSince = now;
        return;
    }
    if (now - testSince < kRsTestPauseMs)
        return;
    // The turn back is not waited for.
    protocol->MoveAxis(kGalvoRotaryMotor, testMinSpeed, testMaxSpeed, testAccelTime, -testSteps, true);
    EndTest();
}

// Undoes what the test set up, so that the dialog takes input and can be closed again.
void RotarySetupDialog_Galvo::EndTest()
{
    if (testTimer)
        killTimer(testTimer);
    testTimer = 0;
    testPhase = 0;
    setEnabled(true);
}

// Adapts the steps box to the unit the protocol reports for the axis. For degrees a full turn is
// 360 by definition, so the box is set to that and locked; otherwise the user's number stays.
void RotarySetupDialog_Galvo::SetRotaryAxis(int axis)
{
    if (!protocol)
        return;
    const int units = protocol->GetRotaryAxisUnits(axis);
    ui->sbStepsPerRotation->setEnabled(units != 1);
    QPixmap picture;
    if (axis == 0 || axis == 1)
        picture.load(axis == 0 ? QStringLiteral(":/res/graphics/RotaryAxisX.png")
                               : QStringLiteral(":/res/graphics/RotaryAxisY.png"));
    ui->lblAxisIcon->setPixmap(picture.isNull() ? QPixmap()
                                                : picture.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (units == 0) {
        ui->lblStepsPerRot->setText(tr("mm per rotation"));
    } else if (units == 1) {
        ui->lblStepsPerRot->setText(tr("degrees per rotation"));
        ui->sbStepsPerRotation->setValue(360);
    } else {
        ui->lblStepsPerRot->setText(tr("steps per rotation"));
    }
}

void RotarySetupDialog_Galvo::on_rb_AxisX_clicked() { SetRotaryAxis(0); }
void RotarySetupDialog_Galvo::on_rb_AxisY_clicked() { SetRotaryAxis(1); }

// Brings the values and the dependent box in line with whichever size was edited last. With a
// chuck, a diameter of 50 shows a circumference of 157.08, and typing 314.16 sets the diameter to
// 100.
void RotarySetupDialog_Galvo::UpdateCircumference()
{
    if (loading)
        return;
    // The setValue calls below fire the slots that lead here, and the flag makes those return
    // instead of running this again.
    loading = true;
    const float f = DistanceFactor();
    values.isChuck = ui->rbChuckRotary->isChecked();
    const int axis = ui->rb_AxisY->isChecked() ? 1 : 0;
    values.steps = protocol && protocol->GetRotaryAxisUnits(axis) == 1 ? 360.0f
                                                                      : float(ui->sbStepsPerRotation->value());
    if (diameterIsSource) {
        values.diameter = float(ui->sbDiameter->value()) / f;
        if (values.isChuck) {
            ui->sbCircumference->setValue(double(values.diameter * kRsPi * f));
        } else {
            values.objectDiameter = float(ui->sbDiameter_2->value()) / f;
            ui->sbCircumference->setValue(double(values.objectDiameter * kRsPi * f));
        }
    } else {
        const float d = float(ui->sbCircumference->value()) / f / kRsPi;
        if (values.isChuck) {
            values.diameter = d;
            ui->sbDiameter->setValue(double(d * f));
        } else {
            // The roller's own diameter is still taken from its box; a typed circumference changes
            // only the object's.
            values.diameter = float(ui->sbDiameter->value()) / f;
            values.objectDiameter = d;
            ui->sbDiameter_2->setValue(double(d * f));
        }
    }
    loading = false;
}

void RotarySetupDialog_Galvo::on_sbDiameter_valueChanged(double)
{
    if (loading)
        return;
    diameterIsSource = true;
    UpdateCircumference();
}

void RotarySetupDialog_Galvo::on_sbDiameter_2_valueChanged(double)
{
    if (loading)
        return;
    diameterIsSource = true;
    UpdateCircumference();
}

void RotarySetupDialog_Galvo::on_sbCircumference_valueChanged(double)
{
    if (loading)
        return;
    // From now on the diameter follows the circumference, until one of the diameter boxes is
    // edited.
    diameterIsSource = false;
    UpdateCircumference();
}

void RotarySetupDialog_Galvo::on_sbStepsPerRotation_valueChanged(double value)
{
    if (!loading)
        values.steps = float(value);
}

// Keeps the minimum from exceeding the maximum by moving the other box: a minimum of 4000 over a
// maximum of 3000 raises the maximum to 4000. It waits for the end of editing, so half-typed
// numbers change nothing.
void RotarySetupDialog_Galvo::on_sbMinSpeed_editingFinished()
{
    if (ui->sbMinSpeed->value() > ui->sbMaxSpeed->value())
        ui->sbMaxSpeed->setValue(ui->sbMinSpeed->value());
}

// The mirror case, where a lower maximum pulls the minimum down with it.
void RotarySetupDialog_Galvo::on_sbMaxSpeed_editingFinished()
{
    if (ui->sbMaxSpeed->value() < ui->sbMinSpeed->value())
        ui->sbMinSpeed->setValue(ui->sbMaxSpeed->value());
}

void RotarySetupDialog_Galvo::done(int result)
{
    // The turn back is still to be sent.
    if (testPhase != 0)
        return;
    // Cancelling sends nothing to the protocol.
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    const bool enable = ui->cbEnableRotary->isChecked();
    const bool chuck = ui->rbChuckRotary->isChecked();
    const bool reverse = ui->cbReverseDirection->isChecked();
    const int axis = ui->rb_AxisY->isChecked() ? 1 : 0;
    // Takes over the boxes once more, so that the sizes and steps stored below match what the form
    // shows.
    UpdateCircumference();
    if (!protocol)
        return;
    GalvoRotarySettings stored;
    InitGalvoRotarySettings(stored);
    // Starting from the stored record preserves the fields this form does not set, such as
    // splitByShape and maxShapeSize.
    protocol->GetGalvoRotarySettings(stored);
    stored.axis = axis;
    stored.steps = values.steps;
    stored.minSpeed = int(ui->sbMinSpeed->value());
    stored.maxSpeed = int(ui->sbMaxSpeed->value());
    stored.accelTime = int(ui->sbAccelTime->value());
    stored.returnSpeed = int(ui->sbReturnSpeed->value());
    stored.reverse = reverse;
    stored.returnToStart = ui->cbReturnToStart->isChecked();
    stored.diameter = values.diameter;
    stored.objectDiameter = values.objectDiameter;
    stored.isChuck = chuck;
    stored.splitSize = float(ui->sbSplitSize->value());
    stored.splitOverlap = float(ui->sbOverlap->value());
    stored.outputCenter = values.outputCenter;
    // A refused write returns without calling the base class, so the dialog stays open with the
    // user's entries.
    if (!protocol->SetGalvoRotarySettings(stored))
        return;
    // With the enable box hidden the user could not change it, so the state read earlier is
    // written back.
    if (!protocol->SetRotaryEnabled(hideEnable ? enabled : enable))
        return;
    values = stored;
    QDialog::done(result);
}
