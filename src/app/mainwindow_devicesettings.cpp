// The device settings command: edits the current device in place and, when
// accepted, applies what changed to the window and the protocol.
#include "app/mainwindow.h"

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devices/devicesettingsdialog.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"

void MainWindow::on_actionDevice_Settings_triggered()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    DeviceProfile* device = app->deviceProfile;
    if (!protocol || !device) {
        MessageBoxWarning(tr("No device selected"), tr("You cannot change device settings without a device selected"),
                          false, false, this);
        return;
    }
    if (protocol->IsGalvo()) {
        // GALVO: the galvo device settings dialog is not here yet.
        MessageBoxWarning(tr("Device Settings"),
                          tr("The settings of galvo devices cannot be edited in this version yet."), false, false,
                          this);
        return;
    }
    DeviceSettingsDialog dialog(this);
    dialog.SetDeviceProfile(device);
    dialog.SetProtocol(protocol);
    if (dialog.exec() != QDialog::Accepted)
        return;

    if (device->Width > 0 && device->Height > 0) {
        app->workArea.SetAltSize(Point2(device->Width, device->Height));
        app->workArea.SetSize(Point2(device->Width, device->Height));
    }
    if (app->preferences) {
        app->preferences->MirrorX = device->MirrorX;
        app->preferences->MirrorY = device->MirrorY;
    }
    SendLaserEvent(LaserEventId::DeviceChanged);
    SendLaserEvent(LaserEventId::Redraw);
    // The material-height controls and the test-fire settings follow the
    // device's Z and fire keys.
    protocol->LoadSettings();
    SetupDeviceControls(device);
}
