// The Devices button and the start-up device prompt: the device list
// dialog, the "Device Setup Required" question and the placeholder device.
#include "app/mainwindow.h"

#include <QTimer>

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "devices/devicesdialog.h"
#include "devices/initialdevicedialog.h"
#include "devices/tarnix/tarnixchooserdialog.h"
#include "devices/tarnix/tarnixfirstrun.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "layers/devicelayers.h"
#include "services/preferences.h"
#include "services/usabledevices.h"

void MainWindow::on_pbDevices_clicked()
{
    // The dialog sends the device events itself; its result needs no look.
    SaveDeviceCutSettings(false);
    DevicesDialog dialog(this);
    dialog.SetImportPreferences([this] { ChooseAndImportPreferences(); });
    dialog.exec();
}

void MainWindow::promptForDeviceCreate()
{
#if defined(KX_TARNIX_EDITION) && KX_TARNIX_EDITION
    // The Tarnix edition (built with KX_TARNIX_EDITION=1 defined) asks a
    // first run for the model; a cancelled choice goes on with the general
    // prompt.
    if (CountUsableDevices() == 0) {
        TarnixChooserDialog chooser(this);
        Preferences* prefs = AppState::Current()->preferences.get();
        std::unique_ptr<DeviceProfile> device;
        if (chooser.exec() == QDialog::Accepted)
            device = MakeTarnixDevice(chooser.ChosenProtocol());
        if (prefs && device) {
            device->GUID = prefs->MakeUniqueDeviceGUID();
            prefs->DeviceList.push_back(std::move(device));
            prefs->SetUnits(1);
            SetDisplayUnits(prefs->GetUnits());
            UpdateUnitLabels();
            SendLaserEvent(LaserEventId::DeviceChanged);
            SendLaserEvent(LaserEventId::DeviceListChanged);
            if (helpAfterDevicePrompt) {
                helpAfterDevicePrompt = false;
                on_actionHelp_and_Notes_triggered();
            }
            return;
        }
    }
#endif
    {
        DevicesDialog dialog(this);
        dialog.SetImportPreferences([this] { ChooseAndImportPreferences(); });
        dialog.exec();
    }
    // The first run's quick help follows once the device question is settled.
    const auto helpAfter = [this] {
        if (!helpAfterDevicePrompt)
            return;
        helpAfterDevicePrompt = false;
        on_actionHelp_and_Notes_triggered();
    };
    if (CountUsableDevices() != 0) {
        helpAfter();
        return;
    }
    InitialDeviceDialog question(this);
    switch (question.exec()) {
    case InitialDeviceDialog::NoDevice:
        AddPlaceholderDevice();
        helpAfter();
        break;
    case InitialDeviceDialog::Quit:
        helpAfterDevicePrompt = false;
        QTimer::singleShot(0, this, &QWidget::close);
        break;
    default:
        // Going back (also Escape and closing the question) offers the
        // device list again.
        QTimer::singleShot(0, this, &MainWindow::promptForDeviceCreate);
        break;
    }
}

void MainWindow::AddPlaceholderDevice()
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    if (!prefs)
        return;
    const QString name = QStringLiteral("No Machine");
    auto device = std::make_unique<DeviceProfile>();
    device->Name = name;
    if (const ProtocolDescriptor* type = FindProtocolByName(name)) {
        device->Width = type->DefaultWidth;
        device->Height = type->DefaultHeight;
        device->HomeOnStartup = type->DefaultHomeOnStartup;
    }
    device->DisplayName = name;
    device->ConnectionType = kConnNone;
    // Identified at once, like every device the list dialog adds.
    device->GUID = prefs->MakeUniqueDeviceGUID();
    prefs->DeviceList.push_back(std::move(device));
    prefs->SetUnits(1);
    SetDisplayUnits(prefs->GetUnits());
    UpdateUnitLabels();
    SendLaserEvent(LaserEventId::DeviceChanged);
    SendLaserEvent(LaserEventId::DeviceListChanged);
}
