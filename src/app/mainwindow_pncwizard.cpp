// The Print and Cut wizard: opened as a modeless tool over the design and
// the Move panel, each of its steps one of the window's print-and-cut
// actions.
#include "app/mainwindow.h"

#include "canvas/printandcuttargets.h"
#include "document/shape.h"
#include "machine/core_machinecontrol.h"
#include "machine/movelaserwidget.h"
#include "machine/pncdialog.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionPnCWizard_triggered()
{
    if (RefuseWhileToolDialogOpen())
        return;
    PnCDialog::Actions actions;
    // The target actions set their own check from the target's state.
    actions.setFirstTarget = [this] { on_actionSet_First_Target_Position_triggered(); };
    actions.setSecondTarget = [this] { on_actionSet_Second_Target_Position_triggered(); };
    actions.alignScaled = [this] { on_actionAlign_Output_to_Targets_triggered(true); };
    actions.alignUnscaled = [this] { on_actionAlign_Output_to_Targets_no_scaling_triggered(true); };
    actions.reset = [this] { on_actionReset_Print_Cut_triggered(); };
    actions.targets = [this] {
        const PrintAndCutTargets& targets = PncTargets();
        PnCDialog::TargetState state;
        state.firstValid = targets.First().valid;
        state.secondValid = targets.Second().valid;
        state.firstCentre = QPointF(targets.First().centre.x, targets.First().centre.y);
        state.firstMachine = QPointF(targets.First().laserPoint.x, targets.First().laserPoint.y);
        return state;
    };
    actions.selectionBounds = [this]() -> std::optional<QRectF> {
        if (selectionList.IsEmpty())
            return std::nullopt;
        const Rect2 b = selectionList.GetBounds();
        return QRectF(b.x, b.y, b.w, b.h);
    };
    actions.moveTo = [this](QPointF& point) {
        if (machineControl)
            machineControl->MoveTo(point);
    };
    auto* dialog = new PnCDialog(std::move(actions), this);
    // The Move panel stays usable: the head is jogged onto the printed marks.
    moveDock->show();
    moveDock->raise();
    StartModelessTool(dialog, 1, {centralWidget(), moveDock}, [this](int result) { actionPnCWizard_closed(result); });
}

// The Print and Cut command of the modes bar: the wizard, then the modes
// display, which shows print-and-cut once the wizard's alignment is set.
void MainWindow::on_actionPrint_and_Cut_triggered()
{
    on_actionPnCWizard_triggered();
    UpdateEnabledModes();
}
