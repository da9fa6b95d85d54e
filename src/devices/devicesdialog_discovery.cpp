// The device list's automatic set-up: "Find My Laser" and "Kestrelux Bridge"
// turn what the discovery wizards found into a new device.
#include "devices/devicesdialog.h"

#include <QListWidget>

#include "devicecore/deviceprofile.h"
#include "devices/bridgediscoverywizard.h"
#include "devices/devicediscoverywizard.h"
#include "devices/newdevicewizard.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "ui_devicesdialog.h"

namespace {

// Turns the result of a discovery wizard into a device in the dialog's list. Each button runs its
// wizard and passes the accepted result to an Add method, which fills a working profile. That
// profile normally goes through the new-device wizard, opened at a later page, and only an
// accepted wizard leads to AddNewDevice. A GRBL machine that the user names as one of two known
// routers skips the wizard and gets two macros instead.
constexpr int kConfigImportPage = 4;
constexpr int kDeviceNamePage = 5;

Preferences* Prefs()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.get() : nullptr;
}

// Empty when there are no preferences; on_DevicesDialog_accepted does not match devices by an
// empty GUID.
QString NewGuid()
{
    const Preferences* prefs = Prefs();
    return prefs ? prefs->MakeUniqueDeviceGUID() : QString();
}

// A guess that only decides whether the user is asked. It needs GRBL, homing enabled and one of
// four exact widths or 800 to 850 inclusive: 810 qualifies, 795 does not.
bool LooksLikeRouter(const DiscoveredDevice& d)
{
    if (d.protocolName != QLatin1String("GRBL") || !d.homingEnabled)
        return false;
    const float w = d.width;
    return w == 290.0f || w == 425.0f || w == 540.0f || w == 790.0f || (w >= 800.0f && w <= 850.0f);
}

} // namespace

void DevicesDialog::SetDiscoveryRunner(DiscoveryRunner runner)
{
    discoveryRunner = std::move(runner);
}

void DevicesDialog::SetBridgeRunner(BridgeRunner runner)
{
    bridgeRunner = std::move(runner);
}

// Order matters here: connection type, GUID and homing are set before ReadJson, so the discovered
// JSON may replace them, while size, names and kinematics are set after it and win.
void DevicesDialog::ProfileFromDiscovered(const DiscoveredDevice& d, DeviceProfile& p)
{
    p.ConnectionType = d.connectionType;
    p.GUID = NewGuid();
    p.HomeOnStartup = d.homingEnabled;
    if (!d.profileJson.isEmpty())
        p.ReadJson(d.profileJson);
    p.Width = d.width;
    p.Height = d.height;
    p.Name = d.protocolName;
    p.DisplayName = d.displayText;
    d.kinematics.WriteToProfile(&p);
    // Zero means the value was not found; the key is then not written, and the same goes for the
    // baud rate.
    if (d.maxPowerValue > 0)
        p.SetFloat(QStringLiteral("S_Scale"), float(d.maxPowerValue));
    if (d.baudRate != 0)
        p.SetInt(QStringLiteral("BaudRate"), d.baudRate);
    // The two cases exclude each other: a DSP device gets the rear origin and no EnableDTR entry,
    // even if dtrEnabled is set.
    if (d.isDsp)
        p.MirrorY = true; // origin at the rear
    else if (d.dtrEnabled)
        p.SetBool(QStringLiteral("EnableDTR"), true);
}

void DevicesDialog::AdjustUnitsForDiscovered(const DiscoveredDevice& d)
{
    Preferences* prefs = Prefs();
    // Only the first device may change the units, so this has to run before AddNewDevice, when
    // `devices` is still empty.
    if (!prefs || !devices.empty() || !d.lowMaxRate)
        return;
    const int units = prefs->GetUnits();
    // The even values 0, 2 and 4 move to the odd one after them, for instance 2 to 3; other values
    // stay. The change goes into the stored preferences and the display at once, without waiting
    // for OK.
    if (units == 0 || units == 2 || units == 4) {
        prefs->SetUnits(units + 1);
        SetDisplayUnits(units + 1);
    }
}

void DevicesDialog::on_pbAuto_clicked()
{
    DeviceDiscoveryWizard wizard(this);
    const bool accepted = discoveryRunner ? discoveryRunner(wizard) : wizard.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    // Chosen() is read while the wizard is still in scope, and AddDiscoveredDevice copies what it
    // needs into its own profile.
    AddDiscoveredDevice(wizard.Chosen());
}

void DevicesDialog::AddDiscoveredDevice(const DiscoveredDevice& d)
{
    DeviceProfile working;
    ProfileFromDiscovered(d, working);

    // 2 stands for "Other". Machines that are not asked about, and each answer except 0 and 1, go
    // on to the wizard below.
    int choice = 2;
    if (LooksLikeRouter(d)) {
        choice = MessageBoxQuestionChoice(
            tr("X-Carve, Shapeoko, other?", "do you have one of these two machines, or something else?"),
            tr("Is this an X-Carve or Shapeoko CNC machine, or something else?\nIf you are not sure, choose 'Other'"),
            tr("X-Carve"), tr("Shapeoko"), tr("Other", "this is not one of the presented choices"), 2 /* Shapeoko */, this);
    }
    if (choice == 0 || choice == 1) {
        working.DisplayName = choice == 0 ? QStringLiteral("X-Carve") : QStringLiteral("Shapeoko");
        auto device = std::make_unique<DeviceProfile>(working);
        device->SetString(QStringLiteral("Macro0_Label"), QStringLiteral("Use Laser"));
        // In GRBL, $32=1 turns laser mode on and G10 L2 P1 sets the offset of the first work
        // coordinate system. A 790 x 780 machine gets "X-790 Y-780", with fractions cut off.
        device->SetString(QStringLiteral("Macro0_Content"), QStringLiteral("$10=0\n$32=1\nG10 L2 P1 X-%1 Y-%2")
                                                                .arg(int(device->Width))
                                                                .arg(int(device->Height)));
        device->SetString(QStringLiteral("Macro1_Label"), QStringLiteral("Use CNC"));
        // The counterpart to "Use Laser": it restores the status report mask that discovery found,
        // turns laser mode off and sets the offset back to zero.
        device->SetString(QStringLiteral("Macro1_Content"),
                          QStringLiteral("$10=%1\n$32=0\nG10 L2 P1 X0 Y0").arg(d.statusReportMask));
        AdjustUnitsForDiscovered(d);
        AddNewDevice(std::move(device));
        MessageBoxInformation(
            tr("Helper Macros Created", "helper macros have been created - window title"),
            tr("Two helper macros have been created for you in the Console window:\n'Use Laser' will apply required "
               "settings to use your device as a laser.\n'Use CNC' will reset the settings for CNC use."),
            false, false, this);
        return;
    }

    NewDeviceWizard wizard(this);
    wizard.IsNewDevice = false;
    wizard.SetProfile(working);
    // These two types start at the configuration import page; all others start at the name page,
    // since discovery has already supplied type and connection.
    const bool galvo = working.Name == QLatin1String("JCZFiber") || working.Name == QLatin1String("BSLFiber");
    SetWizardStartPage(&wizard, galvo ? kConfigImportPage : kDeviceNamePage);
    if (!RunWizard(wizard))
        return;
    // Built afresh from the wizard's answers, so what the user changed there takes precedence over
    // `working`.
    auto device = std::make_unique<DeviceProfile>();
    wizard.BuildProfile(*device);
    AdjustUnitsForDiscovered(d);
    AddNewDevice(std::move(device));
}

void DevicesDialog::on_pbBridge_clicked()
{
    BridgeDiscoveryWizard wizard(this);
    const bool accepted = bridgeRunner ? bridgeRunner(wizard) : wizard.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    AddBridgeDevice(wizard.Result());
}

// Prepares a profile with the bridge's address in `Info` and a rear origin, and lets the user
// finish it in the wizard. HomeOnStartup is only a starting value: AddNewDevice overrides it where
// the protocol leaves no choice.
void DevicesDialog::AddBridgeDevice(const DiscoveredNetworkDevice& n)
{
    DeviceProfile working;
    working.ConnectionType = n.connectionType;
    working.Width = n.width;
    working.Height = n.height;
    working.Name = n.protocolName;
    working.DisplayName = n.displayText;
    working.Info = n.address;
    working.GUID = NewGuid();
    working.MirrorY = true;
    working.HomeOnStartup = true;
    NewDeviceWizard wizard(this);
    wizard.IsNewDevice = false;
    wizard.SetProfile(working);
    SetWizardStartPage(&wizard, kDeviceNamePage);
    if (!RunWizard(wizard))
        return;
    auto device = std::make_unique<DeviceProfile>();
    wizard.BuildProfile(*device);
    AddNewDevice(std::move(device));
}
