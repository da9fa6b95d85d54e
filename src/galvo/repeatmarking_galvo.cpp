/*
 * Steps a repeat run through a polled state machine. A start sets state 1, and RunStep then loops
 * through 2 (move the axis), 3 (wait for it), 6 (settle), 7 (start the job) and 8 (wait for the
 * job) until the count is reached, then takes 4 (return) and 5 (finish). During a run the buttons
 * and external inputs mostly raise pauseRequested or stopRequested, which RunStep takes up where
 * it can act on them. Axis places are kept in board steps in startSteps and currentSteps, and in
 * turns or millimetres in position.
 */
#include "galvo/repeatmarking_galvo.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <cmath>
#include <cstdlib>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/externalaxissetup_galvo.h"
#include "galvo/protocol_galvo.h"
#include "ui_repeatmarking_galvo.h"

int RepeatMarking_Galvo::selectedMotor = 0;

namespace {

GalvoExternalAxisSettings RmDefaultAxis()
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

int RmRound(double v) { return int(std::lround(v)); }

// The run timer has no interval, so a state that only waits would otherwise spin a core.
void RmSleep() { QThread::msleep(1); }

} // namespace

RepeatMarking_Galvo::RepeatMarking_Galvo(QWidget* parent, Protocol* protocolIn, DeviceProfile* profileIn)
    : QDialog(parent), ui(std::make_unique<Ui::RepeatMarking_Galvo>()), protocol(protocolIn), profile(profileIn),
      axis(RmDefaultAxis())
{
    // The generated setupUi connects the slots to the widgets by name, so renaming one of them
    // breaks the link without a compile error.
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

RepeatMarking_Galvo::~RepeatMarking_Galvo()
{
    if (runTimer)
        killTimer(runTimer);
    if (inputTimer)
        killTimer(inputTimer);
    runTimer = inputTimer = 0;
    if (state != 0)
        AbandonRun();
}

void RepeatMarking_Galvo::AbandonRun()
{
    // A window torn down mid-run must not leave the machine marking on its
    // own, nor the board skipping the end of every later job.
    if (protocol) {
        // A held job may not count as running, so paused is asked as well. The stop goes out
        // before the end step below.
        if (protocol->IsJobRunning() || paused)
            protocol->Stop();
        if (auto* galvo = qobject_cast<Protocol_Galvo*>(protocol))
            galvo->FinishRun();
    }
    MultiJobRunActive.store(false);
    state = 0;
}

void RepeatMarking_Galvo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog reappears. Loading again would overwrite the
    // user's edits, and a second inputTimer would lose the id of the first.
    if (shown)
        return;
    shown = true;
    if (profile) {
        profile->GetInt(QStringLiteral("RepeatMark_Motor"), selectedMotor);
        profile->GetInt(QStringLiteral("RepeatMark_Count"), count);
        profile->GetFloat(QStringLiteral("RepeatMark_Increment"), increment);
        profile->GetInt(QStringLiteral("RepeatMark_Delay"), delay);
        profile->GetBool(QStringLiteral("RepeatMark_Return"), returnFlag);
        // The profile may hold any number; this brings it to 0 or 1, so a stored 5 becomes 0.
        SetSelectedMotor(selectedMotor);
    }
    RefreshAxis();
    inputTimer = startTimer(50, Qt::CoarseTimer);
}

void RepeatMarking_Galvo::RefreshAxis()
{
    // Start from the defaults: a key the device lacks must not keep the
    // other motor's value.
    axis = RmDefaultAxis();
    if (protocol)
        protocol->GetExternalAxisSettings(axis, selectedMotor);
    // A linear axis advances in millimetres, as far as it jogs.
    const QString unit = axis.isRotary ? tr("deg", "degrees, abbreviation") : tr("mm");
    // The maximum is set before the value because the spin box clamps what it is given: an
    // increment of 500 from a linear axis shows as 360 on a rotary one.
    ui->sbIncrement->setMaximum(axis.isRotary ? 360.0 : 5000.0);
    ui->sbIncrement->setSuffix(unit);
    ui->sbJogDist->setSuffix(unit);
    ui->sbRepCount->setValue(count);
    ui->sbIncrement->setValue(double(increment));
    ui->sbPauseAfterMove->setValue(delay);
    int read = 0;
    // Run targets are counted from where the axis stands now. If the read fails, that place is
    // taken as 0.
    if (protocol && protocol->ReadAxisPosition(AxisNumber(), 500, read))
        startSteps = currentSteps = read;
    else
        startSteps = currentSteps = 0;
    position = axis.steps != 0 ? float(currentSteps) / axis.steps : 0.0f;
    ShowPosition(position);
    ui->pbCalc->setEnabled(axis.isRotary);
}

// Copies the form into the members that the run steps use. An edit in a spin box has no effect on
// them until this is called: at start, on calculate and when the dialog finishes.
void RepeatMarking_Galvo::ReadRunSettings()
{
    count = ui->sbRepCount->value();
    increment = float(ui->sbIncrement->value());
    delay = ui->sbPauseAfterMove->value();
}

// Takes turns for a rotary axis, so 0.25 shows as 90.0 degrees; a linear axis passes millimetres
// straight through.
void RepeatMarking_Galvo::ShowPosition(float value)
{
    if (axis.isRotary)
        ui->lblPosition->setText(QStringLiteral("Pos: %0%1")
                                     .arg(QString::number(double(value) * 360.0, 'f', 1),
                                          tr("deg", "degrees, abbreviation")));
    else
        ui->lblPosition->setText(QStringLiteral("Pos: %0%1").arg(QString::number(double(value), 'f', 2), tr("mm")));
}

void RepeatMarking_Galvo::JogBy(double distance)
{
    if (!protocol)
        return;
    const double next = double(position) + (axis.isRotary ? distance / 360.0 : distance);
    // The move is the difference of two rounded places, not a rounded distance, so small jogs do
    // not add up an error. At 5000 steps a turn, jogs of 1 degree from zero send 14, 14, 14, 14,
    // then 13 steps, ending at 69 where five rounded jogs would reach 70.
    const int steps = RmRound(next * double(axis.steps)) - RmRound(double(position) * double(axis.steps));
    if (protocol->MoveAxis(AxisNumber(), axis.minSpeed, axis.maxSpeed, axis.accelTime, steps, true))
        position = float(next);
    ShowPosition(position);
}

void RepeatMarking_Galvo::on_pbJogPos_clicked() { JogBy(ui->sbJogDist->value()); }
void RepeatMarking_Galvo::on_pbJogNeg_clicked() { JogBy(-ui->sbJogDist->value()); }

void RepeatMarking_Galvo::on_pbJogZero_clicked()
{
    if (!protocol)
        return;
    const int steps = -RmRound(double(position) * double(axis.steps));
    // A relative move of nothing would make the board take its place as
    // zero; at zero there is nowhere to go.
    if (steps == 0 || protocol->MoveAxis(AxisNumber(), axis.minSpeed, axis.maxSpeed, axis.accelTime, steps, true))
        position = 0;
    ShowPosition(position);
}

void RepeatMarking_Galvo::on_pbSetZero_clicked()
{
    if (!protocol)
        return;
    // A relative move of 0 is sent on purpose: the board then takes its present place as zero. The
    // step counters are reset only if it accepts, so both sides keep the same origin.
    if (protocol->MoveAxis(AxisNumber(), axis.minSpeed, axis.maxSpeed, axis.accelTime, 0, true)) {
        startSteps = currentSteps = 0;
        position = 0;
    }
    ShowPosition(position);
}

void RepeatMarking_Galvo::on_pbCalc_clicked()
{
    if (!axis.isRotary)
        return;
    ReadRunSettings();
    // Spreads the runs evenly over a full turn: a count of 4 gives 90 degrees.
    increment = 360.0f / float(count);
    ui->sbIncrement->setValue(double(increment));
}

void RepeatMarking_Galvo::on_pbClearCount_clicked() { ui->sbCompleted->setValue(0); }

void RepeatMarking_Galvo::on_pbSetup_clicked()
{
    // RefreshAxis replaces axis and startSteps, which a run in progress still computes its targets
    // from.
    if (state != 0)
        return;
    ExternalAxisSetup_Galvo setup(this);
    setup.Setup(protocol, profile, selectedMotor);
    const int result = hooks.runModal ? hooks.runModal(&setup) : setup.exec();
    if (result != QDialog::Accepted)
        return;
    SetSelectedMotor(setup.Motor());
    RefreshAxis();
}

void RepeatMarking_Galvo::on_pbStart_clicked()
{
    if (!protocol || state != 0)
        return;
    if (!protocol->IsConnected()) {
        ui->lblStatus->setText(tr("The board is not connected."));
        return;
    }
    if (protocol->IsDoorOpen()) {
        MessageBoxCritical(tr("Cannot start with door open"),
                           tr("Please close door / check the door switch and try again"), false, false, this);
        return;
    }
    ReadRunSettings();
    ui->pbStart->setEnabled(false);
    // An earlier run may have ended with a request still set; it must not act on this one.
    stopRequested = false;
    pauseRequested = false;
    // Timer events arrive only from the event loop, so state is already 1 when the first RunStep
    // comes.
    runTimer = startTimer(0, Qt::CoarseTimer);
    state = 1;
    if (QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close))
        close->setEnabled(false);
}

// The common way out of a run. It leaves paused and stopRequested alone, so callers that come from
// a held or stopped run clear those themselves.
void RepeatMarking_Galvo::EnterIdle()
{
    if (QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close))
        close->setEnabled(true);
    if (runTimer)
        killTimer(runTimer);
    runTimer = 0;
    pauseRequested = false;
    MultiJobRunActive.store(false);
    ui->lblStatus->clear();
    ui->pbStart->setEnabled(true);
    state = 0;
}

void RepeatMarking_Galvo::SetPausedText(bool nowPaused)
{
    paused = nowPaused;
    ui->pbPause->setText(nowPaused ? tr("Resume") : tr("Pause"));
}

void RepeatMarking_Galvo::HandlePauseRequest()
{
    // With no job running or held there is nothing to send, and the paused flag alone keeps state
    // 7 from starting the next job. A refused pause leaves pauseRequested set, so the next tick
    // tries again.
    if (protocol->IsPaused() || protocol->IsJobRunning()) {
        if (!protocol->Pause()) {
            qDebug() << "pause request failed";
            return;
        }
    }
    pauseRequested = false;
    SetPausedText(true);
}

// Handles one state per call and returns, which keeps the window responsive. A state that has to
// wait returns without changing state, and the timer brings it back.
void RepeatMarking_Galvo::RunStep()
{
    if (!protocol) {
        EnterIdle();
        return;
    }
    switch (state) {
    case 0:
        EnterIdle();
        return;
    case 1:
        // The multi-job flag goes up before the first job and comes down just before the last:
        // with a count of 4, jobs 0 to 2 run with it set and job 3 without.
        index = 0;
        MultiJobRunActive.store(true);
        state = 2;
        return;
    case 2: {
        if (protocol->IsJobRunning())
            return;
        // No job is running at this point, so ending the run needs no Stop call.
        if (stopRequested) {
            stopRequested = false;
            EnterIdle();
            return;
        }
        // Each target is computed from the start and not from the previous place, so rounding does
        // not build up. At 5000 steps and 90 degrees the offsets are 0, 1250, 2500 and 3750.
        double offset = double(axis.steps) * double(increment) * double(index);
        if (axis.isRotary)
            offset /= 360.0;
        int s = RmRound(offset);
        if (axis.reverse)
            s = -s;
        const int target = startSteps + s;
        // This is the usual case for the first run, where index is 0. Sending the empty move would
        // reset the board's zero.
        if (target == currentSteps) {
            state = 7;
            return;
        }
        // If the move is refused, state stays 2 and the same target is tried on the next tick.
        if (protocol->MoveAxis(AxisNumber(), axis.minSpeed, axis.maxSpeed, axis.accelTime, target - currentSteps,
                               true)) {
            currentSteps = target;
            position = float(target) / axis.steps;
            ShowPosition(position);
            ui->lblStatus->setText(tr("Processing run %0 of %1").arg(index + 1).arg(count));
            state = 3;
        }
        return;
    }
    case 3:
        if (protocol->IsAxisMoving() || protocol->IsJobRunning()) {
            RmSleep();
            return;
        }
        settle.start();
        state = 6;
        return;
    case 6:
        if (stopRequested) {
            stopRequested = false;
            EnterIdle();
            return;
        }
        if (settle.elapsed() > delay)
            state = 7;
        return;
    case 7:
        // A pause is taken up before the job starts, so the run can be held between two parts.
        if (pauseRequested)
            HandlePauseRequest();
        if (paused || protocol->IsJobRunning())
            return;
        if (stopRequested) {
            stopRequested = false;
            EnterIdle();
            return;
        }
        // The last job ends as a single job would.
        if (index == count - 1)
            MultiJobRunActive.store(false);
        if (hooks.runJob)
            hooks.runJob();
        state = 8;
        return;
    case 8: {
        // The paused test keeps a held job from being counted as done. A pause request that
        // arrives as the job ends stays set and takes effect in state 7 of the next run.
        if (!paused && !protocol->IsJobRunning()) {
            ui->sbCompleted->setValue(ui->sbCompleted->value() + 1);
            ++index;
            state = index >= count ? 4 : 2;
            return;
        }
        if (pauseRequested) {
            HandlePauseRequest();
            return;
        }
        if (stopRequested) {
            // A failed stop keeps stopRequested, so it is sent again on the next tick.
            if (protocol->Stop()) {
                stopRequested = false;
                SetPausedText(false);
                EnterIdle();
            } else {
                qDebug() << "stop request failed";
            }
            return;
        }
        if (paused) {
            RmSleep();
        } else if (protocol->IsPaused()) {
            // The board reports a pause that this dialog has not recorded; the button has to offer
            // Resume for it.
            SetPausedText(true);
        } else {
            RmSleep();
        }
        return;
    }
    case 4: {
        if (paused || protocol->IsJobRunning()) {
            RmSleep();
            return;
        }
        if (axis.returnToStart) {
            const int d = startSteps - currentSteps;
            int move = d;
            const int n = int(axis.steps);
            if (axis.isRotary && n > 0) {
                // A rotary axis goes back the shorter way. After four runs of 90 degrees at 5000
                // steps, d is -3750; 3750 is not less than 1250, so move becomes -3750 + 5000 =
                // 1250 forward.
                const int r = d % n;
                if (std::abs(r) < n - std::abs(r))
                    move = r;
                else
                    move = r >= 0 ? r - n : r + n;
            }
            // A relative move of nothing would make the board take its
            // place as zero: with the axis already home there is no move.
            if (move != 0)
                protocol->MoveAxis(AxisNumber(), axis.minSpeed, axis.returnSpeed, axis.accelTime, move, true);
            // The start is recorded even if the axis went the other way round, since whole turns
            // apart are the same place on the part.
            currentSteps = startSteps;
            position = float(startSteps) / axis.steps;
            ShowPosition(position);
        }
        MultiJobRunActive.store(false);
        state = 5;
        return;
    }
    case 5:
        if (protocol->IsAxisMoving() || protocol->IsJobRunning())
            return;
        index = 0;
        // Without a return move, the next run carries on from where this one ended.
        startSteps = currentSteps;
        EnterIdle();
        return;
    default:
        EnterIdle();
        return;
    }
}

void RepeatMarking_Galvo::on_pbPause_clicked()
{
    if (state == 0 || !protocol)
        return;
    if (!paused) {
        // Only a request: RunStep acts on it in states 7 and 8, so a moving axis finishes its move
        // first.
        pauseRequested = true;
        return;
    }
    if (protocol->IsDoorOpen()) {
        MessageBoxCritical(tr("Cannot start with door open"),
                           tr("Please close door / check the door switch and try again"), false, false, this);
        return;
    }
    if (protocol->IsPaused()) {
        if (!protocol->Resume())
            return;
        // Gives the board up to 250 ms to leave its pause. If paused were cleared while the board
        // still reported one, state 8 would switch the dialog straight back to paused.
        const qint64 until = Clock::SteadyMs() + 250;
        while (protocol->IsPaused() && Clock::SteadyMs() < until)
            QThread::msleep(10);
    }
    SetPausedText(false);
}

void RepeatMarking_Galvo::on_pbStop_clicked()
{
    if (!protocol)
        return;
    if (paused) {
        // If the stop fails, the request is left for RunStep, and clearing paused below lets the
        // states get far enough to handle it.
        if (protocol->Stop())
            EnterIdle();
        else
            stopRequested = true;
        SetPausedText(false);
        return;
    }
    if (state != 0)
        stopRequested = true;
}

void RepeatMarking_Galvo::on_pbFrame_clicked()
{
    if (!protocol || !protocol->IsGalvo() || state != 0)
        return;
    if (hooks.frameJob && hooks.frameJob())
        on_pbStart_clicked();
}

// Stop is asked before frame and start, and at most one input is acted on per poll. The slots are
// queued instead of called because they can open modal boxes, which would otherwise run inside the
// timer handler.
void RepeatMarking_Galvo::PollInputs()
{
    if (!protocol)
        return;
    if (protocol->IsExternalStopTriggered()) {
        if (ui->pbStop->isEnabled())
            QTimer::singleShot(0, this, &RepeatMarking_Galvo::on_pbStop_clicked);
    } else if (protocol->IsExternalFrameTriggered()) {
        if (ui->pbFrame->isEnabled())
            QTimer::singleShot(0, this, &RepeatMarking_Galvo::on_pbFrame_clicked);
    } else if (protocol->IsExternalStartTriggered()) {
        if (ui->pbStart->isEnabled())
            QTimer::singleShot(0, this, &RepeatMarking_Galvo::on_pbStart_clicked);
    }
}

void RepeatMarking_Galvo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == runTimer)
        RunStep();
    else if (event->timerId() == inputTimer)
        PollInputs();
    else
        QDialog::timerEvent(event);
}

void RepeatMarking_Galvo::reject()
{
    if (state != 0) {
        if (!MessageBoxQuestion(tr("Stop marking?"),
                                tr("Repeat marking is running.\nStop it and close the window?"), true, false, this))
            return;
        // AbandonRun reads paused to decide whether to stop the board, so the flag is cleared only
        // afterwards. EnterIdle then ends the timer and restores the buttons.
        AbandonRun();
        EnterIdle();
        SetPausedText(false);
    }
    QDialog::reject();
}

void RepeatMarking_Galvo::on_RepeatMarking_Galvo_finished(int)
{
    // Edits made since the last start are read first so that they are saved too.
    ReadRunSettings();
    if (!profile)
        return;
    profile->SetInt(QStringLiteral("RepeatMark_Motor"), selectedMotor);
    profile->SetInt(QStringLiteral("RepeatMark_Count"), count);
    profile->SetFloat(QStringLiteral("RepeatMark_Increment"), increment);
    profile->SetInt(QStringLiteral("RepeatMark_Delay"), delay);
    profile->SetBool(QStringLiteral("RepeatMark_Return"), returnFlag);
}
