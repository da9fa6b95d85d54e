// The device settings command and the centre finder. The command edits the
// current device in place and, when accepted, applies what changed to the
// window and the protocol.
#include "app/mainwindow.h"

#include "app/frequencyrange.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devices/devicesettingsdialog.h"
#include "devices/devicesettingsdialog_galvo.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "machine/centerfinderdialog.h"
#include "machine/movelaserwidget.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

#include <QDoubleSpinBox>
#include <QLabel>

namespace {

// The work area and the cached mirror flags follow the edited profile.
void DevSetApplyWorkAreaAndMirror(const DeviceProfile* device)
{
    AppState* app = AppState::Current();
    if (device->Width > 0 && device->Height > 0) {
        app->workArea.SetAltSize(Point2(device->Width, device->Height));
        app->workArea.SetSize(Point2(device->Width, device->Height));
    }
    if (app->preferences) {
        app->preferences->MirrorX = device->MirrorX;
        app->preferences->MirrorY = device->MirrorY;
    }
}

bool DevSetSwitch(const DeviceProfile* device, const char* key)
{
    bool value = false;
    device->GetBool(QLatin1String(key), value);
    return value;
}

} // namespace

// F3 is the device settings key.
void MainWindow::f3_action_triggered() { on_actionDevice_Settings_triggered(); }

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
        OpenGalvoDeviceSettings(device, protocol);
        return;
    }
    DeviceSettingsDialog dialog(this);
    dialog.SetDeviceProfile(device);
    dialog.SetProtocol(protocol);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return;

    DevSetApplyWorkAreaAndMirror(device);
    // The rest of the device's controls (rotary, feeder, Z jog) follow the
    // edited keys as after a device change.
    SetupDeviceControls(device);
    // The material height is asked for only where the machine moves Z to it.
    bool show = DevSetSwitch(device, "EnableZ") && protocol->SupportsZAxis();
    if (protocol->UsesRelativeZOnly() && DevSetSwitch(device, "RelativeZOnly"))
        show = false;
    const bool materialHeight = protocol->SupportsMaterialHeight() && show;
    ui->lblMaterialHeight->setVisible(materialHeight);
    ui->sbMaterialHeight->setVisible(materialHeight);
    protocol->LoadSettings();
    LoadLaserFireSettings(device);
    // The edited profile is saved with the preferences.
    SendLaserEvent(LaserEventId::DeviceChanged);
    SendLaserEvent(LaserEventId::Redraw);
}

void MainWindow::OpenGalvoDeviceSettings(DeviceProfile* device, Protocol* protocol)
{
    DeviceSettingsDialog_Galvo dialog(this);
    dialog.SetDeviceProfile(device);
    dialog.SetProtocol(protocol);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return;
    DevSetApplyWorkAreaAndMirror(device);
    // Reloads the protocol's settings and refreshes the galvo controls (pulse
    // width, red light) from the edited keys.
    SetupDeviceControls(device);
    const FrequencyRange frequencies = ReadFrequencyRange(device);
    ui->sbFrequency->setRange(double(frequencies.min), double(frequencies.max));
    const Preferences* prefs = AppState::Current()->preferences.get();
    UpdateDeviceDependentUI(prefs && prefs->SimpleMode);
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
