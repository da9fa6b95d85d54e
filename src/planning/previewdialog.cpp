/*
 * Drives a simulation widget from a dialog's controls. SetPlan hands the widget a cut plan and
 * sizes the progress slider to its steps; after that the slider carries the position, whether the
 * user drags it, Play rewinds it or the playback timer advances it, and its handler updates the
 * picture and the time label. The on_ handlers are connected by name in setupUi, so renaming a
 * control or a handler breaks the link without a compile error. Results for the caller are filled
 * in before accept, and the finished handler then writes view options and window geometry to the
 * preferences.
 */
#include "planning/previewdialog.h"

#include <QCursor>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/filedialog.h"
#include "foundation/formatduration.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "planning/cutbuilder.h"
#include "planning/simulationwidget.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_previewdialog.h"

namespace {

// Null when there is no application state or it holds no protocol, so callers test the result
// before asking what the machine can do.
Protocol* CurrentProtocol()
{
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}

// Inches per millimetre.
constexpr double InchFactor = 1.0 / 25.4;

} // namespace

PreviewDialog::PreviewDialog(QWidget* parent)
    : QDialog(parent)
    , form(std::make_unique<Ui::PreviewDialog>())
{
    form->setupUi(this);
    const AppState* app = AppState::Current();
    form->cbBacklash->setChecked(app && app->previewBacklash);
    if (const Preferences* prefs = CurrentPreferences()) {
        form->cbShowTraversals->setChecked(prefs->PreviewShowTraversals);
        form->cbShadeByPower->setChecked(prefs->PreviewShadeByPower);
        form->cbInvert->setChecked(prefs->PreviewInverted);
        form->hsPlaySpeed->setValue(std::clamp(prefs->PreviewPlaySpeed, -3, 5));
    }
    // Ticking a box in code emits no clicked signal, so the handlers further down have not run and
    // the widget gets the values by hand. The speed handler is called directly because setValue
    // signals nothing when the value stays the same.
    SimulationWidget* w = Widget();
    w->showTraversals = form->cbShowTraversals->isChecked();
    w->shadeByPower = form->cbShadeByPower->isChecked();
    w->invert = form->cbInvert->isChecked();
    on_hsPlaySpeed_valueChanged(form->hsPlaySpeed->value());
    form->pbRunFromHere->setEnabled(false);
    // "Save Image" reads Shift from the click that pressed it.
    form->pbSaveImage->installEventFilter(this);
    // Runs for the dialog's whole life, every 50 ms; timerEvent does nothing with a tick while
    // playback is off.
    playTimerId = startTimer(50);
}

// Defined here, where the generated form class is complete, as the unique_ptr needs that to delete
// it.
PreviewDialog::~PreviewDialog() = default;

SimulationWidget* PreviewDialog::Widget() const
{
    return form->widget;
}

// The widget must take the plan first, since the slider's range is read from its step count. The
// slider opens at the last step, which shows the finished job, and running from here stays off
// until the user moves back.
void PreviewDialog::SetPlan(CutBuilder* plan, const Point2& start)
{
    SimulationWidget* w = Widget();
    w->SetPlan(plan, start, true);
    const int steps = w->stepCount;
    form->hsProgress->setMaximum(steps);
    // About one percent of the job per page, but at least one step: 5000 steps give 50, and 40
    // steps give 1 instead of 0.
    form->hsProgress->setPageStep(std::max(1, steps / 100));
    form->hsProgress->setValue(steps);
    form->pbRunFromHere->setEnabled(false);

    // A plan of negative images opens as white on black.
    int layers = 0;
    int negativeImages = 0;
    if (plan) {
        for (const auto& s : plan->settings) {
            ++layers;
            if (s->IsImage() && s->negative)
                ++negativeImages;
        }
    }
    // One setting may be something else, such as the outline cut around the images: 2 negative
    // images among 3 settings give 2 >= 2 and invert. The first test keeps a lone ordinary layer,
    // 0 >= 0, from inverting. Since setChecked does not emit clicked, the widget is updated here
    // too.
    if (negativeImages > 0 && negativeImages >= layers - 1) {
        form->cbInvert->setChecked(true);
        w->invert = true;
        w->RestartDrawing();
    }
    UpdateStats();
}

// Distances are held in millimetres and converted just for the text, then rounded to whole units:
// 254 mm shows as 10 in.
void PreviewDialog::UpdateStats()
{
    const SimulationWidget* w = Widget();
    const int mode = CurrentDisplayUnits().mode;
    const bool inches = mode >= 2 && mode <= 5;
    const double f = inches ? InchFactor : 1.0;
    const QString text = inches
        ? tr("Cut distance: %1 in (~%2)   Rapid moves: %3 in (~%4)   Total time estimated: %5",
             "preview info in inches")
        : tr("Cut distance: %1 mm (~%2)   Rapid moves: %3 mm (~%4)   Total time estimated: %5",
             "preview info in mm");
    form->lblCutStats->setText(text.arg(qRound64(w->cutDistance * f))
                                   .arg(FormatDuration(w->cutTime))
                                   .arg(qRound64(w->rapidDistance * f))
                                   .arg(FormatDuration(w->rapidTime))
                                   .arg(FormatDuration(w->totalTime)));
}

float PreviewDialog::SpeedFactorFor(int value)
{
    static constexpr float factors[] = {0.1f, 0.2f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 40.0f};
    // The slider value is shifted by 3 to index the table: -3 gives 0.1, 0 gives 1.0 and 5 gives
    // 40. Clamping keeps an outside value within the table.
    return factors[std::clamp(value, -3, 5) + 3];
}

QString PreviewDialog::SpeedLabel(float factor)
{
    // Slow speeds read as a divisor. The 0.4 keeps a reciprocal that lands just under a whole
    // number from being cut to the one below, so 0.2 gives 5.4 and then "/ 5".
    if (factor < 1.0f)
        return QStringLiteral("/ %1").arg(int(1.0f / factor + 0.4f));
    return QStringLiteral("x %1").arg(int(factor));
}

QList<QAction*> PreviewDialog::RunFromHereActions() const
{
    QList<QAction*> actions{form->actionStartFromHere};
    Protocol* protocol = CurrentProtocol();
    if (protocol && protocol->CanSend())
        actions.append(form->actionSendFromHere);
    if (protocol && protocol->SupportsJobFile())
        actions.append(form->actionSaveFromHere);
    return actions;
}

void PreviewDialog::on_pbOk_clicked()
{
    accept();
}

void PreviewDialog::on_hsProgress_valueChanged(int value)
{
    SimulationWidget* w = Widget();
    // Compared before currentStep is overwritten. Going back, or leaving step 0, starts the
    // drawing afresh; a move forward keeps what is already drawn and adds to it.
    if (value < w->currentStep || w->currentStep == 0)
        w->RestartDrawing();
    w->currentStep = value;
    w->drawingComplete = false;
    w->update();
    form->lblTime->setText(FormatDuration(double(value) / SimulationWidget::StepsPerSecond));
    form->pbRunFromHere->setEnabled(value < form->hsProgress->maximum());
}

void PreviewDialog::on_cbShowTraversals_clicked(bool checked)
{
    SimulationWidget* w = Widget();
    w->showTraversals = checked;
    w->RestartDrawing();
    w->update();
    if (Preferences* prefs = CurrentPreferences())
        prefs->PreviewShowTraversals = checked;
}

void PreviewDialog::on_cbShadeByPower_clicked(bool checked)
{
    SimulationWidget* w = Widget();
    w->shadeByPower = checked;
    w->RestartDrawing();
    w->update();
    if (Preferences* prefs = CurrentPreferences())
        prefs->PreviewShadeByPower = checked;
}

void PreviewDialog::on_cbInvert_clicked(bool checked)
{
    SimulationWidget* w = Widget();
    if (w->invert == checked)
        return;
    // Unlike the two view options above, this one is not written to the preferences at once but
    // waits for the dialog to be accepted.
    w->invert = checked;
    w->RestartDrawing();
    w->update();
}

void PreviewDialog::on_cbBacklash_clicked(bool checked)
{
    if (AppState* app = AppState::Current())
        app->previewBacklash = checked;
    Widget()->RestartDrawing();
    Widget()->update();
}

// View options are stored just when the dialog was accepted, which includes Escape, as
// keyPressEvent accepts on it. Closing the window by its frame rejects, and then only position and
// size are kept.
void PreviewDialog::on_PreviewDialog_finished(int result)
{
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return;
    if (result == QDialog::Accepted) {
        prefs->PreviewShowTraversals = form->cbShowTraversals->isChecked();
        prefs->PreviewShadeByPower = form->cbShadeByPower->isChecked();
        prefs->PreviewInverted = form->cbInvert->isChecked();
        prefs->PreviewPlaySpeed = form->hsPlaySpeed->value();
    }
    qDebug().noquote() << "storing preview window";
    prefs->PreviewPosX = float(pos().x());
    prefs->PreviewPosY = float(pos().y());
    prefs->PreviewSizeX = float(width());
    prefs->PreviewSizeY = float(height());
}

void PreviewDialog::on_pbSaveImage_clicked()
{
    // An exact match, so Shift together with Ctrl gives an opaque picture. The event filter sees
    // the mouse release before the button emits clicked, so Shift must still be down when the
    // button is let go.
    const bool transparent = InputModifiers::Current() == Qt::ShiftModifier;
    Preferences* prefs = CurrentPreferences();
    const QStringList names = ShowFileDialog(this, tr("Save Image"), {tr("Image files (*.png *.jpg)")},
                                             prefs ? prefs->LastExportPath : QString(), FileDialogSave);
    if (names.isEmpty() || names.first().isEmpty())
        return;
    const QString name = names.first();
    if (prefs)
        prefs->LastExportPath = QFileInfo(name).absolutePath();
    QString error;
    if (!Widget()->SaveImage(name, transparent, &error))
        MessageBoxWarning(tr("Save Image"), error, false, false, this);
}

void PreviewDialog::on_pbPlay_clicked(bool checked)
{
    if (checked) {
        // At the end there is nothing left to play, so Play starts over. This is also the case
        // right after SetPlan.
        if (form->hsProgress->value() >= form->hsProgress->maximum())
            form->hsProgress->setValue(0);
        form->pbPlay->setText(tr("Pause", "Pause playback of the preview"));
        playing = true;
        // Counting starts now; otherwise the time spent paused would be played in one jump.
        lastTick = steadyMs();
    } else {
        playing = false;
        form->pbPlay->setText(tr("Play", "Begin playing the preview"));
    }
}

void PreviewDialog::on_hsPlaySpeed_valueChanged(int value)
{
    speedFactor = SpeedFactorFor(value);
    form->lblPlaySpeed->setText(SpeedLabel(speedFactor));
}

void PreviewDialog::on_pbRunFromHere_clicked()
{
    // A pop-up at the cursor that does not block: the dialog's own event
    // loop carries on while it is open.
    if (!runMenu)
        runMenu = new QMenu(this);
    // Refilled each time because the choices depend on what the protocol can do at that moment.
    runMenu->clear();
    runMenu->addActions(RunFromHereActions());
    runMenu->popup(QCursor::pos());
}

void PreviewDialog::RunFrom(int chosenAction)
{
    int path = 0;
    int pass = 0;
    int prim = 0;
    // Without a resume point the dialog stays open and the result fields keep their values.
    // Otherwise they are all set before accept, as the caller reads them once the dialog closes.
    if (!Widget()->Simulator().GetResumePoint(path, pass, prim))
        return;
    resumePath = path;
    resumePass = pass;
    resumePrim = prim;
    action = chosenAction;
    runFromHere = true;
    accept();
}

void PreviewDialog::on_actionStartFromHere_triggered()
{
    RunFrom(StartJob);
}

void PreviewDialog::on_actionSendFromHere_triggered()
{
    RunFrom(SendJob);
}

void PreviewDialog::on_actionSaveFromHere_triggered()
{
    RunFrom(SaveJob);
}

void PreviewDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != playTimerId) {
        QDialog::timerEvent(event);
        return;
    }
    const qint64 now = steadyMs();
    const qint64 ms = now - lastTick;
    if (!playing)
        return;
    // Real time scaled by the speed and rounded to whole steps: at a factor of 0.1, 50 ms of real
    // time count as 5 ms of the job. When that rounds to no step, lastTick is left alone, so the
    // time adds up over later ticks and slow playback still moves.
    const int advance = int(speedFactor * SimulationWidget::StepsPerSecond * ms / 1000.0f + 0.5f);
    if (advance <= 0)
        return;
    lastTick = now;
    const int maximum = form->hsProgress->maximum();
    const int value = form->hsProgress->value();
    // The last stretch jumps to the end: with a maximum of 1000, value 990 and an advance of 12,
    // 990 >= 988 stops at 1000. Unchecking the button in code emits no clicked signal, so its text
    // and the flag are reset here.
    if (value >= maximum - advance) {
        form->hsProgress->setValue(maximum);
        form->pbPlay->setChecked(false);
        form->pbPlay->setText(tr("Play", "Begin playing the preview"));
        playing = false;
        return;
    }
    form->hsProgress->setValue(value + advance);
}

void PreviewDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!firstShow)
        return;
    firstShow = false;
    const Preferences* prefs = CurrentPreferences();
    // Holding Shift while the dialog opens skips the stored geometry. The negated comparison also
    // turns away a size that is not a number.
    if (InputModifiers::Shift() || !prefs || !(prefs->PreviewSizeX > 0.0f))
        return;
    qDebug().noquote() << "restoring preview window";
    const QPoint stored(int(prefs->PreviewPosX), int(prefs->PreviewPosY));
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The stored corner must lie on a screen that is present now, or the window could open out
        // of reach after a monitor was removed.
        if (screen->availableGeometry().contains(stored)) {
            move(stored);
            resize(int(prefs->PreviewSizeX), int(prefs->PreviewSizeY));
            break;
        }
    }
}

void PreviewDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        Widget()->ZoomBy(1.25f);
        break;
    case Qt::Key_Minus:
        Widget()->ZoomBy(0.8f);
        break;
    case Qt::Key_Escape:
        // Accepts where QDialog itself would reject, so leaving by Escape keeps the view options.
        // Other keys are ignored without reaching QDialog, so Return does not press a default
        // button from here.
        accept();
        break;
    default:
        event->ignore();
        break;
    }
}

bool PreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form->pbSaveImage) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            InputModifiers::Record(static_cast<QMouseEvent*>(event)->modifiers());
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            InputModifiers::Record(static_cast<QKeyEvent*>(event)->modifiers());
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
