// Editing a virtual array in the grid array window, and the galvo tools that
// the window starts: repeat marking and the lens calibration.
#include "app/mainwindow.h"

#include <QAction>
#include <QMenu>

#include "canvas/editwindow.h"
#include "document/arrayshape.h"
#include "document/document.h"
#include "editing/arrayselection.h"
#include "editing/gridarraydialog.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/galvocorrectionwizard.h"
#include "galvo/repeatmarking_galvo.h"
#include "controller/protocol.h"
#include "undo/undoeditarray.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionEdit_Array_triggered()
{
    ArraySelection found;
    if (!AnalyseArraySelection(selectionList.Shapes(), found))
        return;
    StopAutoSaveTimer();
    savedToolMode = toolMode;
    SetToolMode(10);
    ui->ewEdit->SetToolDialogActive(true);
    auto* dialog = new GridArrayDialog(this, true, found.array);
    gridArrayDialog = dialog;
    ShowModelessDialogKeepingWidget(dialog, centralWidget(), [this](int result) { actionGrid_Array_closed(result); });
}

void MainWindow::actionGrid_Array_closed(int result)
{
    StartAutoSaveTimer();
    SetToolMode(savedToolMode);
    ui->ewEdit->SetToolDialogActive(false);
    GridArrayDialog* dialog = gridArrayDialog;
    gridArrayDialog = nullptr;
    if (!dialog)
        return;
    AppState* app = AppState::Current();
    ArrayShape* array = dialog->GetArrayShape();
    dialog->on_GridArrayDialog_cancelled();
    // Only an array that is still part of the design takes the edit: one
    // that left it while the window was open keeps its former values.
    const bool inDesign = array && app->document && app->document->ContainsShape(array);
    if (!dialog->IsEditing() || !dialog->IsVirtual() || !inDesign || !app->undoList) {
        dialog->RestoreSavedSettings();
        return;
    }
    const bool oneByOne = array->grid.numCols == 1 && array->grid.numRows == 1;
    if (result != QDialog::Accepted) {
        dialog->RestoreSavedSettings();
        UpdateUndoRedoTexts();
        return;
    }
    if (oneByOne) {
        // A 1 x 1 array is no array: its sources become ordinary shapes.
        dialog->RestoreSavedSettings();
        app->undoList->Push(std::make_unique<UndoEditArray>(array, array->sources, true));
    } else {
        // The record applies the new values itself, from the former ones,
        // so that undo brings exactly those back.
        const GridArray next = array->grid;
        dialog->RestoreSavedSettings();
        app->undoList->BeginGroup();
        app->undoList->SetGroupName(tr("Edit Grid Array"));
        app->undoList->Push(std::make_unique<UndoEditArray>(array, next));
        app->undoList->EndGroup();
    }
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

// ---- galvo tools ------------------------------------------------------------------

void MainWindow::ShowGalvoTools(bool galvo)
{
    ui->actionRepeat_Marking->setVisible(galvo);
    ui->actionRepeat_Marking->setEnabled(galvo);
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
    if (protocol->IsRotaryEnabled(rotary) && rotary) {
        MessageBoxWarning(tr("Rotary mode enabled"),
                          tr("You currently have rotary mode enabled.\nPlease disable rotary mode to use Repeat "
                             "Marking."),
                          false, false, this);
        return;
    }
    RepeatMarking_Galvo dialog(this, protocol, app->deviceProfile);
    RunModalDialog(&dialog);
}

void MainWindow::on_action9_Point_Correction_triggered()
{
    GalvoCorrectionWizard wizard(this);
    RunModalDialog(&wizard);
}
