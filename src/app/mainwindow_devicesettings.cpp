// The device settings command and the centre finder.
#include "app/mainwindow.h"

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devices/devicesettingsdialog_galvo.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "machine/centerfinderdialog.h"
#include "machine/movelaserwidget.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionDevice_Settings_triggered()
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app->deviceProfile;
    Protocol* protocol = app->protocol.get();
    if (device && protocol && protocol->IsGalvo()) {
        OpenGalvoDeviceSettings(device, protocol);
        return;
    }
    ShowStatusText(tr("The settings of this kind of device cannot be edited here yet."));
}

void MainWindow::OpenGalvoDeviceSettings(DeviceProfile* device, Protocol* protocol)
{
    DeviceSettingsDialog_Galvo dialog(this);
    dialog.SetDeviceProfile(device);
    dialog.SetProtocol(protocol);
    if (dialog.exec() != QDialog::Accepted)
        return;
    AppState* app = AppState::Current();
    if (device->Width > 0 && device->Height > 0) {
        app->workArea.SetAltSize(Point2(device->Width, device->Height));
        app->workArea.SetSize(Point2(device->Width, device->Height));
    }
    // Reloads the protocol's settings and the frequency range of the layers.
    SetupDeviceControls(device);
    SendLaserEvent(LaserEventId::DeviceChanged);
    SendLaserEvent(LaserEventId::Redraw);
}

void MainWindow::on_actionCenter_Finder_triggered()
{
    if (modelessDialog)
        return;
    auto* dialog = new CenterFinderDialog(this);
    dialog->SetProtocol(AppState::Current()->protocol.get());
    dialog->SetMachineControl(machineControl);
    // The head is jogged between the points: the canvas and the Move panel
    // stay usable.
    moveDock->show();
    moveDock->raise();
    StartModelessTool(dialog, 1, {centralWidget(), moveDock},
                      [this](int result) { actionCenter_Finder_closed(result); });
}
