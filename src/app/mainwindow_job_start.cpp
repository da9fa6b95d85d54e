// The front of the job road: the Start, Send, Save and Preview commands, the
// checks between a click and a job, the shapes a job outputs and its
// reference bounds, and the one entry every job output passes through.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QPushButton>
#include <QSet>

#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "document/arrayshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "machine/core_machinecontrol.h"
#include "machine/outofboundsfilter.h"
#include "planning/cutbuilder.h"
#include "planning/cylindercorrection.h"
#include "services/preferences.h"
#include "text/variabletextsettings.h"
#include "ui_mainwindow.h"
#include "undo/undochangeselection.h"
#include "undo/undocreaterect.h"
#include "undo/undolist.h"

namespace {

// Compared letter for letter with the combo entry, so it stays outside tr(); NoPortText spells the
// same word inside its message.
const char* const kChoosePort = "(Choose)";

QString NoPortText()
{
    return MainWindow::tr("Please choose a communication port to connect to\nin the drop down that says "
                          "'(Choose)' in the Laser window.");
}

// The serial port combo still asks for a port.
bool PortNotChosen(const QComboBox* ports)
{
    // Either match is enough, so a placeholder entry that carries no item data is still recognised
    // by its text.
    return ports->currentData().toString() == QLatin1String(kChoosePort) ||
           ports->currentText() == QLatin1String(kChoosePort);
}

// Grows `bounds` by one shape measured under `transform`.
void Measure(Shape* shape, const Matrix2x3& transform, Rect2& bounds, bool& valid, bool includeNonOutput)
{
    // `valid` travels along with `bounds`: it starts false, and callers read it afterwards to
    // learn whether anything was measured at all.
    shape->AccumulateBounds(transform, bounds, valid, includeNonOutput, false);
}

} // namespace

// ---- the commands -------------------------------------------------------------

void MainWindow::on_pbStart_clicked()
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    if (monitorAsleep && prefs && prefs->IgnoreStartIfMonitorOff) {
        qDebug() << "Ignoring start button - monitor is off";
        return;
    }
    Protocol* protocol = app->protocol.get();
    if (!protocol) {
        // Without a protocol the click ends here either way; only a serial device with no port
        // chosen gets an explanation.
        if (app->deviceProfile && app->deviceProfile->ConnectionType == kConnSerial && PortNotChosen(ui->cbSerialPort))
            MessageBoxWarning(tr("No communication port chosen"), NoPortText());
        return;
    }
    if (protocol->IsJobRunning())
        return;
    // Galvo machines frame first unless the device says otherwise; a running
    // rotary job never frames.
    bool frameFirst = protocol->IsGalvo();
    bool rotary = false;
    // `frameFirst` goes in holding the galvo default, so the device setting only has to replace it
    // where the two differ.
    if (app->deviceProfile)
        app->deviceProfile->GetBool(QStringLiteral("RequireFrameBeforeStart"), frameFirst);
    // On a machine that is not a galvo, `rotary` stays false, so a device that requires framing
    // frames there in every case.
    if (protocol->IsGalvo())
        protocol->IsRotaryEnabled(rotary);
    // Framing takes the place of the start: this click ends after it and does not go on to
    // PrepareAndStartJob.
    if (frameFirst && !rotary) {
        on_pbFrame_clicked();
        return;
    }
    // PrepareAndStartJob does not look at the door itself, so this check has to come before the
    // call.
    if (protocol->IsDoorOpen()) {
        MessageBoxCritical(tr("Cannot start with door open"), tr("Please close door / check the door switch and try again"));
        return;
    }
    PrepareAndStartJob();
}

// Returns true whenever there is nothing to ask: no device, the setting absent or off, or an empty
// checklist text. Only otherwise does the user's answer decide, and a false result must end the
// command.
bool MainWindow::ConfirmChecklist(DeviceProfile* device)
{
    // A device may ask the user to go through its checklist before a job.
    bool checklist = false;
    if (!device || !device->GetBool(QStringLiteral("Checklist"), checklist) || !checklist
        || device->Checklist.isEmpty())
        return true;
    return MessageBoxInformation(tr("Confirm Start"), device->Checklist, true, false);
}

// The checks that can refuse come first and the steps that touch the machine last, so a declined
// checklist or a missing device leaves test fire and rotary state as they were.
void MainWindow::PrepareAndStartJob()
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app->deviceProfile;
    if (!ConfirmChecklist(device))
        return;
    Protocol* protocol = app->protocol.get();
    if (!protocol)
        return;
    // Being unable to send does not refuse the job by itself. Only an absent device or an unchosen
    // serial port does; otherwise control falls through to the steps below.
    if (!protocol->CanSend()) {
        if (!protocol->IsDevicePresent()) {
            MessageBoxCritical(tr("No device found"),
                               tr("The laser does not appear to be connected to your computer.\nMake sure it is "
                                  "plugged in, and any required drivers are installed."));
            return;
        }
        // The port matters only for a serial device whose protocol cannot find the port on its
        // own.
        if (device && device->ConnectionType == kConnSerial && !protocol->FindsPortAutomatically() &&
            PortNotChosen(ui->cbSerialPort)) {
            MessageBoxCritical(tr("No communication port chosen"), NoPortText());
            return;
        }
    }
    if (machineControl)
        machineControl->StopTestFire();
    // The flag is shared with on_pbSendFile_clicked: whichever command comes first does the read,
    // and the other skips it while the flag stays set.
    if (!rotaryStateRead) {
        ReadRotaryState(true);
        rotaryStateRead = true;
    }
    // The mode number tells OutputJob which command is running: 1 start, 2 send, 3 save to file, 4
    // preview.
    RunJobOutput(1);
}

// Sending shares the checklist, the device test and the rotary read with a start, but it neither
// frames, looks at the door nor stops test fire.
void MainWindow::on_pbSendFile_clicked()
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app->deviceProfile;
    if (!ConfirmChecklist(device))
        return;
    Protocol* protocol = app->protocol.get();
    if (!protocol)
        return;
    if (!protocol->CanSend() && !protocol->IsDevicePresent()) {
        MessageBoxCritical(tr("No device found"), tr("The laser does not appear to be connected to your computer"));
        return;
    }
    if (!rotaryStateRead) {
        ReadRotaryState(true);
        rotaryStateRead = true;
    }
    RunJobOutput(2);
}

// Saving and previewing need no connected machine, so nothing is checked here; RunJobOutput still
// refuses them when no protocol exists.
void MainWindow::on_pbSaveToUFile_clicked() { RunJobOutput(3); }
void MainWindow::on_actionSave_cut_file_triggered() { RunJobOutput(3); }
void MainWindow::on_actionPreview_triggered() { RunJobOutput(4); }

// ---- the one entry ----------------------------------------------------------------

void MainWindow::RunJobOutput(int mode, CutBuilder* plan)
{
    AppState* app = AppState::Current();
    // A number being typed into a field is committed before the job reads
    // it: the focus goes to the canvas and back.
    ui->ewEdit->CancelToolAction();
    // The focus holder is remembered before the canvas takes over. When no widget had the focus,
    // the canvas keeps it.
    QWidget* focused = QApplication::focusWidget();
    ui->ewEdit->setFocus();
    if (focused)
        focused->setFocus();

    Protocol* protocol = app->protocol.get();
    if (!protocol) {
        MessageBoxWarning(tr("No device selected"),
                          tr("In order to perform this operation, you need to set up and select a device."));
        return;
    }
    QList<Shape*> shapes;
    // CollectOutputShapes has already told the user why the list is empty; only a missing document
    // ends the job without a message.
    if (!CollectOutputShapes(shapes))
        return;
    Rect2 validArea;
    // Asking is on, so the answer is never 1 here: 0 means no objection and 2 means the user
    // continues anyway, and both go on. 3 cancels, and 4 draws the valid area instead of running
    // the job.
    const int cylinder = CheckCylinderCorrection(this, shapes, validArea, true, false);
    if (cylinder == 3)
        return;
    if (cylinder == 4) {
        ShowValidCorrectionArea(validArea);
        return;
    }

    // The refusals all lie above this line. From here to the end the timer is stopped and two
    // application flags are changed, so a return added in between would leave auto-save off and
    // the flags set.
    StopAutoSaveTimer();
    // Variable text shows the values this job outputs while it runs.
    if (app->document)
        app->document->ReloadVariableTextTable(false);
    const bool textWas = app->VariableTextEnabled;
    app->jobOutputActive = true;
    app->VariableTextEnabled = true;
    // The refresh follows both flags so that it runs under the job's state, and it precedes the
    // bounds because text with new values can have another size.
    if (app->document)
        app->document->RefreshVariableText();

    // Only a connected machine is asked for its rotary state; a rotary job
    // leaves nothing out.
    const Preferences* prefs = app->preferences.get();
    bool rotary = false;
    if (protocol->IsConnected())
        protocol->IsRotaryEnabled(rotary);
    // Mode 2 is the combo's Absolute Coords entry. In the other modes nothing is left out,
    // whatever the preference says.
    const bool leaveOut = GetCutOrigin() == 2 && prefs && prefs->DiscardOutOfBoundsShapes && !rotary;
    Rect2 bounds;
    // This only fixes the reference rectangle; `shapes` is passed on unfiltered. With nothing
    // measured, `bounds` stays a default Rect2.
    GetOutputBounds(bounds, true, leaveOut);
    OutputJob(shapes, bounds, mode, GetCutOrigin(), plan, nullptr);

    // The flags go back before the refresh, so the texts return to what the user's own setting
    // shows.
    app->jobOutputActive = false;
    app->VariableTextEnabled = textWas;
    if (app->document)
        app->document->RefreshVariableText();
    StartAutoSaveTimer();
}

// ---- what a job outputs -------------------------------------------------------------

bool MainWindow::CollectOutputShapes(QList<Shape*>& shapes)
{
    AppState* app = AppState::Current();
    if (!app->document)
        return false;
    const bool selectedOnly = ui->cbCutSelected->isChecked();
    if (selectedOnly) {
        QList<ArrayShape*> arrays;
        for (Shape* s : selectionList) {
            if (!s->IsLayerOutput())
                continue;
            shapes.append(s);
            // Several selected sources may share one array, which must be listed once: two sources
            // of one array give source, source, array.
            if (s->arrayOwner && !arrays.contains(s->arrayOwner))
                arrays.append(s->arrayOwner);
        }
        for (ArrayShape* a : arrays) {
            // The flag lives on the array and outlasts the job, which is why the whole-document
            // branch below clears it again.
            a->selectedSourcesOnly = true;
            shapes.append(a);
        }
    } else {
        // Groups are appended whole here, unlike in GetOutputBounds. The array flag is cleared
        // before the layer test, so arrays on switched-off layers are reset too.
        for (Shape* s = app->document->GetFirstShape(); s; s = s->Next()) {
            if (s->GetType() == ShapeType::Array)
                static_cast<ArrayShape*>(s)->selectedSourcesOnly = false;
            if (s->IsLayerOutput())
                shapes.append(s);
        }
    }
    if (!shapes.isEmpty())
        return true;
    // An empty list has two causes. Either nothing was selected while only the selection is cut,
    // or the shapes looked at have their layers switched off; an empty document also gets this
    // first message.
    if (!selectedOnly || !selectionList.IsEmpty()) {
        MessageBoxWarning(tr("No Layers set to Output"), tr("You have no layers in your project set to output."));
    } else if (!MessageBoxWarningOkOrCustom(tr("Nothing Selected"),
                                            tr("You have 'Cut Selected Graphics' enabled, but have not selected "
                                               "anything."),
                                            tr("Turn off Cut Selected"))) {
        // Unticking the box does not rerun the collection. The result is still false, and the user
        // gives the command again.
        ui->cbCutSelected->setChecked(false);
    }
    return false;
}

bool MainWindow::GetOutputBounds(Rect2& bounds, bool allShapes, bool leaveOutOutside)
{
    bool someOutside = false;
    return GetOutputBounds(bounds, allShapes, leaveOutOutside, someOutside);
}

// Returns whether anything was measured; on false `bounds` is no usable rectangle. `someOutside`
// can only become true in the whole-document path with `leaveOutOutside` set.
bool MainWindow::GetOutputBounds(Rect2& bounds, bool allShapes, bool leaveOutOutside, bool& someOutside)
{
    AppState* app = AppState::Current();
    someOutside = false;
    bounds = Rect2();
    if (!app->document)
        return false;
    bool valid = false;
    const bool selected = ui->cbCutSelected->isChecked();
    const bool selectionOrigin = selected && ui->cbSelectionOrigin->isChecked();
    // The selection origin wins even over `allShapes`. RunJobOutput passes true, so Cut Selected
    // alone still measures the whole document, and only the selection origin box narrows the
    // reference to the selection.
    if (selectionOrigin || (!allShapes && selected)) {
        QList<ArrayShape*> arrays;
        for (Shape* s : selectionList) {
            Measure(s, outputTransform, bounds, valid, false);
            if (s->arrayOwner && !arrays.contains(s->arrayOwner))
                arrays.append(s->arrayOwner);
        }
        for (ArrayShape* a : arrays)
            Measure(a, outputTransform, bounds, valid, false);
        return valid;
    }
    const Rect2 area(0, 0, app->workArea.width, app->workArea.height);
    // Every shape below the top level, groups opened; the reference stays
    // put when a layer is switched off for output (all shapes).
    QList<Shape*> pending;
    // The list doubles as a work queue. A group G with shapes a, b and an inner group H with c
    // grows it from G to G, a, b, H and then c, and a, b and c are measured.
    for (Shape* s = app->document->GetFirstShape(); s; s = s->Next())
        pending.append(s);
    // The loop goes by index because appending children may move the list's storage, which would
    // break iterators.
    for (int i = 0; i < pending.size(); ++i) {
        Shape* s = pending[i];
        if (s->GetType() == ShapeType::Group) {
            for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                pending.append(c);
            continue;
        }
        if (leaveOutOutside) {
            // The shape is measured alone first, since `bounds` cannot be shrunk again once a
            // shape has been added. A shape without valid bounds is skipped and does not count as
            // outside.
            Rect2 own;
            bool ownValid = false;
            Measure(s, outputTransform, own, ownValid, allShapes);
            if (!ownValid)
                continue;
            // A shape that sticks out by more than the tolerance is dropped whole, not clipped to
            // the work area.
            if (!area.ContainsRectWithMargin(own, OutOfBounds::kTolerance)) {
                someOutside = true;
                continue;
            }
        }
        Measure(s, outputTransform, bounds, valid, allShapes);
    }
    return valid;
}

// ---- cylinder correction ---------------------------------------------------------------

int MainWindow::CheckCylinderCorrection(QWidget* parent, const QList<Shape*>& shapes, Rect2& validArea, bool ask,
                                        bool alwaysComputeArea)
{
    // Result codes: 0 nothing to object, 1 area computed without asking, 2 continue, 3 cancel, 4
    // show the boundary. `validArea` is written only for results other than 0.
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol || !protocol->SupportsCylinderCorrection())
        return 0;
    bool on = false;
    int axis = 0;
    float diameter = 50.0f;
    float focus = 100.0f;
    bool convex = true;
    protocol->GetCylinderCorrection(on, axis, diameter, focus, convex);
    if (!on)
        return 0;
    float fieldSize = 0.0f;
    // Only a galvo passes a field size, the longer side of its field: 110 by 100 gives 110. Other
    // machines pass 0.
    if (protocol->IsGalvo() && app->deviceProfile)
        fieldSize = qMax(app->deviceProfile->Width, app->deviceProfile->Height);
    CylinderCorrection model;
    model.Setup(protocol->IsGalvo(), axis, diameter, convex, focus, fieldSize);
    float low = 0.0f;
    float high = 0.0f;
    const bool fits = model.CheckDesign(shapes, low, high);
    if (fits && !alwaysComputeArea)
        return 0;
    const float width = app->workArea.width;
    const float height = app->workArea.height;
    // The limits bound one direction and the work area fills the other. With low 20, high 80 and a
    // work area 100 wide, axis 1 gives a strip at y 20, 100 wide and 60 high.
    validArea = axis == 1 ? Rect2(0.0f, low, width, high - low) : Rect2(low, 0.0f, high - low, height);
    if (!ask)
        return 1;
    const DisplayUnits& units = app->units;
    // Lengths are held in millimetres and shown in the user's unit with up to six significant
    // digits: a factor of 0.1 turns 50 into 5.
    auto length = [&units](float mm) {
        return QString::number(double(mm * units.distanceFactor), 'g', 6) + units.distanceLabel;
    };
    const QString text =
        tr("With the given cylinder correction parameters (%1 %2, mirror dist %3, %4)\nand the current design size "
           "and placement, it is impossible to output the entire design.\nWould you like to continue anyway?\n\nYou "
           "may also click Show Valid Boundary to be shown the valid boundaries")
            .arg(QChar(0x2300), length(diameter), length(focus), axis == 1 ? tr("Y axis") : tr("X axis"));
    const int choice = MessageBoxCriticalChoice(tr("Impossible Cylinder Correction"), text, tr("&Yes"), tr("&No"),
                                                tr("&Show Valid Boundary"), 1, parent);
    // The button index is shifted to the result codes: Yes 0 becomes 2, No 1 becomes 3, and
    // anything else becomes 4.
    return choice == 0 ? 2 : choice == 1 ? 3 : 4;
}

// Draws the area as a real rectangle in the document and selects it. Both changes sit in one undo
// group, so a single undo takes them back.
UndoNode* MainWindow::ShowValidCorrectionArea(const Rect2& area)
{
    AppState* app = AppState::Current();
    if (!app->undoList || !app->document)
        return nullptr;
    UndoList& undo = *app->undoList;
    const int before = undo.GetUndoCount();
    undo.BeginGroup();
    undo.Push(std::make_unique<UndoCreateRect>(area.Center(), Point2(area.w, area.h), 30, 0.0f));
    // This relies on Push having carried out the creation already, with the new rectangle last in
    // the document.
    if (Shape* created = app->document->GetLastShape())
        undo.Push(std::make_unique<UndoChangeSelection>(created));
    undo.SetGroupName(tr("Show Valid Correction Area"));
    undo.EndGroup();
    // Without the count check, a group that added no step would hand back an older, unrelated one.
    return undo.GetUndoCount() > before ? undo.GetNewest() : nullptr;
}
