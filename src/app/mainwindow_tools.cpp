// The tool mode and the selection.
#include "app/mainwindow.h"

#include <QDialog>
#include <QEvent>

#include <algorithm>

#include "canvas/editwindow.h"
#include "canvas/measuretool.h"
#include "canvas/uitool.h"
#include "document/document.h"
#include "document/shape.h"
#include "editing/measuretooldialog.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

void MainWindow::SetToolMode(int mode)
{
    // Leaving the measure tool closes its dialog; the mode changes first so
    // that the dialog's close handler sees the measuring already ended.
    const int previous = toolMode;
    toolMode = mode;
    if (previous == 20 && modelessDialog)
        modelessDialog->close();
    modeTimeout = mode == 7 ? 15000 : 0;
    modeTimer.restart();
    ui->ewEdit->SetTool(mode);
    SyncToolActions();
    UpdateActionStates();
    // Node editing and line drawing take keys at once.
    if (mode == 11 || mode == 2)
        ui->ewEdit->setFocus();
    // ---- the measure tool's read-out (tool dialogs) ----
    // The measure tool of the canvas feeds the dialog; the user closing it
    // returns the canvas to the selection tool.
    if (mode == 20) {
        auto* dialog = new MeasureToolDialog(this);
        ShowModelessDialogKeepingWidget(dialog, centralWidget(), [this](int) {
            if (toolMode == 20)
                SetToolMode(1);
        });
        if (auto* measure = dynamic_cast<MeasureTool*>(ui->ewEdit->Tool()))
            measure->SetDialog(dialog);
    }
    // ---- end of the measure tool's read-out ----
}

void MainWindow::CheckToolModeTimeout()
{
    if (modeTimeout > 0 && modeTimer.elapsed() > modeTimeout)
        SetToolMode(1);
}

void MainWindow::on_actionSelect_triggered() { SetToolMode(1); }

void MainWindow::on_actionPan_Drag_View_triggered() { SetToolMode(10); }

void MainWindow::on_actionPathTree_Debug_triggered() { SetToolMode(22); }

// ---- drawing and node editing tools (line, box and node edit tools) ----
void MainWindow::on_actionDraw_Lines_triggered() { SetToolMode(2); }
void MainWindow::on_actionRectangle_triggered() { SetToolMode(3); }
void MainWindow::on_actionEllipse_triggered() { SetToolMode(4); }
void MainWindow::on_actionPolygon_triggered() { SetToolMode(5); }
void MainWindow::on_actionEditNodes_triggered() { SetToolMode(11); }
// ---- end of drawing and node editing tools ----

void MainWindow::DeleteSelection(bool cut)
{
    AppState* app = AppState::Current();
    if (!app || !app->undoList || !app->document || selectionList.IsEmpty())
        return;
    UITool* tool = ui->ewEdit->Tool();
    if (tool && (tool->IsBusy() || !tool->AllowsEditCommands()))
        return;
    const QVector<Shape*> shapes = selectionList.Shapes();
    const bool anyLocked = std::any_of(shapes.begin(), shapes.end(), [](const Shape* s) { return s->locked; });
    app->undoList->Push(std::make_unique<UndoDeleteShapes>(shapes, cut));
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
    // Locked shapes stay; the first time this happens the user is told how
    // to delete them.
    Preferences* prefs = app->preferences.get();
    if (anyLocked && prefs && prefs->ShowLockedShapesWarning) {
        prefs->ShowLockedShapesWarning = false;
        MessageBoxInformation(tr("Locked shapes"),
                              tr("Some shapes in your selection are locked.\nTo delete, select the shapes, "
                                 "right-click, choose 'Unlock Selected Shapes'\nThen you can delete them as usual."));
    }
}

void MainWindow::FrameSelection() { ui->actionFrame_Selection->trigger(); }

void MainWindow::SetSelection(const QVector<Shape*>& shapes)
{
    // One pass with a set of those seen: adding one at a time searched the
    // list for each, which took seconds for a drawing of 50,000 shapes.
    selectionList.SetShapes(shapes);
    SendLaserEvent(LaserEventId::SelectionChanged);
}
