/*
 * Keeps the settings at two levels between the machine and the form: records holds both motors,
 * working the one on show. The first show loads records through the protocol, FillForm puts
 * working on the controls, ReadForm takes the controls back into working and records[motor], and
 * accepting the dialog writes both records. The test move is a small state machine on a 10 ms
 * timer: on_pbTest_clicked starts it, timerEvent steps it and EndTest returns it to idle. Setup
 * must run before the first show, because loading uses the protocol and motor it stores.
 */
#include "galvo/externalaxissetup_galvo.h"

#include <QPushButton>
#include <QShowEvent>
#include <QTimerEvent>

#include <cstdlib>

#include "controller/protocol.h"
#include "foundation/clock.h"
#include "ui_externalaxissetup_galvo.h"

ExternalAxisSetup_Galvo::ExternalAxisSetup_Galvo(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ExternalAxisSetup_Galvo>())
{
    // setupUi also connects the on_<object>_<signal> slots by name, so renaming such a slot breaks
    // its link without a compile error.
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    working = records[0] = records[1] = Defaults();
}

// Defined here, where the generated form class is complete, because the unique_ptr has to delete
// it.
ExternalAxisSetup_Galvo::~ExternalAxisSetup_Galvo()
{
    if (testTimer)
        killTimer(testTimer);
}

GalvoExternalAxisSettings ExternalAxisSetup_Galvo::Defaults()
{
    GalvoExternalAxisSettings s;
    s.axis = 0;
    s.steps = 5000;
    s.minSpeed = 500;
    s.maxSpeed = 3000;
    s.accelTime = 100;
    s.returnSpeed = 3000;
    s.homeSpeed = 500;
    s.homeTimeout = 10;
    s.isRotary = true;
    s.reverse = false;
    s.returnToStart = true;
    s.doHome = false;
    return s;
}

void ExternalAxisSetup_Galvo::Setup(Protocol* p, DeviceProfile* d, int m)
{
    protocol = p;
    profile = d;
    // Any number other than 1 becomes 0, which keeps records[motor] in range.
    motor = m == 1 ? 1 : 0;
}

void ExternalAxisSetup_Galvo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows keep the records and the edits made so far instead of reading the machine again.
    if (shown)
        return;
    shown = true;
    for (int i = 0; i < 2; ++i) {
        records[i] = Defaults();
        if (protocol)
            protocol->GetExternalAxisSettings(records[i], i);
    }
    working = records[motor];
    FillForm();
}

void ExternalAxisSetup_Galvo::FillForm()
{
    // The setChecked calls below can emit toggled; the flag stops on_rbRotating_toggled from
    // starting another FillForm in the middle of this one.
    loading = true;
    ui->rbMotor1->setChecked(motor == 0);
    ui->rbMotor2->setChecked(motor == 1);
    ui->rbRotating->setChecked(working.isRotary);
    ui->rbLinear->setChecked(!working.isRotary);
    ui->lblStepsPerUnit->setText(working.isRotary ? tr("Steps per rotation") : tr("Steps per mm"));
    ui->sbStepsPerUnit->setValue(double(working.steps));
    ui->sbMinSpeed->setValue(working.minSpeed);
    ui->sbMaxSpeed->setValue(working.maxSpeed);
    ui->sbAccelTime->setValue(working.accelTime);
    ui->sbReturnSpeed->setValue(working.returnSpeed);
    ui->sbHomeSpeed->setValue(working.homeSpeed);
    ui->sbHomeTimeout->setValue(working.homeTimeout);
    ui->cbReverseAxis->setChecked(working.reverse);
    ui->cbReturnToStart->setChecked(working.returnToStart);
    ui->cbHomeAxis->setChecked(working.doHome);
    ui->sbReturnSpeed->setEnabled(working.returnToStart);
    ui->sbHomeSpeed->setEnabled(working.doHome);
    ui->sbHomeTimeout->setEnabled(working.doHome);
    loading = false;
}

void ExternalAxisSetup_Galvo::ReadForm()
{
    working.isRotary = ui->rbRotating->isChecked();
    working.steps = float(ui->sbStepsPerUnit->value());
    working.minSpeed = ui->sbMinSpeed->value();
    working.maxSpeed = ui->sbMaxSpeed->value();
    working.accelTime = ui->sbAccelTime->value();
    working.returnSpeed = ui->sbReturnSpeed->value();
    working.homeSpeed = ui->sbHomeSpeed->value();
    working.homeTimeout = ui->sbHomeTimeout->value();
    working.reverse = ui->cbReverseAxis->isChecked();
    working.returnToStart = ui->cbReturnToStart->isChecked();
    working.doHome = ui->cbHomeAxis->isChecked();
    records[motor] = working;
}

void ExternalAxisSetup_Galvo::on_rbRotating_toggled(bool checked)
{
    if (loading)
        return;
    working.isRotary = checked;
    FillForm();
}

void ExternalAxisSetup_Galvo::ChooseMotor(int next)
{
    if (loading || next == motor)
        return;
    // The edits must be stored before motor changes, or they would land in the other motor's
    // record.
    ReadForm();
    motor = next;
    working = records[motor];
    FillForm();
}

void ExternalAxisSetup_Galvo::on_rbMotor1_clicked(bool) { ChooseMotor(0); }
void ExternalAxisSetup_Galvo::on_rbMotor2_clicked(bool) { ChooseMotor(1); }

void ExternalAxisSetup_Galvo::on_cbReturnToStart_stateChanged(int)
{
    ui->sbReturnSpeed->setEnabled(ui->cbReturnToStart->isChecked());
}

void ExternalAxisSetup_Galvo::on_cbHomeAxis_stateChanged(int)
{
    ui->sbHomeSpeed->setEnabled(ui->cbHomeAxis->isChecked());
    ui->sbHomeTimeout->setEnabled(ui->cbHomeAxis->isChecked());
}

void ExternalAxisSetup_Galvo::on_ExternalAxisSetup_Galvo_accepted()
{
    ReadForm();
    if (!protocol)
        return;
    // Both motors are written, since each may have been edited before the dialog was accepted.
    protocol->SetExternalAxisSettings(records[0], 0);
    protocol->SetExternalAxisSettings(records[1], 1);
}

void ExternalAxisSetup_Galvo::on_pbTest_clicked()
{
    if (!protocol || !profile || testPhase != 0)
        return;
    ReadForm();
    testAxis = working;
    // No speed means no end to wait for.
    if (testAxis.maxSpeed <= 0)
        return;
    // steps counts per rotation or per mm, so the default 5000 gives 5000 steps on a rotary axis
    // and 250000 on a linear one.
    const double distance = double(testAxis.steps) * (testAxis.isRotary ? 1.0 : 50.0);
    testSteps = int(distance);
    if (testAxis.reverse)
        testSteps = -testSteps;
    // The motor's own axis number, as every other move of this motor uses.
    if (!protocol->MoveAxis(testAxis.axis, testAxis.minSpeed, testAxis.maxSpeed, testAxis.accelTime, testSteps,
                            true))
        return;
    // The longest wait for the move out, in ms: the travel at full speed, two ramps and 250 to
    // spare. The defaults give 5000 / 3000 * 1000 + 200 + 250, cut to 2116.
    testLimit = qint64(double(std::abs(testSteps)) / double(testAxis.maxSpeed) * 1000.0 +
                       2.0 * double(testAxis.accelTime) + 250.0);
    testSince = Clock::SteadyMs();
    testPhase = 1;
    // The window waits with the machine, but is not frozen while it does.
    setEnabled(false);
    testTimer = startTimer(10);
}

void ExternalAxisSetup_Galvo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != testTimer) {
        QDialog::timerEvent(event);
        return;
    }
    const qint64 now = Clock::SteadyMs();
    if (testPhase == 1) {
        // The limit ends the wait even if the machine keeps reporting motion, so the window cannot
        // stay disabled for good.
        if ((protocol->IsAxisMoving() || protocol->IsJobRunning()) && now - testSince < testLimit)
            return;
        testPhase = 2;
        // From here testSince marks the start of the pause, no longer that of the move.
        testSince = now;
        return;
    }
    if (testPhase == 2 && now - testSince >= 1000) {
        // The negated step count undoes the move out. The test ends as soon as this move is
        // requested, without waiting for it to finish.
        protocol->MoveAxis(testAxis.axis, testAxis.minSpeed, testAxis.maxSpeed, testAxis.accelTime, -testSteps,
                           true);
        EndTest();
    }
}

void ExternalAxisSetup_Galvo::EndTest()
{
    if (testTimer)
        killTimer(testTimer);
    testTimer = 0;
    testPhase = 0;
    setEnabled(true);
}
