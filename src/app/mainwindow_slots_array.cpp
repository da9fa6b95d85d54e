// Grid arrays made and edited in the grid array window, and the galvo tools that
// the window starts: repeat marking and the lens calibration.
#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include "canvas/editwindow.h"
#include "document/arrayshape.h"
#include "document/document.h"
#include "editing/arrayselection.h"
#include "editing/gridarraydialog.h"
#include "editing/selectionsummary.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/galvocorrectiontest.h"
#include "machine/frameadvanced.h"
#include "galvo/galvocorrectionwizard.h"
#include "galvo/repeatmarking_galvo.h"
#include "controller/protocol.h"
#include "services/preferences.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undoeditarray.h"
#include "undo/undogroupshapes.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionEdit_Array_triggered()
{
    EditSelectedGridArray();
}

// Opens the grid array window on the array that the selection belongs to. Nothing happens while
// another modeless tool is open or when the selection does not lead to an array.
void MainWindow::EditSelectedGridArray()
{
    ArraySelection found;
    if (modelessDialog || !AnalyseArraySelection(selectionList.Shapes(), found))
        return;
    auto* dialog = new GridArrayDialog(this, true, found.array);
    // The close handler receives only a result code and finds the window through this member, so
    // it must be set before the tool starts.
    gridArrayDialog = dialog;
    StartModelessTool(dialog, 10, {centralWidget()}, [this](int result) { actionGrid_Array_closed(result); });
}

void MainWindow::on_actionGrid_Array_triggered()
{
    // Shapes of one virtual array open that array for editing.
    const OwnerSplit split = SplitByOwner(selectionList.Shapes());
    if (split.anyOwned && split.owner) {
        EditSelectedGridArray();
        return;
    }
    // Only one modeless tool may be open at a time, and a new array needs at least one source
    // shape.
    if (modelessDialog || selectionList.IsEmpty())
        return;
    auto* dialog = new GridArrayDialog(this, true, nullptr);
    gridArrayDialog = dialog;
    StartModelessTool(dialog, 10, {centralWidget(), ui->dwLaser},
                      [this](int result) { actionGrid_Array_closed(result); });
}

// Turns the state of the closed grid array window into undo steps. The cases are: nothing to keep,
// an edited array reduced to 1 x 1, an edited virtual array, a new virtual array, and a flattened
// result made of ordinary copies. In each case the window's temporary changes are taken back or
// handed over, so that the undo entries start from the former design.
void MainWindow::actionGrid_Array_closed(int result)
{
    EndModelessTool();
    GridArrayDialog* dialog = gridArrayDialog;
    // Cleared at once, so that a repeated call finds no window and returns before it can apply the
    // result twice.
    gridArrayDialog = nullptr;
    if (!dialog)
        return;
    AppState* app = AppState::Current();
    ArrayShape* array = dialog->GetArrayShape();
    const bool editing = dialog->IsEditing();
    const bool isVirtual = dialog->IsVirtual();
    // An edited array that left the design while the window was open keeps
    // its former values.
    const bool inDesign = array && app->document && app->document->ContainsShape(array);
    const bool oneByOne = isVirtual && array && array->grid.numCols == 1 && array->grid.numRows == 1;
    // A new array needs only a document and an undo list; an edited one must also still be in the
    // design.
    const bool usable = app->undoList && app->document && (!editing || inDesign);
    // Besides Cancel, this catches a new virtual array of 1 x 1, which would repeat nothing. The
    // same size on an existing array is a real change and goes on to the next branch.
    if (result != QDialog::Accepted || !usable || (oneByOne && !editing) || (isVirtual && !array)) {
        dialog->on_GridArrayDialog_cancelled();
        dialog->RestoreSavedSettings();
        dialog->DiscardTemporaryArray();
        UpdateUndoRedoTexts();
        ui->ewEdit->update();
        return;
    }
    UndoList* undo = app->undoList.get();
    const Preferences* prefs = app->preferences.get();
    if (oneByOne) {
        // A 1 x 1 array is no array: its sources become ordinary shapes.
        dialog->on_GridArrayDialog_cancelled();
        dialog->RestoreSavedSettings();
        dialog->ReleaseArray();
        // The flag separates this entry from a plain edit: the array is dissolved and its sources
        // stay.
        undo->Push(std::make_unique<UndoEditArray>(array, array->sources, true));
    } else if (isVirtual && editing) {
        // The record applies the new values itself, from the former ones,
        // so that undo brings exactly those back.
        const GridArray next = array->grid.CopySettings();
        dialog->on_GridArrayDialog_cancelled();
        dialog->RestoreSavedSettings();
        dialog->ReleaseArray();
        undo->BeginGroup();
        undo->SetGroupName(tr("Edit Grid Array"));
        undo->Push(std::make_unique<UndoEditArray>(array, next));
        undo->EndGroup();
    } else if (isVirtual) {
        // Ownership passes from the window to this function and then to the undo entry, so the
        // array outlives the window that made it.
        std::unique_ptr<ArrayShape> made = dialog->TakeTemporaryArray();
        made->mirrorX = prefs && prefs->MirrorX;
        made->mirrorY = prefs && prefs->MirrorY;
        // The grid keeps its own record of the mirror state, which is set to match the array's.
        made->grid.mirrorXState = made->mirrorX;
        made->grid.mirrorYState = made->mirrorY;
        undo->BeginGroup();
        undo->SetGroupName(tr("Create Grid Array"));
        undo->Push(std::make_unique<UndoEditArray>(std::move(made)));
        undo->EndGroup();
    } else {
        undo->BeginGroup();
        if (editing) {
            // The former values go back before the array is deleted, so that undoing the delete
            // returns the array as it was before the window opened.
            dialog->RestoreSavedSettings();
            dialog->ReleaseArray();
            undo->SetGroupName(tr("Edit and Flatten Grid Array"));
            undo->Push(std::make_unique<UndoDeleteShapes>(array));
        } else {
            undo->SetGroupName(tr("Create Grid Array"));
            dialog->DiscardTemporaryArray();
        }
        const QVector<Shape*> sources = dialog->OwnGrid().sources;
        std::vector<std::unique_ptr<Shape>> copies = dialog->TakePreviewCopies();
        // Holds the source shapes first and then the copies. The copies' addresses must be
        // collected before the import entry takes ownership of them, because selecting and
        // grouping still need the list.
        QVector<Shape*> list = sources;
        for (const auto& copy : copies)
            list.append(copy.get());
        undo->Push(std::make_unique<UndoImportShape>(std::move(copies),
                                                     tr("Create Grid Array", "undo name for 'Create grid array'"),
                                                     nullptr));
        const bool group = prefs && prefs->GridArray_GroupResults;
        const bool select = prefs && prefs->GridArray_SelectResults;
        // Grouping also selects the list first, even when selecting the results is switched off.
        if (group || select)
            undo->Push(std::make_unique<UndoChangeSelection>(list));
        if (group)
            undo->Push(std::make_unique<UndoGroupShapes>(list));
        // Comes last in this branch, after the sources and the preview copies have been taken out
        // of the window.
        dialog->on_GridArrayDialog_cancelled();
        undo->EndGroup();
    }
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

// ---- galvo tools ------------------------------------------------------------------

void MainWindow::ShowGalvoTools(bool galvo)
{
    ui->actionRepeat_Marking->setVisible(galvo);
    ui->actionRepeat_Marking->setEnabled(galvo);
    // The entry in the menu bar belongs to the menu's action, so that is what must be hidden, not
    // the menu itself.
    ui->menuCalibrate_Galvo_Lens->menuAction()->setVisible(galvo);
    ui->menuCalibrate_Galvo_Lens->menuAction()->setEnabled(galvo);
}

void MainWindow::on_actionRepeat_Marking_triggered()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol || !protocol->IsGalvo())
        return;
    bool rotary = false;
    // Both answers must be true: the call has to succeed and the value it fills in has to say that
    // rotary is on.
    if (protocol->IsRotaryEnabled(rotary) && rotary) {
        MessageBoxWarning(tr("Rotary mode enabled"),
                          tr("You currently have rotary mode enabled.\nPlease disable rotary mode to use Repeat "
                             "Marking."),
                          false, false, this);
        return;
    }
    RepeatMarking_Galvo dialog(this, protocol, app->deviceProfile);
    RepeatMarking_Galvo::Hooks hooks;
    hooks.runJob = [this] { RunJobOutput(1); };
    // Returns whether the user asked to start from the framing window. The value begins as false,
    // so leaving that window in another way starts nothing.
    hooks.frameJob = [this] {
        bool startNow = false;
        ShowFrameAdvanced(true, true, true, false, startNow);
        return startNow;
    };
    hooks.runModal = [this](QDialog* modal) { return RunModalDialog(modal); };
    dialog.SetHooks(hooks);
    // The dialog watches the machine's inputs itself while it is open.
    externalInputsBlocked = true;
    RunModalDialog(&dialog);
    // The block covers the whole modal run, including the framing and other windows opened through
    // the hooks, and is lifted however the dialog ends.
    externalInputsBlocked = false;
}

void MainWindow::on_action9_Point_Correction_triggered()
{
    // The wizard drives output and framing through the hooks, so it uses the window's own output
    // path and options.
    GalvoCorrectionWizard wizard(this, GalvoToolHooks());
    RunModalDialog(&wizard);
}

// Returns the former state so that a caller can set the box for its own job and put the user's
// choice back afterwards.
bool MainWindow::SetCutSelectedChecked(bool checked)
{
    const bool was = ui->cbCutSelected->isChecked();
    ui->cbCutSelected->setChecked(checked);
    return was;
}

bool MainWindow::SetOptimizeChecked(bool checked)
{
    const bool was = ui->cbOptimize->isChecked();
    ui->cbOptimize->setChecked(checked);
    return was;
}

// Bundles the window's output, framing and option controls for the galvo tools. The hooks capture
// this window, so they must not be called after it is gone.
GalvoJobHooks MainWindow::GalvoToolHooks()
{
    GalvoJobHooks hooks;
    hooks.outputShapeList = [this](QList<Shape*>& shapes, const Rect2& bounds, int mode, QWidget* parent) {
        OutputShapeList(shapes, bounds, mode, nullptr, parent);
    };
    hooks.setCutSelectedChecked = [this](bool checked) { return SetCutSelectedChecked(checked); };
    hooks.setOptimizeChecked = [this](bool checked) { return SetOptimizeChecked(checked); };
    hooks.frameShapes = [this](QWidget* parent, const QList<Shape*>& shapes) {
        FrameAdvanced dialog(parent);
        dialog.SetProtocol(AppState::Current() ? AppState::Current()->protocol.get() : nullptr);
        dialog.SetHooks(FrameAdvancedHooks());
        dialog.SetShapes(shapes, {});
        // No keys that move or scale the job; Start only asks for the mark
        // and closes the dialog. Hull framing.
        dialog.SetOptions(false, false, false, false, false);
        dialog.SetFrameMode(2);
        // Framing has to start before exec, which does not return until the dialog is closed.
        dialog.StartFraming();
        dialog.exec();
        // Cleared on every way out of the dialog, so that the window does not go on treating a job
        // output as active.
        AppState::Current()->jobOutputActive = false;
        return dialog.StartRequested();
    };
    hooks.frameShapesMoved = [this](QWidget* parent, const QList<Shape*>& shapes, float& dx, float& dy) {
        bool start = false;
        Point2 moved(0.0f, 0.0f);
        ShowFrameAdvancedForShapes(parent, shapes, start, moved);
        // The shift made while framing is passed back in both cases, not only when a start was
        // requested; without a move it is 0, 0.
        dx = moved.x;
        dy = moved.y;
        return start;
    };
    return hooks;
}

void MainWindow::on_actionLens_Correction_Test_triggered()
{
    GalvoCorrectionTest dialog(this);
    RunModalDialog(&dialog);
}
