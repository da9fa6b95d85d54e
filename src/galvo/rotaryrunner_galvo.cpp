/*
 * Marks a job round a cylinder by cutting the plan into slices, turning the rotary to each and
 * sending one job per slice. on_pbStart_clicked puts the form into the settings, plans the slices
 * and starts a zero-interval timer, and RunStep then takes the run one state further at a time
 * until FinishRunState returns it to 0. The pause and stop buttons mostly raise request flags,
 * which RunStep acts on in the states that allow it. The settings keep unconverted lengths while
 * the form shows display units, with DistanceFactor between the two. A second timer polls the
 * external inputs and queues the same slots as the buttons.
 */
#include "galvo/rotaryrunner_galvo.h"

#include <QDebug>
#include <QCoreApplication>
#include <QTimerEvent>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <algorithm>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/shapetosubpaths.h"
#include "document/sublayer.h"
#include "foundation/rect2.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/protocol_galvo.h"
#include "galvo/rotaryrunner_frame.h"
#include "galvo/rotarysetupdialog_galvo.h"
#include "gcode/joboutputoptions.h"
#include "planning/cutbuilder.h"
#include "ui_rotaryrunner_galvo.h"

namespace {

// The run timer has an interval of zero, so a waiting state that returned at once would keep the
// UI thread busy. One millisecond per tick eases that and still lets events through.
void RrSleep() { QThread::msleep(1); }

// True means that the start or resume must be given up and that the user has already been told
// why. A null protocol counts as a closed door, so callers check the pointer themselves.
bool RrDoorOpen(Protocol* protocol, QWidget* parent)
{
    if (!protocol || !protocol->IsDoorOpen())
        return false;
    MessageBoxCritical(QCoreApplication::translate("RotaryRunner_Galvo", "Cannot start with door open"),
                       QCoreApplication::translate("RotaryRunner_Galvo",
                                                   "Please close door / check the door switch and try again"),
                       false, false, parent);
    return true;
}

// Rounds to the nearest step, where a plain cast would cut 99.99 down to 99 instead of giving 100.
int RrRound(double v) { return int(std::lround(v)); }

} // namespace

RotaryRunner_Galvo::RotaryRunner_Galvo(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::RotaryRunner_Galvo>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    InitGalvoRotarySettings(settings);
    const QString unit = CurrentDisplayUnits().distanceLabel;
    // The values are in the settings' own unit and are multiplied by DistanceFactor() for display,
    // so a factor of 0.5 would show the default of 5 as 2.5.
    struct Box { QDoubleSpinBox* box; float min, max, step, value; };
    for (const Box& b : {Box{ui->sbSplitSize, 0.01f, 100, 1, 5}, Box{ui->sbOverlap, 0, 5, 0.1f, 0.1f},
                         Box{ui->sbObjDiameter, 0, 1000, 5, 50}, Box{ui->sbMaxShapeSize, 0.01f, 100, 1, 5},
                         Box{ui->sbOutputCenter, 0, 600, 1, 0}, Box{ui->sbJogDist, 0, 1000, 2.5f, 5}}) {
        // Blocked so that ranges and defaults set here do not reach the valueChanged slots, which
        // write into the settings.
        const QSignalBlocker block(b.box);
        SetupDistanceSpinBox(b.box, b.min, b.max, b.step, 3);
        b.box->setSuffix(QLatin1Char(' ') + unit);
        b.box->setValue(double(b.value * DistanceFactor()));
    }
    // A diameter of zero gives no circumference to turn by.
    ui->sbObjDiameter->setMinimum(0.1 * double(DistanceFactor()));
    // The largest shape size matters only when whole shapes are run;
    // on_cbRunWholeShapes_stateChanged keeps the box in step with that choice.
    ui->sbMaxShapeSize->setEnabled(false);
}

RotaryRunner_Galvo::~RotaryRunner_Galvo()
{
    // The timers go first, so no further tick can enter RunStep. With runTimer back at 0,
    // FinishRunState skips its own killTimer.
    if (runTimer)
        killTimer(runTimer);
    if (inputTimer)
        killTimer(inputTimer);
    runTimer = inputTimer = 0;
    if (state != 0)
        AbandonRun();
}

// Keeps the pointers without taking ownership, so the objects must outlive the dialog. Call it
// before the first show, because showEvent already reads the settings from the protocol and the
// layers from the plan.
void RotaryRunner_Galvo::Setup(Protocol* p, DeviceProfile* d, CutBuilder* b, const QList<Shape*>& s,
                               const Matrix2x3& t)
{
    protocol = p;
    device = d;
    plan = b;
    shapes = s;
    transform = t;
}

float RotaryRunner_Galvo::DistanceFactor() const
{
    // Multiply by this to show a length and divide by it to read one back. A factor of zero or
    // less becomes 1, so that those divisions stay defined.
    const float f = CurrentDisplayUnits().distanceFactor;
    return f > 0 ? f : 1.0f;
}

// The protocol's own profile goes before the one given to Setup, and with neither the field size
// is 0 by 0. The result depends on the settings and positionSteps of the moment, so call it after
// the form has been read.
RotaryGeometry RotaryRunner_Galvo::Geometry() const
{
    const DeviceProfile* profile = protocol && protocol->GetDeviceProfile() ? protocol->GetDeviceProfile() : device;
    return RotaryPlanning::MakeGeometry(settings, positionSteps, profile ? profile->Width : 0,
                                        profile ? profile->Height : 0);
}

void RotaryRunner_Galvo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event again when a hidden window returns, and loading again then would
    // overwrite what the user has typed.
    if (!firstShow)
        return;
    firstShow = false;
    LoadRotarySettings();
    // Needs the loaded form, since the check reads the split size, overlap and diameter from the
    // boxes.
    on_pbSanityCheck_clicked();
    inputTimer = startTimer(50, Qt::CoarseTimer);
}

void RotaryRunner_Galvo::LoadRotarySettings()
{
    // Keys the device lacks take the record's defaults.
    GalvoRotarySettings stored;
    InitGalvoRotarySettings(stored);
    // The result is kept because StoreForm writes nothing back after a failed read. Otherwise
    // closing the dialog would replace the device's record with defaults.
    settingsLoaded = protocol && protocol->GetGalvoRotarySettings(stored);
    if (settingsLoaded)
        settings = stored;
    else
        qDebug() << "Failed to retrieve rotary settings";
    const float f = DistanceFactor();
    ui->sbSplitSize->setValue(double(settings.splitSize * f));
    ui->sbOverlap->setValue(double(settings.splitOverlap * f));
    ui->sbMaxShapeSize->setValue(double(settings.maxShapeSize * f));
    ui->sbObjDiameter->setVisible(settings.isChuck);
    ui->lblObjDiameter->setVisible(settings.isChuck);
    if (settings.isChuck) {
        // Showing the stored diameter must not run the slot that writes settings.diameter from the
        // box.
        const QSignalBlocker block(ui->sbObjDiameter);
        ui->sbObjDiameter->setValue(double(settings.diameter * f));
    }
    // A centre of -1 stands for none chosen and becomes the middle of the field across the axis
    // setting: the width for axis 0, the height otherwise. A width of 110 gives 55. Without a
    // profile the value stays as it is.
    if (settings.outputCenter == -1.0f) {
        const DeviceProfile* profile = protocol ? protocol->GetDeviceProfile() : device;
        if (profile)
            settings.outputCenter = (settings.axis == 0 ? profile->Width : profile->Height) / 2;
    }
    ui->sbOutputCenter->setValue(double(settings.outputCenter * f));
    // A position that cannot be read counts as 0, so the readout and the planning still have a
    // defined starting point.
    positionSteps = 0;
    int read = 0;
    if (protocol && protocol->ReadAxisPosition(0, 500, read))
        positionSteps = read;
    // Turns steps into distance along the surface: 1250 of 5000 steps at a diameter of 50 is a
    // quarter of 157.08, so 39.27. The test for zero steps avoids the division.
    positionMm = settings.steps != 0 ? float(positionSteps) / settings.steps * RotaryPlanning::kPi * settings.diameter
                                     : 0.0f;
    ShowPosition();
    ui->cbRunWholeShapes->setChecked(settings.splitByShape);
    ui->sbMaxShapeSize->setEnabled(settings.splitByShape);
    ui->rbRunByShapes->setChecked(!settings.runWholeSlice);
    ui->rbRunBySlices->setChecked(settings.runWholeSlice);
    UpdateMinSplitWarning();
}

void RotaryRunner_Galvo::ShowPosition()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    const int decimals = units.mode <= 1 ? 3 : 5;
    ui->lblPosition->setText(QStringLiteral("Pos: %0%1")
                                 .arg(QString::number(double(positionMm * DistanceFactor()), 'f', decimals),
                                      units.distanceLabel));
}

void RotaryRunner_Galvo::UpdateElapsedTime()
{
    // The clock restarts on each resume and accumulated carries the time from before the pause, so
    // paused time is not counted.
    const float t = float(elapsed.elapsed()) / 1000.0f + accumulated;
    // This runs on nearly every tick, so the label is touched only when the whole second changes.
    if (int(t) == int(elapsedShown))
        return;
    elapsedShown = t;
    // 3725 seconds give 1 hour, 2 minutes and 5 seconds, shown as 1:02:05; 125 seconds have no
    // hour and show as 2:05.
    const int s = int(t);
    const int h = s / 3600;
    const int m = (s / 60) % 60;
    const int sec = s % 60;
    if (h == 0)
        ui->lblTime->setText(tr("Elapsed time: %1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0')));
    else
        ui->lblTime->setText(tr("Elapsed time: %1:%2:%3")
                                 .arg(h)
                                 .arg(m, 2, 10, QLatin1Char('0'))
                                 .arg(sec, 2, 10, QLatin1Char('0')));
}

// The rotary cannot turn by less than one step, which is the circumference over the steps per
// turn. A diameter of 50 with 100 steps gives 1.571, so a split size of 1 shows the message and
// one of 5 clears it. Steps of zero or less give a step of 0 and no message.
void RotaryRunner_Galvo::UpdateMinSplitWarning()
{
    const float circumference = RotaryPlanning::kPi * settings.diameter;
    const float step = settings.steps > 0 ? circumference / settings.steps : 0;
    if (step <= settings.splitSize) {
        ui->lblStatus->clear();
        return;
    }
    const DisplayUnits& units = CurrentDisplayUnits();
    ui->lblStatus->setText(tr("Smallest possible split size is %1 %2")
                               .arg(QString::number(double(step * DistanceFactor()), 'f', units.mode <= 1 ? 3 : 5),
                                    units.distanceLabel));
}

void RotaryRunner_Galvo::StoreForm()
{
    if (!settingsLoaded)
        return;
    const float f = DistanceFactor();
    // Without a chuck the box is hidden and was not filled from the settings, so its value must
    // not replace the stored diameter. The same test guards the other places that read this box.
    if (settings.isChuck)
        settings.diameter = float(ui->sbObjDiameter->value()) / f;
    settings.splitSize = float(ui->sbSplitSize->value()) / f;
    settings.splitOverlap = float(ui->sbOverlap->value()) / f;
    settings.splitByShape = ui->cbRunWholeShapes->isChecked();
    settings.runWholeSlice = ui->rbRunBySlices->isChecked();
    settings.maxShapeSize = float(ui->sbMaxShapeSize->value()) / f;
    settings.outputCenter = float(ui->sbOutputCenter->value()) / f;
    if (protocol)
        protocol->SetGalvoRotarySettings(settings);
}

// QDialog emits finished for accept and reject alike, so the form is kept however the dialog is
// closed.
void RotaryRunner_Galvo::on_RotaryRunner_Galvo_finished(int) { StoreForm(); }

void RotaryRunner_Galvo::on_cbRunWholeShapes_stateChanged(int)
{
    ui->sbMaxShapeSize->setEnabled(ui->cbRunWholeShapes->isChecked());
}

void RotaryRunner_Galvo::on_sbSplitSize_valueChanged(double value)
{
    settings.splitSize = float(value) / DistanceFactor();
    UpdateMinSplitWarning();
}

void RotaryRunner_Galvo::on_sbObjDiameter_valueChanged(double value)
{
    settings.diameter = float(value) / DistanceFactor();
    UpdateMinSplitWarning();
}

// Makes sure the plan can be used before Start or Frame reads it. planValid begins as true, so the
// plan handed to Setup serves as it is until afterRun asks for a rebuild. Both callers check that
// plan is not null, and a failed build leaves planValid false, so the next attempt builds again.
bool RotaryRunner_Galvo::EnsurePlan()
{
    if (planValid)
        return true;
    bool built = false;
    if (hooks.rebuildPlan) {
        built = hooks.rebuildPlan(*plan);
    } else {
        plan->Clear();
        plan->Build(QList<Shape*>(shapes), plan->anchor, protocol, transform);
        built = !plan->aborted;
    }
    if (!built)
        return false;
    planValid = true;
    return true;
}

void RotaryRunner_Galvo::on_pbStart_clicked()
{
    if (state != 0 || !protocol || !plan)
        return;
    if (RrDoorOpen(protocol, this))
        return;
    // Disabled before the plan is built, and PollInputs looks at this button too, so a second
    // start cannot be queued meanwhile. Each early return below has to enable it again; after a
    // successful start FinishRunState does so.
    ui->pbStart->setEnabled(false);
    if (!EnsurePlan()) {
        ui->pbStart->setEnabled(true);
        return;
    }
    // The form into the record; settings that cannot turn the rotary by a
    // whole step are refused before anything moves.
    const float f = DistanceFactor();
    settings.splitSize = float(ui->sbSplitSize->value()) / f;
    settings.splitOverlap = float(ui->sbOverlap->value()) / f;
    settings.maxShapeSize = float(ui->sbMaxShapeSize->value()) / f;
    if (settings.isChuck)
        settings.diameter = float(ui->sbObjDiameter->value()) / f;
    settings.outputCenter = float(ui->sbOutputCenter->value()) / f;
    settings.runWholeSlice = ui->rbRunBySlices->isChecked();
    settings.splitByShape = ui->cbRunWholeShapes->isChecked();
    const QString problem = RotaryPlanning::SettingsProblem(settings);
    if (!problem.isEmpty()) {
        MessageBoxWarning(tr("Rotary settings"), problem, false, false, this);
        ui->pbStart->setEnabled(true);
        return;
    }
    // From here on each way out has to clear this flag. The empty-plan branch does it itself, and
    // a started run leaves it to RunStep and FinishRunState.
    MultiJobRunActive.store(true);
    protocol->SetGalvoRotarySettings(settings);

    // Kept for the whole run, because RunStep needs the same geometry for the marking centres and
    // the position readout as the planning used.
    geometry = Geometry();
    RotaryPlanning::PlanOptions options;
    // A slice is at least one motor step wide. With a diameter of 50 and 5000 steps one step is
    // 0.0314, so a split size of 0.01 is raised to that.
    options.split = std::max(settings.splitSize, geometry.circumference / settings.steps);
    options.overlap = settings.splitOverlap;
    options.maxShapeSize = settings.maxShapeSize;
    options.splitByShape = settings.splitByShape;
    options.runWholeSlice = settings.runWholeSlice;
    // Groups the shapes by the priority of their layer when the plan is ordered by layer; shapes
    // without a layer fall into group 0.
    if (plan->options & CutBuilder::ByLayer)
        options.groupOf = [](Shape* s) { return s->layer ? int(s->layer->priority) : 0; };
    RotaryPlanning::Plan planned = RotaryPlanning::PlanSlices(plan->shapes, geometry, options);
    slices = std::move(planned.slices);
    // Nothing has been started yet, as state is still 0 and there is no run timer, so only the
    // flag and the button need undoing.
    if (slices.empty()) {
        MultiJobRunActive.store(false);
        MessageBoxWarning(tr("Nothing to mark"), tr("The job has no paths to mark on the rotary."), false, false,
                          this);
        ui->pbStart->setEnabled(true);
        return;
    }

    sliceCount = int(slices.size());
    currentSlice = 0;
    // The rotary already stands at positionSteps, so a first slice at that position is marked
    // without a move.
    lastCommanded = positionSteps;
    stopPressed = stopRequested = pauseRequested = false;
    runTimer = startTimer(0, Qt::CoarseTimer);
    state = 1;
    // Only the button is blocked. Escape and the window's close still reach reject, which asks
    // before it stops the run.
    if (QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close))
        close->setEnabled(false);
}

// The flag and the caption change together, because on_pbPause_clicked decides by the flag whether
// a press means pause or resume.
void RotaryRunner_Galvo::SetPausedText(bool nowPaused)
{
    paused = nowPaused;
    ui->pbPause->setText(nowPaused ? tr("Resume") : tr("Pause"));
}

// Takes one step per timer tick; a state that waits for the machine returns and is tried again on
// the next tick. State 1 resets the clock, 2 turns the rotary, 3 waits for the turn, 6 sends the
// slice's job and 7 watches it, then goes back to 2 or on to the closing job. State 4 waits for
// that job and sends the return move, and 5 waits for the move to end.
void RotaryRunner_Galvo::RunStep()
{
    if (!protocol) {
        FinishRunState();
        return;
    }
    switch (state) {
    case 0:
        FinishRunState();
        return;
    case 1:
        currentSlice = 0;
        elapsed.start();
        elapsedShown = accumulated = 0;
        state = 2;
        return;
    case 2: {
        UpdateElapsedTime();
        // The rotary must not turn while a job is still marking, or the object would move under
        // the beam.
        if (protocol->IsJobRunning())
            return;
        // No job is running at this point, so a stop can end the run without a command to the
        // machine.
        if (stopRequested) {
            stopRequested = false;
            FinishRunState();
            return;
        }
        const RotarySlice& slice = slices[size_t(currentSlice)];
        // Two slices in a row can have the same position, and the second then goes straight to
        // marking.
        if (slice.steps == lastCommanded) {
            state = 6;
            return;
        }
        // A move that is not accepted leaves both state and lastCommanded as they were, so the
        // next tick sends it again.
        if (protocol->MoveAxis(0, settings.minSpeed, settings.maxSpeed, settings.accelTime, slice.steps, false)) {
            lastCommanded = slice.steps;
            ui->lblStatus->setText(tr("Processing slice %0 of %1").arg(currentSlice + 1).arg(sliceCount));
            state = 3;
        }
        return;
    }
    case 3:
        UpdateElapsedTime();
        // Marking waits until the axis is at rest, since a job sent during the turn would land on
        // a moving surface.
        if (protocol->IsAxisMoving() || protocol->IsJobRunning()) {
            RrSleep();
            return;
        }
        state = 6;
        return;
    case 6: {
        UpdateElapsedTime();
        if (protocol->IsJobRunning())
            return;
        if (stopRequested) {
            stopRequested = false;
            FinishRunState();
            return;
        }
        RotarySlice& slice = slices[size_t(currentSlice)];
        // A slice without shapes sends no job. State 7 then finds nothing running and moves on to
        // the next slice.
        if (!slice.shapes.isEmpty()) {
            // The slice's shapes keep the plan's settings as their layers.
            CutBuilder job;
            job.shapes = slice.shapes;
            // Cleared before the last slice's job is built, so that job and the closing one are
            // built with the flag off. A run of one slice therefore builds its only job that way.
            if (currentSlice == sliceCount - 1)
                MultiJobRunActive.store(false);
            JobOutputOptions options;
            options.rotaryEnabled = true;
            QByteArray data;
            const DeviceProfile* profile = protocol->GetDeviceProfile() ? protocol->GetDeviceProfile() : device;
            float cx = profile ? profile->Width / 2 : 0;
            float cy = profile ? profile->Height / 2 : 0;
            // Both coordinates start at the middle of the field and only one is replaced. In a
            // field of 110 by 110 with alongX set, cy stays 55 and cx becomes axisCentre.
            const float axisCentre = RotaryPlanning::MarkingCentre(slice, geometry, settings.outputCenter);
            (geometry.alongX ? cx : cy) = axisCentre;
            if (auto* galvo = qobject_cast<Protocol_Galvo*>(protocol))
                galvo->BuildGalvoJob(job, options, data, 0, cx, cy);
            // Both lists that refer to the shapes are emptied before ownedShapes, so neither still
            // names a shape once that one is cleared.
            job.shapes.clear();
            slice.shapes.clear();
            slice.ownedShapes.clear();
        }
        // Taken from lastCommanded, because positionSteps keeps the position from before the run
        // for the return move.
        positionMm = float(lastCommanded) / settings.steps * geometry.circumference;
        ShowPosition();
        state = 7;
        return;
    }
    case 7: {
        UpdateElapsedTime();
        // A paused run has to stay here even if the protocol reports no running job, or the next
        // slice would begin during the pause.
        if (protocol->IsJobRunning() || paused) {
            if (pauseRequested) {
                // The request is dropped only once the machine accepts it, so a failed pause is
                // tried again on the next tick. The stop below works the same way.
                if (protocol->Pause()) {
                    pauseRequested = false;
                    SetPausedText(true);
                    // The time shown so far is saved here, because the resume starts the clock
                    // again from zero.
                    accumulated = elapsedShown;
                } else {
                    qDebug() << "pause request failed";
                }
            } else if (stopRequested) {
                if (protocol->Stop()) {
                    stopRequested = false;
                    SetPausedText(false);
                    FinishRunState();
                } else {
                    qDebug() << "stop request failed";
                }
            } else if (paused) {
                RrSleep();
            } else if (protocol->IsPaused()) {
                // A pause that was not requested through the dialog is picked up here, so that the
                // button offers Resume.
                accumulated = elapsedShown;
                SetPausedText(true);
            } else {
                RrSleep();
            }
            return;
        }
        // With three slices the indexes are 0 to 2, so the count reaches 3 after the last one and
        // the closing job follows.
        ++currentSlice;
        if (currentSlice < sliceCount) {
            state = 2;
            return;
        }
        // The closing job: the board's end of the run, at the field centre.
        CutBuilder closing;
        JobOutputOptions options;
        QByteArray data;
        const DeviceProfile* profile = protocol->GetDeviceProfile() ? protocol->GetDeviceProfile() : device;
        if (auto* galvo = qobject_cast<Protocol_Galvo*>(protocol))
            galvo->BuildGalvoJob(closing, options, data, 0, profile ? profile->Width / 2 : 0,
                                 profile ? profile->Height / 2 : 0);
        state = 4;
        return;
    }
    case 4:
        // The return move must wait for the closing job, and a pause holds it back as well.
        if (protocol->IsJobRunning() || paused) {
            RrSleep();
            return;
        }
        if (settings.returnToStart) {
            // positionSteps has not changed since the start, so it is the place to go back to;
            // returnSpeed takes the place of the usual maximum speed.
            protocol->MoveAxis(0, settings.minSpeed, settings.returnSpeed, settings.accelTime, positionSteps, false);
            positionMm = float(positionSteps) / settings.steps * geometry.circumference;
            ShowPosition();
        }
        state = 5;
        return;
    case 5:
        // FinishRun is called only after the rotary has come to rest and no job is left.
        if (protocol->IsAxisMoving() || protocol->IsJobRunning())
            return;
        FinishRunState();
        return;
    default:
        FinishRunState();
        return;
    }
}

// The common end of completed, stopped and abandoned runs. It brings the form, the timer and the
// state back to where Start can be pressed again.
void RotaryRunner_Galvo::FinishRunState()
{
    slices.clear();
    // A stopped run does not call afterRun, so nothing advances for a job that was not completed.
    if (!stopPressed) {
        bool rebuild = false;
        if (hooks.afterRun)
            rebuild = hooks.afterRun();
        planValid = !rebuild;
    }
    if (QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close))
        close->setEnabled(true);
    if (runTimer)
        killTimer(runTimer);
    runTimer = 0;
    pauseRequested = false;
    ui->lblStatus->clear();
    ui->pbStart->setEnabled(true);
    state = 0;
    if (protocol && protocol->IsGalvo())
        if (auto* galvo = qobject_cast<Protocol_Galvo*>(protocol))
            galvo->FinishRun();
    // Repeated here because a run stopped early has not reached the last slice, where RunStep
    // clears the flag.
    MultiJobRunActive.store(false);
}

void RotaryRunner_Galvo::AbandonRun()
{
    // Set first, so that FinishRunState treats the run as stopped and leaves afterRun alone.
    stopPressed = true;
    if (protocol && (protocol->IsJobRunning() || paused))
        protocol->Stop();
    // FinishRunState touches the form, which still exists here.
    FinishRunState();
}

void RotaryRunner_Galvo::on_pbPause_clicked()
{
    if (state == 0 || !protocol)
        return;
    if (!paused) {
        // Only asks for the pause. RunStep sends it in state 7, so a press while the rotary is
        // turning takes effect once the slice is being marked.
        pauseRequested = true;
        return;
    }
    if (RrDoorOpen(protocol, this))
        return;
    if (protocol->IsPaused()) {
        if (!protocol->Resume())
            return;
        elapsed.start();
        // Gives the machine up to 250 ms to leave its pause. If RunStep still saw IsPaused, it
        // would mark the run as paused again right after the resume.
        const qint64 until = Clock::SteadyMs() + 250;
        while (protocol->IsPaused() && Clock::SteadyMs() < until)
            QThread::msleep(10);
    } else {
        // The machine is no longer paused, so no Resume is sent; only the clock and the button
        // have to follow.
        elapsed.start();
    }
    SetPausedText(false);
}

void RotaryRunner_Galvo::on_pbStop_clicked()
{
    if (!protocol)
        return;
    stopPressed = true;
    if (paused) {
        // During a pause the stop goes out at once. If it fails, the request stays for RunStep to
        // try again.
        if (protocol->Stop())
            FinishRunState();
        else
            stopRequested = true;
        SetPausedText(false);
        return;
    }
    // The running state machine ends the run itself, between slices in states 2 and 6 or through
    // Stop in state 7.
    if (state != 0)
        stopRequested = true;
}

// Sends the whole new position, not the distance jogged. With a diameter of 50 and 5000 steps,
// position 5 is 5 / 157.08 * 5000 = 159.15, so 159 steps. A circumference of zero leaves
// positionSteps as it was.
void RotaryRunner_Galvo::Jog(float newPositionMm)
{
    positionMm = newPositionMm;
    const float circumference = RotaryPlanning::kPi * settings.diameter;
    if (circumference > 0)
        positionSteps = RrRound(double(positionMm / circumference * settings.steps));
    if (protocol)
        protocol->MoveAxis(0, settings.minSpeed, settings.maxSpeed, settings.accelTime, positionSteps, false);
    ShowPosition();
}

void RotaryRunner_Galvo::on_pbJogPos_clicked()
{
    Jog(positionMm + float(ui->sbJogDist->value()) / DistanceFactor());
}

void RotaryRunner_Galvo::on_pbJogNeg_clicked()
{
    Jog(positionMm - float(ui->sbJogDist->value()) / DistanceFactor());
}

void RotaryRunner_Galvo::on_pbJogZero_clicked()
{
    // Jog does not work out the steps when the circumference is zero, so they are set here for the
    // move to aim at 0 in that case too.
    positionSteps = 0;
    Jog(0);
}

void RotaryRunner_Galvo::on_pbSetZero_clicked()
{
    // Jog adds to positionMm, so from here on jogs and the readout count from this point.
    positionMm = 0;
    positionSteps = 0;
    if (protocol)
        protocol->MoveAxis(0, settings.minSpeed, settings.maxSpeed, settings.accelTime, 0, true);
    ShowPosition();
}

void RotaryRunner_Galvo::on_pbShowCenter_clicked()
{
    settings.outputCenter = float(ui->sbOutputCenter->value()) / DistanceFactor();
    if (!protocol)
        return;
    float wa = 0;
    if (AppState* app = AppState::Current())
        wa = app->workArea.width;
    if (wa <= 0 && protocol->GetDeviceProfile())
        wa = protocol->GetDeviceProfile()->Width;
    // Axis 0 puts the line at x = c and any other value puts it at y = c. With wa at 110 it starts
    // at 10 and is 90 long, which leaves 10 at both ends.
    const float c = settings.outputCenter;
    // A line framed as a rectangle of no width.
    const Rect2 line = settings.axis == 0 ? Rect2(c, 10, 0, wa - 20) : Rect2(10, c, wa - 20, 0);
    JobOutputOptions options;
    protocol->ShowFrame(line, options, 3000, 0, false, false);
}

void RotaryRunner_Galvo::on_pbSetup_clicked()
{
    if (state != 0)
        return;
    // The set-up dialog reads its values from the protocol, so this form has to be stored before
    // it opens, and loaded again after it closes.
    StoreForm();
    RotarySetupDialog_Galvo setup(this);
    setup.Setup(protocol, device);
    setup.SetHideEnable(true);
    if (hooks.runModal)
        hooks.runModal(&setup);
    else
        setup.exec();
    LoadRotarySettings();
}

void RotaryRunner_Galvo::on_pbSanityCheck_clicked()
{
    if (!plan)
        return;
    const float f = DistanceFactor();
    settings.splitSize = float(ui->sbSplitSize->value()) / f;
    settings.splitOverlap = float(ui->sbOverlap->value()) / f;
    if (settings.isChuck)
        settings.diameter = float(ui->sbObjDiameter->value()) / f;
    settings.splitByShape = ui->cbRunWholeShapes->isChecked();
    const float step = settings.steps > 0 ? RotaryPlanning::kPi * settings.diameter / settings.steps : 0;
    // The same slice width that Start would use: the split size, but at least one step.
    const float e = std::max(settings.splitSize, step);
    QString text;
    for (const auto& layer : plan->settings) {
        const SubLayer& sub = layer->GetSubLayer();
        if (sub.type != 1 && sub.type != 4)
            continue;
        const QString name = layer->name;
        const int number = 0;
        if (settings.splitByShape && sub.scanOpt != 0)
            text += tr("Layer %0 sub %1 is not set to fill shapes individually,\n    but your rotary is set to run "
                       "whole shapes.\n\n")
                        .arg(name)
                        .arg(number);
        // The angle advice is given only for slices up to 5 wide. Axis 0 objects to 0 and 180,
        // axis 1 to 90 and 270, and an angle such as 45 passes for both.
        if (e <= 5) {
            if (settings.axis == 0 && (sub.angle == 0 || sub.angle == 180))
                text += tr("Layer %0 sub %1 is scanning horizontally, along the direction\n   of rotation - it would "
                           "work better to use a scan angle of 90 or 270\n\n")
                            .arg(name)
                            .arg(number);
            if (settings.axis == 1 && (sub.angle == 90 || sub.angle == 270))
                text += tr("Layer %0 sub %1 is scanning vertically, along the direction\n   of rotation - it would "
                           "work better to use a scan angle of 0 or 180\n\n")
                            .arg(name)
                            .arg(number);
        }
    }
    // Nothing appears when no issue was found, which matters because this also runs at the first
    // show.
    if (!text.isEmpty())
        MessageBoxWarning(tr("Possible issues found"), text, false, false, this);
}

void RotaryRunner_Galvo::on_pbFrame_clicked()
{
    if (!plan || !protocol || state != 0)
        return;
    if (!EnsurePlan()) {
        ui->pbStart->setEnabled(true);
        return;
    }
    // The design shapes behind the plan, each once, as paths.
    QList<Shape*> sources;
    // Several plan entries can come from one design shape, which would then be framed more than
    // once. Entries with no source are skipped.
    for (Shape* entry : plan->shapes) {
        Shape* const* found = plan->sourceShapes.Find(entry);
        Shape* source = found ? *found : nullptr;
        if (source && !sources.contains(source))
            sources.append(source);
    }
    // Owns the converted outlines, while pathList only points to them. It therefore has to stay
    // alive for as long as that list is in use.
    std::vector<std::unique_ptr<PathShape>> paths;
    for (Shape* source : sources)
        ShapeToSubpaths(source, paths, 0.05f);
    QList<Shape*> pathList;
    for (auto& p : paths)
        pathList.append(p.get());

    const float f = DistanceFactor();
    settings.splitSize = float(ui->sbSplitSize->value()) / f;
    settings.splitOverlap = float(ui->sbOverlap->value()) / f;
    if (settings.isChuck)
        settings.diameter = float(ui->sbObjDiameter->value()) / f;
    settings.outputCenter = float(ui->sbOutputCenter->value()) / f;
    const QString problem = RotaryPlanning::SettingsProblem(settings);
    if (!problem.isEmpty()) {
        MessageBoxWarning(tr("Rotary settings"), problem, false, false, this);
        return;
    }
    protocol->SetGalvoRotarySettings(settings);
    const RotaryGeometry g = Geometry();
    std::vector<FrameSlice> frames = RotaryPlanning::PlanFrameSlices(
        pathList, g, RotaryPlanning::FrameBandWidth(settings.diameter, settings.splitSize), settings.outputCenter);
    if (frames.empty())
        return;
    RotaryRunner_Frame framing(this);
    framing.SetProtocol(protocol, settings);
    framing.SetSlices(std::move(frames));
    framing.exec();
    // Called after exec has returned, so the framing ends whichever way that dialog was closed.
    framing.EndFraming();
}

void RotaryRunner_Galvo::PollInputs()
{
    Protocol* current = protocol;
    if (!current)
        return;
    // The order sets the precedence when several inputs are active in one poll: stop, then frame,
    // then start. The slots are queued because they can open dialogs, which should not run inside
    // the timer event.
    if (current->IsExternalStopTriggered()) {
        if (ui->pbStop->isEnabled())
            QTimer::singleShot(0, this, &RotaryRunner_Galvo::on_pbStop_clicked);
    } else if (current->IsExternalFrameTriggered()) {
        if (ui->pbFrame->isEnabled() && state == 0)
            QTimer::singleShot(0, this, &RotaryRunner_Galvo::on_pbFrame_clicked);
    } else if (current->IsExternalStartTriggered()) {
        if (ui->pbStart->isEnabled())
            QTimer::singleShot(0, this, &RotaryRunner_Galvo::on_pbStart_clicked);
    }
}

void RotaryRunner_Galvo::timerEvent(QTimerEvent* event)
{
    // An idle runTimer is 0, which matches no event, because Qt gives running timers ids other
    // than zero.
    if (event->timerId() == runTimer)
        RunStep();
    else if (event->timerId() == inputTimer)
        PollInputs();
    else
        QDialog::timerEvent(event);
}

void RotaryRunner_Galvo::reject()
{
    if (state != 0) {
        if (!MessageBoxQuestion(tr("Stop marking?"), tr("Rotary marking is running.\nStop it and close the window?"),
                                true, false, this))
            return;
        // The run is ended before the dialog closes, so that StoreForm, called through finished,
        // runs with the state back at 0.
        AbandonRun();
        SetPausedText(false);
    }
    QDialog::reject();
}
