// The profile manager and the Tarnix tools of the main window: the focus
// calibration and the lens-cleaning wizards, with the one hand-over of
// machine text they share, the test fire and the Wi-Fi scan; and the
// iLaser's device information.
#include "app/mainwindow.h"

#include "connections/connection.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devices/profilemanager.h"
#include "devices/tarnix/tarnix2calibratewizard.h"
#include "devices/tarnix/tarnixlenscleanwizard.h"
#include "devices/tarnix/tarnixlenscleanwizard2.h"
#include "devices/tarnix/tarnix2testfire.h"
#include "devices/tarnix/tarnixwirelesswizard.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "gcode/protocol_grbl_ilaser.h"
#include "gcode/protocol_tarnixcard.h"
#include "machine/consolemacro.h"
#include "machine/ilaserdeviceinfo.h"

namespace {
// Hands machine text to the current protocol (a job, or a file upload) and
// answers its transfer result; empty text is "done" and sends nothing, no
// protocol is "failed". The Tarnix wizards check the answer: a refused
// move keeps their page.
int SendDataToLaser(const QByteArray& data, int mode, bool upload)
{
    if (data.isEmpty())
        return Protocol::TransferDone;
    Protocol* protocol = AppState::Current()->protocol.get();
    if (!protocol)
        return Protocol::TransferFailed;
    return upload ? protocol->UploadFile(data, mode != 0, false) : protocol->StartJob(data, mode != 0, false);
}

// The Tarnix wizards' way to the machine.
TarnixMachineLink TarnixLink()
{
    TarnixMachineLink link;
    link.send = [](const QByteArray& data) { return SendDataToLaser(data, 1, false); };
    link.connected = [] {
        Connection* connection = AppState::Current()->connection.get();
        return connection && connection->IsOpen();
    };
    return link;
}

bool IsTarnixCardModel(Protocol* protocol)
{
    if (!protocol)
        return false;
    const QString name = protocol->GetName();
    return name == QLatin1String("Tarnix 2 / Core") || name == QLatin1String("Tarnix Pro");
}
} // namespace

void MainWindow::on_actionProfile_Manager_triggered()
{
    ProfileManager manager(this, false);
    manager.exec();
    // Names and pictures may have changed.
    RebuildProfileMenu();
}

void MainWindow::on_actionCalibrate_Your_Tarnix2_triggered()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    DeviceProfile* device = app->deviceProfile;
    if (!IsTarnixCardModel(protocol) || !device)
        return;
    auto* card = dynamic_cast<Protocol_TarnixCard*>(protocol);
    Tarnix2CalibrateWizard wizard(this, TarnixLink());
    wizard.SetDeviceProfile(device);
    float offset = 0.0f;
    if (card)
        card->ReadFocusCalibration(offset);
    if (RunModalDialog(&wizard) == QDialog::Accepted && card) {
        device->GetFloat(QStringLiteral("CalibrationZOffset"), offset);
        card->WriteFocusCalibration(offset);
    }
    SendLaserEvent(LaserEventId::StoreSettings);
}

void MainWindow::on_actionClean_Your_Tarnix2_Lens_triggered()
{
    if (!AppState::Current()->protocol)
        return;
    TarnixLensCleanWizard wizard(this, TarnixLink());
    RunModalDialog(&wizard);
}

void MainWindow::on_actionClean_Your_Tarnix2_Lens_2_triggered()
{
    if (!AppState::Current()->protocol)
        return;
    TarnixLensCleanWizard2 wizard(this);
    RunModalDialog(&wizard);
}

void MainWindow::on_actionTest_Fire_Tarnix_triggered()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!IsTarnixCardModel(protocol))
        return;
    Tarnix2TestFire dialog(this);
    dialog.SetProtocol(protocol);
    dialog.SetDeviceProfile(app->deviceProfile);
    dialog.SetMacroEditor(&ConsoleMacro::Edit);
    RunModalDialog(&dialog);
}

void MainWindow::on_actionScan_for_WIFI_Tarnix_2_devices_triggered()
{
    TarnixWirelessWizard wizard(this);
    RunModalDialog(&wizard);
}

void MainWindow::on_actionFind_Wifi_Device_triggered() { on_actionScan_for_WIFI_Tarnix_2_devices_triggered(); }

void MainWindow::on_actionILaser_Device_Information_triggered()
{
    Protocol* protocol = AppState::Current()->protocol.get();
    if (!protocol || protocol->GetName() != QLatin1String("iLaser"))
        return;
    auto* iLaser = dynamic_cast<Protocol_GRBL_iLaser*>(protocol);
    if (!iLaser)
        return;
    ILaserDeviceInfo dialog(this);
    dialog.SetProtocol(iLaser);
    RunModalDialog(&dialog);
}
