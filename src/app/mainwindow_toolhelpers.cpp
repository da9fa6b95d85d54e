// The three previewing tool windows of the main window: the Boolean
// Assistant, the Align Tools Helper and Close Paths. Each runs modally with
// the auto-save timer stopped.
#include "app/mainwindow.h"

#include "editing/aligntoolshelper.h"
#include "editing/booleanhelper.h"
#include "editing/closeshapeswidget.h"
#include "foundation/appstate.h"
#include "ui_mainwindow.h"

// Opens a modal dialog on the current selection from each slot, and does nothing when there is no
// undo list. The Boolean and align dialogs act through callbacks into the window while they run;
// the path-closing one gets just the shapes, and FinishConversion follows once it has ended.
void MainWindow::on_actionBoolean_Tools_triggered()
{
    if (!ui->actionBoolean_Tools->isEnabled() || !AppState::Current()->undoList)
        return;
    BooleanHelper::Host host;
    host.booleanOperation = [this](int operation) { return BooleanOperation(operation); };
    host.setSelection = [this](const QVector<Shape*>& shapes) { SetSelection(shapes); };
    BooleanHelper dialog(selectionList.Shapes(), host, this);
    StopAutoSaveTimer();
    RunModalDialog(&dialog);
    StartAutoSaveTimer();
}

void MainWindow::on_actionAlignment_Tools_triggered()
{
    if (!ui->actionAlignment_Tools->isEnabled() || !AppState::Current()->undoList)
        return;
    AlignToolsHelper dialog(
        [this](int alignment) {
            // The dialog's number picks the window's own align slot, so 3 runs
            // on_actionAlign_Top_triggered; a number outside 1 to 7 does nothing.
            switch (alignment) {
            case 1: on_actionAlign_Left_triggered(); break;
            case 2: on_actionAlign_Right_triggered(); break;
            case 3: on_actionAlign_Top_triggered(); break;
            case 4: on_actionAlign_Bottom_triggered(); break;
            case 5: on_actionAlign_Centers_triggered(); break;
            case 6: on_actionAlign_Vertical_Centers_triggered(); break;
            case 7: on_actionAlign_Horizontal_Centers_triggered(); break;
            default: break;
            }
        },
        this);
    StopAutoSaveTimer();
    RunModalDialog(&dialog);
    StartAutoSaveTimer();
}

void MainWindow::on_actionClose_selected_shapes_with_tolerance_triggered()
{
    if (!AppState::Current()->undoList)
        return;
    StopAutoSaveTimer();
    {
        // The inner block destroys the dialog before the timer restarts and FinishConversion runs,
        // so its destructor has finished by then, however the dialog was closed.
        CloseShapesWidget dialog(selectionList.Shapes(), this);
        RunModalDialog(&dialog);
    }
    StartAutoSaveTimer();
    FinishConversion();
}
