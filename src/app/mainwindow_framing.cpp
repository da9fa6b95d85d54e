// Framing from the window: the Frame buttons and their shortcuts trace the
// job's bounding rectangle or the convex hull of its outlines with the head;
// galvo machines open the live framing dialog instead.
#include "app/mainwindow.h"

#include <QCheckBox>
#include <QTimer>

#include <memory>
#include <vector>

#include "devicecore/deviceprofile.h"
#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/galvorotarysettings.h"
#include "gcode/joboutputoptions.h"
#include "controller/protocol.h"
#include "geometry/convexhull.h"
#include "machine/frameadvanced.h"
#include "machine/framecontinuous.h"
#include "machine/framingshapes.h"
#include "galvo/protocol_galvo.h"
#include "layers/layerqueries.h"
#include "planning/cutbuilder.h"
#include "text/variabletextsettings.h"
#include "machine/movelaserwidget.h"
#include "machine/outofboundsfilter.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

// "The frame could not be sent to the machine", with the machine's reason
// when it gave one.
QString FrameFailureText(const Protocol& protocol)
{
    // The reason follows a colon, so a refusal "Busy" gives "The frame could not be sent to the
    // machine: Busy". It reads the refusal the protocol holds now, which is why the frame calls
    // clear the old one just before they send.
    const QString text = MainWindow::tr("The frame could not be sent to the machine");
    return protocol.GetRefusal().isEmpty() ? text : text + QStringLiteral(": ") + protocol.GetRefusal();
}

// Used when the panel is missing or its jog speed is zero or below.
constexpr float kDefaultFrameSpeed = 50.0f;   // mm/s, when the Move panel has none
// Used for the hull when the whole document is framed; with Cut Selected on, the finer tolerance
// derived from the preferences is used instead.
constexpr float kAllShapesTolerance = 0.5f;   // mm

Protocol* CurrentProtocol()
{
    // Looked up afresh on each call, and null when there is no application state or no protocol,
    // so callers must test the result.
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}

// Variable text shows the values of the job about to run while the frame's
// shapes are measured.
void SetJobOutputActive(bool on)
{
    // The flag is set before the refresh so that the text is rebuilt under the new state. Each
    // call with true needs a later call with false on every way out, or the document would go on
    // showing job values.
    AppState* app = AppState::Current();
    app->jobOutputActive = on;
    if (app->document)
        app->document->RefreshVariableText();
}

// The frame's job options before the window fills them: absolute
// coordinates, a rotary on Y with 360 steps on 50 mm, no feeder.
JobOutputOptions FrameOptionDefaults()
{
    JobOutputOptions options;
    options.originMode = 2;
    options.rotaryAxis = 1;
    options.rotaryUnitsPerRotation = 360.0f;
    options.rotaryDiameter = 50.0f;
    options.feederEnabled = false;
    return options;
}

QVector<Point2> Corners(const Rect2& r)
{
    // The corners go round the rectangle from (x, y), and the first is not repeated at the end. A
    // rectangle at (10, 20) sized 30 by 40 gives (10, 20), (40, 20), (40, 60), (10, 60).
    return {Point2(r.x, r.y), Point2(r.x + r.w, r.y), Point2(r.x + r.w, r.y + r.h), Point2(r.x, r.y + r.h)};
}

// Decides by layer whether a shape counts towards the hull when the whole document is framed. A
// shape without a layer counts. A tool layer needs only its frame flag, since its output flag is
// not looked at; any other layer needs both flags.
bool ShapeTakenForHull(const Shape* shape)
{
    const CutSetting* layer = shape->layer;
    if (!layer)
        return true;
    if (layer->GetCutType() == CutType::Tool)
        return layer->frame;
    return layer->frame && layer->doOutput;
}

} // namespace

// ---- the commands -------------------------------------------------------------------

void MainWindow::on_actionFrame_Laser_triggered()
{
    // A shortcut acts only as its button would.
    if (ui->pbFrame->isVisible() && ui->pbFrame->isEnabled())
        on_pbFrame_clicked();
}

void MainWindow::on_actionRubber_Band_Frame_Laser_triggered()
{
    // Qt reports a widget as not visible when one of its parents is hidden, so the shortcut also
    // does nothing while the panel holding the button is closed.
    if (ui->pbOFrame->isVisible() && ui->pbOFrame->isEnabled())
        on_pbOFrame_clicked();
}

// Frames the bounding rectangle. It measures twice, once for the job and once for the frame, and
// sends a frame only when both succeed; otherwise the flags gathered while measuring choose which
// message explains the failure. Galvo machines leave early for the live dialog.
void MainWindow::on_pbFrame_clicked()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol || protocol->IsJobRunning())
        return;
    // Either sign of a machine is enough to go on; the error appears only when the protocol can
    // neither send nor see a device.
    if (!protocol->CanSend() && !protocol->IsDevicePresent()) {
        MessageBoxCritical(tr("No device found"), tr("The laser does not appear to be connected to your computer"));
        return;
    }
    if (app->document)
        app->document->ReloadVariableTextTable(false);
    if (protocol->IsGalvo()) {
        bool startNow = false;
        ShowFrameAdvanced(true, true, true, true, startNow);
        return;
    }

    SetJobOutputActive(true);
    // The flag is shared with the hull command, so whichever of the two runs first reads the
    // rotary state and the other does not read it again.
    if (!rotaryStateRead) {
        ReadRotaryState(true);
        rotaryStateRead = true;
    }
    Preferences* prefs = app->preferences.get();
    // Shapes are dropped for leaving the work area only with absolute coordinates (origin 2). With
    // other origins the job is placed relative to an anchor, so its document position does not
    // tell where it lands on the machine.
    const bool discard = GetCutOrigin() == 2 && prefs && prefs->DiscardOutOfBoundsShapes;
    Rect2 jobBounds;
    Rect2 frame;
    bool outsideJob = false;
    bool outsideFrame = false;
    // The job rectangle fixes the anchor and the job options, while the second rectangle is the
    // one the head traces. The second is not measured when the first fails, so outsideFrame then
    // stays false.
    const bool haveJob = GetOutputBounds(jobBounds, true, discard, outsideJob);
    const bool haveFrame = haveJob && GetOutputBounds(frame, false, discard, outsideFrame);
    // Measuring is over, so the job values are dropped here, before any of the ways out below.
    SetJobOutputActive(false);
    if (haveJob && haveFrame) {
        // Zero speed means the Move panel's jog speed, and zero power leaves the laser to the Fire
        // button and the device's test fire setting.
        FrameBounds(jobBounds, frame, 0.0f, 0.0f, false);
        return;
    }
    // An empty document ends quietly; the warnings below are for documents that have shapes but
    // none to frame.
    if (!haveJob && (!app->document || !app->document->GetFirstShape()))
        return;

    const bool outside = outsideJob || outsideFrame;
    if (!ui->cbCutSelected->isChecked()) {
        if (outside)
            MessageBoxWarning(tr("No Layers set to Output within bounds"),
                              tr("None of the shapes in the enabled layers\nare within the working area of the "
                                 "machine."));
        else
            MessageBoxWarning(tr("No Layers set to Output"), tr("You have no layers in your project set to output."));
    } else if (outside) {
        MessageBoxWarning(tr("Nothing Selected within bounds"),
                          tr("You have 'Cut Selected Graphics' enabled, but nothing in your\nselection is within the "
                             "working area of the machine."));
    } else {
        MessageBoxWarning(tr("Nothing Selected"),
                          tr("You have 'Cut Selected Graphics' enabled, but have not selected anything."));
    }
}

// Frames the convex hull of the outlines. Shapes are gathered either from the selection or from a
// walk of the whole document, and computed turns false as soon as there is nothing to trace. The
// hull is built and sent only if it is still true at the end.
void MainWindow::on_pbOFrame_clicked()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!app->document || !app->document->GetFirstShape() || !protocol || protocol->IsJobRunning())
        return;
    if (!protocol->CanSend() && !protocol->IsDevicePresent()) {
        MessageBoxWarning(tr("No device found"), tr("The laser does not appear to be connected to your computer"));
        return;
    }
    app->document->ReloadVariableTextTable(false);
    if (protocol->IsGalvo()) {
        ShowGalvoFraming();
        return;
    }

    SetJobOutputActive(true);
    if (!rotaryStateRead) {
        ReadRotaryState(true);
        rotaryStateRead = true;
    }
    ConvexHull hull;
    JobOutputOptions options = FrameOptionDefaults();
    Preferences* prefs = app->preferences.get();
    // Text protocols use the output tolerance as it is, others four times as much. Without
    // preferences that is 0.05 or 4 x 0.05 = 0.2.
    const float toleranceFactor = protocol->IsTextProtocol() ? 1.0f : 4.0f;
    const float selectedTolerance = toleranceFactor * (prefs ? prefs->OutputTolerance : 0.05f);
    const bool discard = GetCutOrigin() == 2 && prefs && prefs->DiscardOutOfBoundsShapes;

    // Without job bounds nothing is traced, but the walk below still says
    // why when it finds nothing to frame.
    Rect2 jobBounds;
    bool computed = GetOutputBounds(jobBounds, true, false);
    if (computed) {
        // The anchor comes from the job's bounds and not from the hull, so the outline is placed
        // where the job itself will run. Absolute coordinates need no anchor and use (0, 0).
        const Point2 origin = GetCutOrigin() == 2 || !prefs ? Point2(0.0f, 0.0f) : prefs->GetAnchorPoint(jobBounds);
        FillJobOptions(options, origin, 0.0f, jobBounds);
    }
    {   // The shapes of the hull.
        if (ui->cbCutSelected->isChecked()) {
            if (selectionList.IsEmpty()) {
                MessageBoxWarning(tr("Nothing Selected"),
                                  tr("You have 'Cut Selected Graphics' enabled, but have not selected anything."));
                computed = false;
            } else {
                // A selected member of a virtual array brings its array,
                // which then outputs only its selected members.
                QList<ArrayShape*> arrays;
                // Selected shapes go in without the layer test or the work area test that the
                // whole document walk applies. Several members of one array add that array once.
                for (Shape* s : selectionList) {
                    hull.AddShape(s, selectedTolerance);
                    if (s->arrayOwner && !arrays.contains(s->arrayOwner))
                        arrays.append(s->arrayOwner);
                }
                for (ArrayShape* array : arrays) {
                    array->selectedSourcesOnly = true;
                    hull.AddShape(array, selectedTolerance);
                }
            }
        } else {
            const Rect2 area(0.0f, 0.0f, app->workArea.width, app->workArea.height);
            int taken = 0;
            // Depth first; virtual arrays stand for their copies (freed at
            // the end), groups for their members.
            std::vector<std::unique_ptr<Shape>> copies;
            // The walk takes from the front and puts the contents of a group or array back at the
            // front, which keeps document order. With a group G holding a and b, followed by c,
            // the list goes from G, c to a, b, c.
            QList<Shape*> pending;
            for (Shape* s = app->document->GetFirstShape(); s; s = s->Next())
                pending.append(s);
            while (!pending.isEmpty()) {
                Shape* s = pending.takeFirst();
                // A group is never tested or added itself; its members come back through the loop,
                // so nested groups open one level at a time and each member is judged by its own
                // layer.
                if (s->GetType() == ShapeType::Group) {
                    QList<Shape*> children;
                    for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                        children.append(c);
                    pending = children + pending;
                    continue;
                }
                if (s->GetType() == ShapeType::Array) {
                    auto* array = static_cast<ArrayShape*>(s);
                    // The selection branch sets this flag to true on the same arrays, so it is
                    // cleared here before the copies are generated, to get those of all members.
                    array->selectedSourcesOnly = false;
                    QList<Shape*> generated;
                    for (std::unique_ptr<Shape>& copy : array->TakeGeneratedShapes()) {
                        // The plain pointer is taken before the owner is moved. Moving a
                        // unique_ptr leaves the shape where it is, so the pointer in the list
                        // stays good for as long as copies lives.
                        generated.append(copy.get());
                        copies.push_back(std::move(copy));
                    }
                    pending = generated + pending;
                    continue;
                }
                if (!ShapeTakenForHull(s))
                    continue;
                if (discard) {
                    Rect2 own;
                    bool valid = false;
                    // The bounds are taken through the output transform so that they can be
                    // compared with the machine's area. A shape must lie wholly inside: one that
                    // crosses the edge is left out entirely, not clipped.
                    s->AccumulateBounds(outputTransform, own, valid, true, true);
                    if (!valid || !area.ContainsRect(own))
                        continue;
                }
                hull.AddShape(s, kAllShapesTolerance);
                ++taken;
            }
            // Reached with zero when every shape was refused by its layer or by the bounds test,
            // or when groups and arrays were empty.
            if (taken == 0) {
                MessageBoxWarning(tr("No Layers set to Output"),
                                  discard ? tr("You have no layers in your project set to output\nor all shapes are "
                                               "crossing or outside the workspace boundary.")
                                          : tr("You have no layers in your project set to output."));
                computed = false;
            }
        }
    }
    if (computed) {
        hull.transform = outputTransform;
        hull.Compute();
    }
    SetJobOutputActive(false);
    // An empty hull sends nothing and shows no message.
    if (computed && !hull.hull.isEmpty())
        FrameOutline(hull.hull, options, 0.0f, false);
}

// ---- tracing ---------------------------------------------------------------------------

namespace {

// What the laser does during a frame: with the device's test fire enabled
// and no power asked, the fire power when framing with the laser is on (or
// Shift is held), lit only while the Fire button is down.
struct FrameLaser
{
    float power = 0.0f;
    bool laser = false;
};

// Power and the lit state are settled separately. With fire power 20, Shift held and the Fire
// button up, the result is power 20 but not lit: a direct frame then sends 0, while the continuous
// dialog is given both values.
FrameLaser ResolveFrameLaser(float power, bool laserFrameEnabled, bool shiftHeld, const MoveLaserWidget* panel)
{
    FrameLaser result;
    result.power = power;
    const AppState* app = AppState::Current();
    bool fireEnabled = false;
    if (app->deviceProfile)
        app->deviceProfile->GetBool(QStringLiteral("LaserFire_Enable"), fireEnabled);
    // Here the laser stays unlit. A caller's own non-zero power is kept in the result, yet direct
    // frames still send 0 because they look at the lit state first.
    if (!fireEnabled || power != 0.0f || !panel)
        return result;
    if (laserFrameEnabled || shiftHeld)
        result.power = panel->GetFirePower();
    result.laser = panel->IsFireChecked();
    return result;
}

// The Move panel's jog speed (mm/s), or the default when it has none.
float FrameSpeed(const MoveLaserWidget* panel)
{
    const float speed = panel ? panel->GetJogSpeed() : 0.0f;
    return speed > 0.0f ? speed : kDefaultFrameSpeed;
}

} // namespace

// Traces a rectangle, in the continuous dialog when both the protocol and the device profile allow
// it, otherwise as a single frame. The job's bounds serve only to place the origin and fill the
// options; the frame rectangle is what is traced.
void MainWindow::FrameBounds(const Rect2& jobBounds, const Rect2& frame, float speed, float power, bool restoreFire)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol)
        return;
    Preferences* prefs = app->preferences.get();
    const Point2 origin = GetCutOrigin() == 2 || !prefs ? Point2(0.0f, 0.0f) : prefs->GetAnchorPoint(jobBounds);
    JobOutputOptions options = FrameOptionDefaults();
    FillJobOptions(options, origin, 0.0f, jobBounds);
    if (speed <= 0.0f)
        speed = FrameSpeed(moveDock);
    const FrameLaser laser = ResolveFrameLaser(power, laserFrameEnabled, HeldModifiers() & Qt::ShiftModifier, moveDock);

    bool continuous = false;
    if (protocol->SupportsContinuousFrame() && app->deviceProfile)
        app->deviceProfile->GetBool(QStringLiteral("ContinuousFrame"), continuous);
    if (continuous) {
        FrameContinuous dialog(this, protocol, options, speed, laser.power, laser.laser, Corners(frame));
        // The dialog blocks until it is closed, so the Fire state is dealt with only after
        // continuous framing has ended.
        dialog.exec();
    } else if (protocol->ClearRefusal(),
               !protocol->ShowFrame(frame, options, speed, laser.laser ? laser.power : 0.0f, false, false)) {
        // The frame never lights the laser unless the Fire button asked for
        // it, and the window does not wait for the head to finish.
        ShowStatusText(FrameFailureText(*protocol));
    }
    RestoreFire(restoreFire);
}

// Works as FrameBounds does, but for a list of points. The options come ready from the caller,
// because the outline alone does not give the job bounds that the anchor is worked out from.
void MainWindow::FrameOutline(const QVector<Point2>& outline, const JobOutputOptions& options, float power,
                              bool restoreFire)
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol)
        return;
    AppState* app = AppState::Current();
    const float speed = FrameSpeed(moveDock);
    const FrameLaser laser = ResolveFrameLaser(power, laserFrameEnabled, HeldModifiers() & Qt::ShiftModifier, moveDock);

    bool continuous = false;
    if (protocol->SupportsContinuousFrame() && app->deviceProfile)
        app->deviceProfile->GetBool(QStringLiteral("ContinuousFrame"), continuous);
    if (continuous) {
        FrameContinuous dialog(this, protocol, options, speed, laser.power, laser.laser, outline);
        dialog.exec();
    } else if (protocol->ClearRefusal(),
               !protocol->ShowTightFrame(outline, options, speed, laser.laser ? laser.power : 0.0f, false, false)) {
        ShowStatusText(FrameFailureText(*protocol));
    }
    RestoreFire(restoreFire);
}

// Turns test fire back on after a frame, at the panel's present power, and only if the caller
// asked for it and the Fire button is still down. Both frame buttons pass false, so for them this
// does nothing.
void MainWindow::RestoreFire(bool restoreFire)
{
    Protocol* protocol = CurrentProtocol();
    if (!restoreFire || !protocol || !moveDock || !moveDock->IsFireChecked())
        return;
    if (!protocol->SendRawCommand(protocol->TestFireOn(moveDock->GetFirePower()), false))
        ShowStatusText(tr("The laser could not be fired again after the frame"));
}

// ---- live framing (galvo) -------------------------------------------------------------

void MainWindow::ShowGalvoFraming()
{
    bool startNow = false;
    ShowFrameAdvanced(true, true, true, true, startNow);
}

// Collects the shapes to frame, runs the live dialog on them and reports through startNow whether
// the user asked to start. When there is nothing to frame no dialog is shown, startNow keeps the
// caller's value and a warning explains why.
void MainWindow::ShowFrameAdvanced(bool move, bool scaleRotate, bool third, bool jobsInDialog, bool& startNow)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    // The generated copies outlive the dialog that frames them.
    std::vector<std::unique_ptr<Shape>> copies;
    // Declared after copies on purpose: locals are destroyed in reverse order, so the dialog goes
    // first and never holds pointers to freed shapes.
    FrameAdvanced dialog(this);
    SetJobOutputActive(true);

    Rect2 area(0.0f, 0.0f, app->workArea.width, app->workArea.height);
    bool rotaryOn = false;
    GalvoRotarySettings rotary;
    // The order of the tests matters, since rotaryOn is filled by the first call and read by the
    // second test. If any step fails, the plain work area is used.
    if (protocol && protocol->IsRotaryEnabled(rotaryOn) && rotaryOn && protocol->GetGalvoRotarySettings(rotary)) {
        // The rotary axis has no end: along it everything is inside.
        if (rotary.axis == 0) {
            // Starting at -1e10 with a width of 2e10 puts the far edge at +1e10, so the limits lie
            // evenly around zero. The other axis keeps its normal range.
            area.x = -1e10f;
            area.w = 2e10f;
        } else {
            area.y = -1e10f;
            area.h = 2e10f;
        }
    }

    QList<Shape*> shapes;
    QSet<Shape*> generated;
    bool someOutside = false;
    if (ui->cbCutSelected->isChecked()) {
        for (Shape* s : selectionList)
            CollectFramingShapes(s, area, shapes, generated, copies, someOutside);
    } else if (app->document) {
        for (Shape* s = app->document->GetFirstShape(); s; s = s->Next())
            CollectFramingShapes(s, area, shapes, generated, copies, someOutside);
    }

    if (!shapes.isEmpty()) {
        dialog.SetProtocol(protocol);
        dialog.SetHooks(FrameAdvancedHooks());
        // The copies of virtual arrays are framed but are not in the document.
        dialog.SetShapes(shapes, generated);
        dialog.SetOptions(move, scaleRotate, scaleRotate, third, jobsInDialog);
        dialog.StartFraming();
        // The block must cover the whole of exec, which runs its own event loop and would
        // otherwise let external inputs act while the dialog is open. It is lifted as soon as the
        // dialog returns.
        externalInputsBlocked = true;
        dialog.exec();
        externalInputsBlocked = false;
        SetJobOutputActive(false);
        // The start is queued rather than called, so it runs from the event loop once this
        // function has returned and the dialog and the copies are gone.
        if (dialog.RotaryStartRequested())
            QTimer::singleShot(1, this, &MainWindow::on_pbStart_clicked);
        startNow = dialog.StartRequested();
        return;
    }

    SetJobOutputActive(false);
    // This is true when shapes were there to look at but none qualified; the other branch is Cut
    // Selected with an empty selection.
    if (!ui->cbCutSelected->isChecked() || !selectionList.IsEmpty()) {
        if (someOutside)
            MessageBoxWarning(tr("No shapes in bounds"),
                              tr("You have no shapes within the work area of your machine set to output."));
        else
            MessageBoxWarning(tr("No Layers set to Output"), tr("You have no layers in your project set to output."));
    } else if (!MessageBoxWarningOkOrCustom(tr("Nothing Selected"),
                                            tr("You have 'Cut Selected Graphics' enabled, but have not selected "
                                               "anything."),
                                            tr("Turn off Cut Selected"))) {
        // A false answer means the user chose the custom button, so the option is switched off.
        // Framing is not retried; the user has to press the button again.
        ui->cbCutSelected->setChecked(false);
    }
}

// Frames a list chosen by the caller, with no layer or work area test. An empty list returns at
// once and leaves startRequested and offset untouched, so the caller should set them beforehand.
void MainWindow::ShowFrameAdvancedForShapes(QWidget* parent, const QList<Shape*>& shapes, bool& startRequested,
                                            Point2& offset)
{
    if (shapes.isEmpty())
        return;
    Protocol* protocol = CurrentProtocol();
    FrameAdvanced dialog(parent ? parent : this);
    dialog.SetProtocol(protocol);
    dialog.SetHooks(FrameAdvancedHooks());
    dialog.SetShapes(shapes, {});
    // Move only; the shapes stay where they are and Start only closes.
    dialog.SetOptions(true, false, false, false, false);
    dialog.StartFraming();
    externalInputsBlocked = true;
    dialog.exec();
    externalInputsBlocked = false;
    SetJobOutputActive(false);
    startRequested = dialog.StartRequested();
    // The movement made in the dialog is handed back for the caller to apply.
    offset = dialog.Offset();
}

// Gives the dialog its way back into the window for planning and running jobs. Several hooks
// capture this window, so they must not be called after it is gone.
FrameAdvanced::Hooks MainWindow::FrameAdvancedHooks()
{
    FrameAdvanced::Hooks hooks;
    hooks.preparePlan = [this](CutBuilder& plan) {
        RunJobOutput(0, &plan);
        return true;
    };
    hooks.runPlan = [this](CutBuilder& plan) { return GenerateJobData(plan); };
    hooks.waitJobFinished = [] {
        // The protocol is looked up when the hook runs, not when it is made. A dynamic_cast of
        // null or of another protocol type gives null, so the hook then does nothing.
        if (auto* galvo = dynamic_cast<Protocol_Galvo*>(CurrentProtocol()))
            galvo->FinishRun();
    };
    hooks.setDialogDrivesJobs = [](bool on) { MultiJobRunActive.store(on); };
    hooks.advanceAutoRotate = [] { return AdvanceAutoRotateAngles(); };
    // True only if the output holds variable text and auto advance is on, because only then can
    // the text change from one run to the next; a missing document or missing settings count as no
    // change.
    hooks.nextRunDiffers = [] {
        const AppState* app = AppState::Current();
        return app->document && app->document->HasOutputVariableText() && app->variableText &&
               app->variableText->AutoAdvance;
    };
    hooks.confirmChecklist = [this] { return ConfirmChecklist(AppState::Current()->deviceProfile); };
    return hooks;
}
