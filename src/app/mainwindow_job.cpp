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

void MainWindow::RefreshDeviceList()
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    const bool wasUpdating = updatingControls;
    updatingControls = true;
    // ---- device chooser (devices/qdevicecombobox) ----
    // The chooser picks the imported, current, default or last device; the
    // chosen one becomes current: its size is the work area and its mirror
    // flags decide the page axes.
    ui->cbDeviceList->RefreshDevices();
    DeviceProfile* device = nullptr;
    bool ok = false;
    const int index = ui->cbDeviceList->currentData().toInt(&ok);
    if (ok && index >= 0 && index < int(prefs->DeviceList.size()))
        device = prefs->DeviceList[size_t(index)].get();
    // ---- end of device chooser ----
    app->deviceProfile = device;
    if (device) {
        if (device->Width > 0 && device->Height > 0)
            app->workArea.SetSize(Point2(device->Width, device->Height));
        prefs->MirrorX = device->MirrorX;
        prefs->MirrorY = device->MirrorY;
    } else {
        prefs->MirrorX = false;
        prefs->MirrorY = false;
    }
    updatingControls = wasUpdating;
    // The device's protocol and connection; a serial port is the stored
    // "CommPort" (a device path, opened even when it is not listed).
    QString port;
    if (device && (device->ConnectionType == kConnSerial || device->ConnectionType == kConnCDM))
        device->GetString(QStringLiteral("CommPort"), port);
    ActivateDevice(device, port, true);
    // A new bed is shown whole.
    on_actionZoom_to_Page_triggered();
    UpdateWindowTitle(true);
    SendLaserEvent(LaserEventId::DeviceChanged);
}

void MainWindow::UpdateJobButtons()
{
    AppState* app = AppState::Current();
    const bool hasShapes = app->document && app->document->CountShapes() > 0;
    for (QWidget* w : {static_cast<QWidget*>(ui->pbStart), static_cast<QWidget*>(ui->pbSendFile),
                       static_cast<QWidget*>(ui->pbSaveToUFile), static_cast<QWidget*>(ui->pbFrame),
                       static_cast<QWidget*>(ui->pbOFrame)})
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
