// The live framing dialog's controls: the mode buttons and check boxes, the
// frame timer that keeps the outline traced and watches the machine's
// inputs, and the jobs run from the dialog (start, repeat, pause, stop).
#include "machine/frameadvanced.h"

#include <QDebug>
#include <QThread>
#include <QTimerEvent>

#include "controller/protocol.h"
#include "foundation/clock.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "planning/cutbuilder.h"
#include "ui_frameadvanced.h"

namespace {

constexpr unsigned kFarJobCompleted = 1026;
// The pause, in milliseconds, put on both sides of the frame path reset after a job and once after
// a start. It blocks the dialog's thread.
constexpr int kFarSettleMs = 50;

} // namespace

void FrameAdvanced::SetHooks(Hooks given)
{
    hooks = std::move(given);
    if (hooks.setDialogDrivesJobs)
        hooks.setDialogDrivesJobs(true);
}

void FrameAdvanced::StartTimer()
{
    // A second startTimer would overwrite the id of the first, whose ticks timerEvent would then
    // no longer recognise and StopTimer could not end.
    if (!timerId)
        timerId = startTimer(kTickMs, Qt::CoarseTimer);
}

void FrameAdvanced::StopTimer()
{
    if (timerId)
        killTimer(timerId);
    timerId = 0;
}

void FrameAdvanced::StartFraming()
{
    StartTimer();
    if (protocol)
        protocol->ResetFramePath();
    UpdateModeStatus();
}

void FrameAdvanced::SendSelectedSet()
{
    const QVector<Point2>* set = selectedSet ? selectedSet : &noOutline;
    // Addresses are compared, not contents. A set refilled in place, or a changed offset, goes out
    // only after lastSentSet has been cleared. With nothing selected the address of noOutline is
    // compared, so the empty path is sent once and not on each tick.
    if (set == lastSentSet)
        return;
    protocol->SetFramePath(*set, rotaryCentreOffset.x + offset.x, rotaryCentreOffset.y + offset.y);
    lastSentSet = set;
}

// ---- the timer ----------------------------------------------------------------------------

void FrameAdvanced::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId) {
        QDialog::timerEvent(event);
        return;
    }
    if (!protocol || !protocol->IsConnected())
        return;
    const bool paused = protocol->IsPaused();
    // The label follows the state the machine reports, not the button click, so a pause made
    // elsewhere shows here too.
    if (paused != lastPaused) {
        ui->pbPause->setText(paused ? tr("Resume") : tr("Pause"));
        lastPaused = paused;
    }
    // jobRunning is the dialog's own view: it stays true after the machine has finished until
    // JobEnded has dealt with the end.
    if (!jobRunning) {
        // The input takes the same way as the button, so the door and stop-at checks apply. Start
        // may close the dialog or stop the timer, hence the return.
        if (protocol->IsExternalStartTriggered()) {
            qDebug("External start triggered (framing)");
            on_pbStart_clicked();
            return;
        }
        if (protocol->IsExternalStopTriggered()) {
            qDebug("External stop triggered (framing)");
            close();
            return;
        }
        SendSelectedSet();
        protocol->RunFrame();
        return;
    }
    if (protocol->IsJobRunning()) {
        if (protocol->IsExternalStopTriggered()) {
            // Set before Stop, so that JobEnded neither counts nor repeats the interrupted cycle.
            stopRequested = true;
            protocol->Stop();
            qDebug("External stop triggered (framing)");
        }
        return;
    }
    JobEnded();
}

// Reached from the first tick on which the machine no longer reports the job. It either starts the
// next cycle and leaves jobRunning set, or returns the dialog to framing.
void FrameAdvanced::JobEnded()
{
    if (!stopRequested) {
        if (protocol->IsGalvo() && hooks.waitJobFinished)
            hooks.waitJobFinished();
        SetRepeatCounter(RepeatCounter() + 1);
        UpdateRepeatCountLabel();
        PostLaserEvent(kFarJobCompleted);
        // The finished cycle is already counted here. With a repeat count of 3 and a counter
        // starting at 0, the tests are 1 < 3, 2 < 3 and 3 < 3, so three cycles run. The counter is
        // not reset at Start: beginning at 5, a single cycle runs.
        const bool again = ui->cbContinuous->isChecked() ||
                           (ui->cbRepeat->isChecked() && RepeatCounter() < unsigned(ui->sbRepeatCount->value()));
        if (again) {
            // A changed fill angle makes the kept plan stale, so it is built anew before the next
            // cycle. If that fails without closing the dialog, preparedJob is empty and control
            // falls through to framing.
            if (hooks.advanceAutoRotate && hooks.advanceAutoRotate()) {
                FreeCutBuilder();
                if (!PreparePlan() && result() == QDialog::Accepted) {
                    // Closed to show the shapes that stopped the plan.
                    jobRunning = false;
                    return;
                }
            }
            if (preparedJob) {
                if (hooks.runPlan)
                    hooks.runPlan(*preparedJob);
                return;
            }
        }
    }
    // Also reached after a stop. The outline is rebuilt with the plan dropped, so that the frame
    // matches what the next run will output.
    if (preparedJob && hooks.nextRunDiffers && hooks.nextRunDiffers()) {
        FreeCutBuilder();
        BuildFrameShapes();
    }
    qDebug("Restarting frame");
    ui->pbPause->setEnabled(false);
    ui->pbStop->setEnabled(false);
    jobRunning = false;
    jobTimer.invalidate();
    // An input that fired during the job does not start the next one.
    protocol->IsExternalStartTriggered();
    QThread::msleep(kFarSettleMs);
    protocol->ResetFramePath();
    QThread::msleep(kFarSettleMs);
    // Forgets what was sent before the reset, so the next tick hands the outline over again.
    lastSentSet = nullptr;
}

// ---- Start ------------------------------------------------------------------------------------

bool FrameAdvanced::WaitWhileBusy()
{
    const qint64 until = Clock::SteadyMs() + kBusyWaitMs;
    // A lost connection also ends the wait and counts as not busy. At 10 ms a turn, the bound
    // allows about 200 polls.
    while (protocol->IsConnected() && protocol->IsJobRunning()) {
        if (Clock::SteadyMs() >= until)
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool FrameAdvanced::PreparePlan()
{
    // A plan kept from an earlier run is reused; code that changes the job's output must drop it
    // first.
    if (preparedJob)
        return true;
    preparedJob = std::make_unique<CutBuilder>();
    const bool made = hooks.preparePlan && hooks.preparePlan(*preparedJob);
    if (made && !preparedJob->aborted)
        return true;
    // Read before the plan is freed, since the flag lives in it.
    const bool showProblems = preparedJob->showOpenShapes;
    FreeCutBuilder();
    if (showProblems) {
        // Sets the result to Accepted, by which JobEnded tells this case from a plain failure.
        accept();
        return false;
    }
    lastSentSet = nullptr;
    StartFraming();
    return false;
}

void FrameAdvanced::on_pbStart_clicked()
{
    if (!protocol || !protocol->IsConnected())
        return;
    if (protocol->IsDoorOpen()) {
        MessageBoxWarning(tr("Cannot start with door open"),
                          tr("Please close door / check the door switch and try again"), false, false, this);
        return;
    }
    if (jobRunning)
        return;
    // With a limit of 10, a counter of 9 still starts a job and a counter of 10 does not, until
    // the counter is reset.
    if (ui->cbStopAt->isEnabled() && ui->cbStopAt->isChecked() &&
        RepeatCounter() >= unsigned(ui->sbStopAt->value())) {
        qDebug("  Job start ignored because reached StopAt count");
        return;
    }
    protocol->StopFrame();
    StopTimer();
    // A machine that never reports the end of its job must not freeze the
    // window: after the bound the dialog says so and keeps framing.
    if (!WaitWhileBusy()) {
        UpdateModeStatus();
        const QString status = ui->lblModeStatus->text();
        ui->lblModeStatus->setText(status.isEmpty() ? tr("The machine is still busy")
                                                    : status + QLatin1Char('\n') + tr("The machine is still busy"));
        lastSentSet = nullptr;
        StartTimer();
        return;
    }
    if (!runJobs) {
        startRequested = true;
        accept();
        return;
    }
    bool rotaryOn = false;
    if (protocol->IsRotaryEnabled(rotaryOn) && rotaryOn) {
        rotaryStartRequested = true;
        accept();
        return;
    }
    if (hooks.confirmChecklist && !hooks.confirmChecklist()) {
        // Not started: the outline is traced again.
        lastSentSet = nullptr;
        StartTimer();
        return;
    }
    // Planning comes after every check that can refuse the start. On failure PreparePlan has
    // already closed the dialog or resumed framing.
    if (!PreparePlan())
        return;
    qDebug("Starting job");
    stopRequested = false;
    jobRunning = true;
    if (hooks.runPlan)
        hooks.runPlan(*preparedJob);
    ui->pbPause->setEnabled(true);
    ui->pbStop->setEnabled(true);
    qDebug("Job start ended");
    // Only after runPlan has returned: a tick before the machine reports the job would take it for
    // finished.
    StartTimer();
    jobTimer.start();
    QThread::msleep(kFarSettleMs);
}

// ---- the other controls ---------------------------------------------------------------------

void FrameAdvanced::on_FrameAdvanced_finished(int)
{
    StopTimer();
    if (protocol && !jobRunning)
        protocol->StopFrame();
}

void FrameAdvanced::on_pbFrame_clicked() { SetFrameMode(1); }

void FrameAdvanced::on_pbOFrame_clicked() { SetFrameMode(2); }

void FrameAdvanced::on_pbCFrame_clicked() { SetFrameMode(3); }

void FrameAdvanced::on_cbIndividually_stateChanged(int) { SelectFramePaths(); }

void FrameAdvanced::on_cbOutsideOnly_stateChanged(int) { SelectFramePaths(); }

void FrameAdvanced::on_cbToolLayersOnly_stateChanged(int) { SelectFramePaths(); }

void FrameAdvanced::on_cbRepeat_stateChanged(int)
{
    const bool on = ui->cbRepeat->isChecked();
    // Unchecking the other box runs its slot, which finds itself off and only disables its own
    // count, so the two slots do not call each other endlessly.
    if (on && ui->cbStopAt->isChecked())
        ui->cbStopAt->setChecked(false);
    ui->sbRepeatCount->setEnabled(on);
}

void FrameAdvanced::on_cbStopAt_stateChanged(int)
{
    const bool on = ui->cbStopAt->isChecked();
    if (on && ui->cbRepeat->isChecked())
        ui->cbRepeat->setChecked(false);
    ui->sbStopAt->setEnabled(on);
}

void FrameAdvanced::on_pbPause_clicked()
{
    if (!protocol || !jobRunning)
        return;
    if (!protocol->IsPaused()) {
        protocol->Pause();
    } else if (!protocol->IsDoorOpen()) {
        protocol->Resume();
    } else {
        MessageBoxWarning(tr("Cannot resume with door open"),
                          tr("Please close door / check the door switch and try again"), false, false, this);
    }
}

void FrameAdvanced::on_pbStop_clicked()
{
    if (!protocol || !jobRunning)
        return;
    // Only the request is made here; buttons and state change in JobEnded, once the machine
    // reports no job.
    stopRequested = true;
    protocol->Stop();
}

void FrameAdvanced::on_pbResetCounter_clicked()
{
    SetRepeatCounter(0);
    UpdateRepeatCountLabel();
}

void FrameAdvanced::on_cbImageBounds_stateChanged(int)
{
    if (protocol) {
        protocol->SetFramePath(QVector<Point2>{Point2(0.0f, 0.0f)}, rotaryCentreOffset.x + offset.x,
                               rotaryCentreOffset.y + offset.y);
    }
    // The rebuilt sets keep their addresses, so without this SendSelectedSet would see no change
    // and the single point would stay in place.
    lastSentSet = nullptr;
    imageBounds = ui->cbImageBounds->isChecked();
    BuildFrameShapes();
}
