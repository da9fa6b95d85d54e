// The new-device wizard's galvo import page: takes over the settings of the
// marking program that ran the machine before, from its configuration file.
#include "devices/newdevicewizard.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QTextBrowser>

#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/galvoconfigfile.h"
#include "services/preferences.h"
#include "ui_newdevicewizard.h"

// Reads a configuration file picked by the user, in the dialect that fits the protocol, shows its
// summary and applies it to DeviceInfo. The record is touched only after reading has succeeded and
// the summary has left no error text, so a failed import keeps the earlier settings.
void NewDeviceWizard::on_pbImportConfig_clicked()
{
    const bool ezcad = DeviceInfo.ProtocolName == QLatin1String("JCZFiber");
    const bool seacad = DeviceInfo.ProtocolName == QLatin1String("BSLFiber");
    QString caption;
    QStringList filters;
    if (ezcad) {
        caption = tr("Import EZCad Device Config");
        filters << tr("EZCad markcfg (markcfg*)");
    } else if (seacad) {
        caption = tr("Import SEACad Device Config");
        filters << tr("SEACad config (*.cfg)");
    }
    AppState* app = AppState::Current();
    const QString folder = app && app->preferences ? app->preferences->LastImportPath : QString();
    const QStringList chosen = ShowFileDialog(this, caption, filters, folder, FileDialogOpenOne);
    if (chosen.isEmpty())
        return;
    // Lifts the block that an earlier rejected file may have left on Next.
    SetNextEnabled(true);
    if (!ezcad && !seacad)
        return;

    GalvoConfigFile config(ezcad ? GalvoConfigDialect::EZCad : GalvoConfigDialect::SeaCad, chosen.first());
    if (!config.Read()) {
        // The page and the device keep what they had.
        MessageBoxCritical(caption, config.InvalidConfigText() + QLatin1Char('\n') + config.ReadError(), false,
                           false, this);
        return;
    }
    config.LocateCorrectionFile();
    ui->textEZCadSummary->setHtml(config.BuildSummary());
    if (!config.errorText.isEmpty()) {
        SetNextEnabled(false);
        return;
    }
    // Emptied first so that no setting from before the import survives beside the imported ones.
    DeviceInfo.Settings = QJsonObject();
    config.ApplyTo(DeviceInfo);
}
