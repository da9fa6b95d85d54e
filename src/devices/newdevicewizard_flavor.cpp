// The new-device wizard's G-code flavour page: flavour and communication
// options of the template-driven G-code type.
#include "devices/newdevicewizard.h"

#include <QJsonValue>
#include <QSignalBlocker>

#include "devicecore/connectiontypeinfo.h"
#include "devicecore/digitstoint.h"
#include "gcode/gcodeprofiles.h"
#include "gcode/gcodetemplateengine.h"
#include "ui_newdevicewizard.h"

namespace {

// Shows, changes and stores the options of a "Custom GCode" device. ShowFlavorPage fills the
// widgets from DeviceInfo.Settings and takes the chosen flavour's default for a key that is not
// stored; StoreFlavorSettings writes the widgets back when Next is pressed. Picking another
// flavour stores just its name and refills the page, while Reset first removes the keys in this
// list so that the defaults show again. An option added to the page needs its key here as well, or
// Reset will leave its stored value in place.
const char* const kFlavorKeys[] = {"GCodeFlavor",    "DwellIsMilliseconds", "S_Scale",   "VariableLaserPower",
                                   "ToolStateIsAutomatic", "UseHardwareFlow", "EnableDTR", "IsTextBased",
                                   "BaudRate",       "TransferMode",        "TargetBufferSize", "NetworkPort",
                                   "AllowComms"};

// A missing key and a value of another type, such as the number 1, both give the fallback.
bool BoolSetting(const QJsonObject& settings, const char* key, bool fallback)
{
    const QJsonValue v = settings.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

// JSON numbers are read as doubles and cut to whole numbers, so 9600.7 gives 9600; a number
// written as a string gives the fallback.
int IntSetting(const QJsonObject& settings, const char* key, int fallback)
{
    const QJsonValue v = settings.value(QLatin1String(key));
    return v.isDouble() ? int(v.toDouble()) : fallback;
}

} // namespace

void NewDeviceWizard::ShowFlavorPage()
{
    if (DeviceInfo.ProtocolName != QLatin1String("Custom GCode"))
        return;
    const bool network = FindConnectionType(DeviceInfo.ConnectionType) &&
                         NetworkConnectionTypes.contains(DeviceInfo.ConnectionType);
    GCodeTemplateEngine engine;
    const GCodeProfiles profiles(&engine);
    const QJsonValue stored = DeviceInfo.Settings.value(QStringLiteral("GCodeFlavor"));
    const QString name = stored.isString() ? stored.toString() : QStringLiteral("grbl");
    // An unknown name gives 0. The box is filled with ids from 1 up, so findData then returns -1
    // and no flavour is selected.
    const int flavor = profiles.flavorIds.value(name, 0);
    const FlavorSettings defaults = profiles.GetFlavorSettings(flavor);
    const QJsonObject& s = DeviceInfo.Settings;

    {
        // Filling an empty combo box selects its first entry. Unblocked, that signal would run
        // on_cmbFlavor_currentIndexChanged, overwrite the stored flavour with the first one and
        // enter this method again.
        const QSignalBlocker block(ui->cmbFlavor);
        if (ui->cmbFlavor->count() == 0) {
            for (int id = 1; id < GCodeProfiles::kFlavorCount; ++id)
                ui->cmbFlavor->addItem(profiles.GetFlavorDisplayName(uint32_t(id)), id);
        }
        ui->cmbFlavor->setCurrentIndex(ui->cmbFlavor->findData(flavor));
    }
    if (ui->cmbDwellUnits->count() == 0)
        ui->cmbDwellUnits->addItems({tr("seconds"), tr("milliseconds")});

    // Depends on the order of the two entries: index 1 is milliseconds, and StoreFlavorSettings
    // tests for the same index.
    ui->cmbDwellUnits->setCurrentIndex(BoolSetting(s, "DwellIsMilliseconds", defaults.DwellIsMilliseconds) ? 1 : 0);
    ui->sbSValueMax->setValue(IntSetting(s, "S_Scale", defaults.S_Scale));
    ui->cbVarLaserPower->setChecked(
        BoolSetting(s, "VariableLaserPower", GCodeTemplateEngine::DefaultVariableLaserPower(flavor)));
    ui->cbToolStateAuto->setChecked(BoolSetting(s, "ToolStateIsAutomatic", true));
    ui->cbHardwareFlow->setChecked(BoolSetting(s, "UseHardwareFlow", defaults.UseHardwareFlow));
    ui->cbEnableDTR->setChecked(BoolSetting(s, "EnableDTR", defaults.EnableDTR));
    // DTR and baud rate belong to a serial line and the port to a network one, so the connection
    // decides which can be edited. Disabled widgets still get their value and are stored like the
    // others.
    ui->cbEnableDTR->setEnabled(!network);
    ui->cbTextBased->setChecked(BoolSetting(s, "IsTextBased", defaults.IsTextBased));
    const int baud = IntSetting(s, "BaudRate", defaults.BaudRate);
    // Entries are compared as numbers; if none matches, the box keeps its current selection.
    for (int i = 0; i < ui->cbBaudRate->count(); ++i) {
        if (DigitsToInt(ui->cbBaudRate->itemText(i)) == baud) {
            ui->cbBaudRate->setCurrentIndex(i);
            break;
        }
    }
    ui->cbBaudRate->setEnabled(!network);
    ui->cbTransferMode->setCurrentIndex(IntSetting(s, "TransferMode", defaults.TransferMode) != 0 ? 1 : 0);
    ui->sbTargetBuffer->setValue(IntSetting(s, "TargetBufferSize", defaults.TargetBufferSize));
    ui->sbNetworkPort->setValue(IntSetting(s, "NetworkPort", 23));
    ui->sbNetworkPort->setEnabled(network);
    ui->grpComms->setChecked(BoolSetting(s, "AllowComms", defaults.AllowComms));
}

// The new flavour's defaults appear only for keys not in Settings. Once Next has stored the page,
// all keys are there, so a change of flavour keeps the old values until Reset removes them.
void NewDeviceWizard::on_cmbFlavor_currentIndexChanged(int)
{
    const GCodeProfiles profiles(nullptr);
    const int flavor = ui->cmbFlavor->currentData().toInt();
    DeviceInfo.Settings.insert(QStringLiteral("GCodeFlavor"), profiles.GetFlavorName(uint32_t(flavor)));
    ShowFlavorPage();
}

void NewDeviceWizard::on_pbResetFlavorValues_clicked()
{
    for (const char* key : kFlavorKeys)
        DeviceInfo.Settings.remove(QLatin1String(key));
    // GCodeFlavor was removed with the rest; this call stores the selected flavour again before
    // the page is refilled, which would otherwise fall back to "grbl".
    on_cmbFlavor_currentIndexChanged(ui->cmbFlavor->currentIndex());
}

// Writes every option, also those equal to the default. The guard keeps these keys out of the
// settings of other protocols.
void NewDeviceWizard::StoreFlavorSettings()
{
    if (DeviceInfo.ProtocolName != QLatin1String("Custom GCode"))
        return;
    const GCodeProfiles profiles(nullptr);
    QJsonObject& s = DeviceInfo.Settings;
    // The flavour is stored by name, as ShowFlavorPage looks it up, not by its position in the
    // box.
    s.insert(QStringLiteral("GCodeFlavor"), profiles.GetFlavorName(uint32_t(ui->cmbFlavor->currentData().toInt())));
    s.insert(QStringLiteral("DwellIsMilliseconds"), ui->cmbDwellUnits->currentIndex() == 1);
    s.insert(QStringLiteral("S_Scale"), ui->sbSValueMax->value());
    s.insert(QStringLiteral("VariableLaserPower"), ui->cbVarLaserPower->isChecked());
    s.insert(QStringLiteral("ToolStateIsAutomatic"), ui->cbToolStateAuto->isChecked());
    s.insert(QStringLiteral("UseHardwareFlow"), ui->cbHardwareFlow->isChecked());
    s.insert(QStringLiteral("EnableDTR"), ui->cbEnableDTR->isChecked());
    s.insert(QStringLiteral("IsTextBased"), ui->cbTextBased->isChecked());
    s.insert(QStringLiteral("BaudRate"), DigitsToInt(ui->cbBaudRate->currentText()));
    s.insert(QStringLiteral("TransferMode"), ui->cbTransferMode->currentIndex());
    s.insert(QStringLiteral("TargetBufferSize"), ui->sbTargetBuffer->value());
    s.insert(QStringLiteral("NetworkPort"), ui->sbNetworkPort->value());
    s.insert(QStringLiteral("AllowComms"), ui->grpComms->isChecked());
}
