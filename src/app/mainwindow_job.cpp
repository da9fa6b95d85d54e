// Job state: the device list and the job buttons.
#include "app/mainwindow.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QTimerEvent>
#include <QTreeWidget>

#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "devices/qdevicecombobox.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "machine/consolewidget.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

// RefreshDeviceList: mainwindow_device.cpp.

void MainWindow::UpdateJobButtons()
{
    AppState* app = AppState::Current();
    const bool hasShapes = app->document && app->document->CountShapes() > 0;
    // While a job runs, Start and Frame would only be refused: they show it.
    for (QWidget* w : {static_cast<QWidget*>(ui->pbStart), static_cast<QWidget*>(ui->pbFrame),
                       static_cast<QWidget*>(ui->pbOFrame)})
        w->setEnabled(hasShapes && !jobButtonsShowRunning && !pendingControls.contains(w));
    for (QWidget* w : {static_cast<QWidget*>(ui->pbSendFile), static_cast<QWidget*>(ui->pbSaveToUFile)})
        w->setEnabled(hasShapes && !pendingControls.contains(w));
    ui->actionSave_cut_file->setEnabled(hasShapes && !pendingControls.contains(ui->actionSave_cut_file));
    ui->actionSelect_layer_vectors->setEnabled(!ui->tvCutSettings->selectedItems().isEmpty() &&
                                               !pendingControls.contains(ui->actionSelect_layer_vectors));
}

void MainWindow::ConnectCanvasQueries()
{
    EditWindow::HostQueries queries;
    queries.generatingJob = [this] { return generatingJob; };
    // The job origin mode is the chosen item's number; an item without one
    // means absolute coordinates (2).
    queries.cutOrigin = [this] {
        bool ok = false;
        const int mode = ui->cbCutOrigin->currentData().toInt(&ok);
        return ok ? mode : 2;
    };
    ui->ewEdit->SetHostQueries(std::move(queries));
    connect(ui->ewEdit, &EditWindow::CameraOverlayChanged, ui->actionSave_Background_Capture, &QAction::setEnabled);
}
