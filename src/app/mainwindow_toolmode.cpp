// Tool dialogs that stay open beside the canvas, one at a time, and the
// tool-mode slots.
#include "app/mainwindow.h"

#include <QDebug>
#include <QDockWidget>

#include "canvas/editwindow.h"
#include "foundation/appstate.h"
#include "ui_mainwindow.h"

void MainWindow::ShowModelessDialog(QDialog* dialog, const QList<QWidget*>& keep, ModelessCloseHandler handler)
{
    if (!dialog)
        return;
    modelessDialog = dialog;
    modelessCloseHandler = std::move(handler);
    connect(dialog, &QDialog::finished, this, &MainWindow::modeless_closed, Qt::UniqueConnection);
    // Children of children follow their parents.
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != dialog && !keep.contains(widget))
            widget->setEnabled(false);
    }
    dialog->show();
}

void MainWindow::ShowModelessDialogKeepingWidget(QDialog* dialog, QWidget* keep, ModelessCloseHandler handler)
{
    ShowModelessDialog(dialog, QList<QWidget*>{keep}, std::move(handler));
}

void MainWindow::modeless_closed(int result)
{
    // A dialog that an earlier one was replaced by owns the state; the
    // earlier one's end changes nothing.
    auto* finished = qobject_cast<QDialog*>(sender());
    if (!modelessDialog || (finished && finished != modelessDialog))
        return;
    qDebug().noquote() << "Modeless Closed " + QString::number(result);
    // The members are cleared before the handler runs: a handler may open
    // the next dialog, which must not be taken for the one that finished.
    QPointer<QDialog> done = modelessDialog;
    ModelessCloseHandler handler = std::move(modelessCloseHandler);
    modelessDialog = nullptr;
    modelessCloseHandler = nullptr;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !pendingControls.contains(widget))
            widget->setEnabled(true);
    }
    if (handler)
        handler(result);
    if (done && done.data() != modelessDialog.data()) {
        disconnect(done, &QDialog::finished, this, &MainWindow::modeless_closed);
        done->deleteLater();
    }
}

bool MainWindow::RefuseWhileToolDialogOpen()
{
    if (!modelessDialog)
        return false;
    ShowStatusText(tr("Close the open tool dialog first: it is working on shapes of this project."));
    return true;
}

void MainWindow::StartModelessTool(QDialog* dialog, int mode, const QList<QWidget*>& keep,
                                   ModelessCloseHandler handler)
{
    StopAutoSaveTimer();
    savedToolMode = toolMode;
    SetToolMode(mode);
    ui->ewEdit->SetToolDialogActive(true);
    ShowModelessDialog(dialog, keep, std::move(handler));
}

void MainWindow::EndModelessTool()
{
    StartAutoSaveTimer();
    SetToolMode(savedToolMode);
    ui->ewEdit->SetToolDialogActive(false);
}

void MainWindow::actionCenter_Finder_closed(int)
{
    EndModelessTool();
}

void MainWindow::actionPnCWizard_closed(int result)
{
    actionCenter_Finder_closed(result);
    // Aligned output to the print-and-cut targets excludes the rotary and
    // the cylinder correction.
    if (ui->actionAlign_Output_to_Targets->isChecked() || ui->actionAlign_Output_to_Targets_no_scaling->isChecked()) {
        ui->cbRotaryEnabled->setChecked(false);
        ui->cbCylCorEnabled->setChecked(false);
        DisableConflictingModes(1);
    }
    UpdateEnabledModes();
}
