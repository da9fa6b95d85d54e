// The controller settings files of the editor: ".kxset" save and load, and
// the automatic backups before a write.

#include "devices/machinesettings.h"

#include "controller/protocol.h"
#include "devicecore/deviceguid.h"
#include "devicecore/deviceprofile.h"
#include "devices/machinesettingsfile.h"
#include "devices/propertytree.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/filedialog.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/backupbrowser.h"
#include "services/backuphandler.h"
#include "ui_machinesettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <climits>
#include <cmath>

namespace {

// Only marked for translation here, under the class's context, so that tr(kFilter) in the Save and
// Load slots finds the translated text.
const char* const kFilter = QT_TRANSLATE_NOOP("MachineSettings", "Machine Settings (*.kxset)");

// Keeps the folder, not the file, as the place where the next Save or Load dialog starts.
void RememberFolder(const QString& path)
{
    if (PreferenceValues* prefs = CurrentPreferenceValues())
        prefs->LastMachineSettingsPath = QFileInfo(path).absolutePath();
}

} // namespace

// Serves both kinds of file: a backup passes useControllerValues and gets what the controller
// held, while the Save button passes false and gets the tree's values with edits not yet written.
bool MachineSettings::SaveSettingsFile(const QString& path, bool rememberFolder, bool useControllerValues,
                                       QString* reason)
{
    const QByteArray text = MachineSettingsFile::Write(protocol ? protocol->GetName() : QString(), descriptions,
                                                       useControllerValues ? controllerValues : values);

    // Through a temporary file: a full disk or a crash never leaves a cut
    // file in place of a good one.
    QSaveFile file(path);
    // The steps depend on each other from left to right, and only commit() puts the file under its
    // real name. When an earlier step fails, commit() is not reached and QSaveFile discards the
    // temporary file, leaving an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (reason)
            *reason = file.errorString();
        qWarning().noquote() << "machine settings not saved to" << path << ":" << file.errorString();
        return false;
    }
    if (rememberFolder)
        RememberFolder(path);
    return true;
}

// Goes from cheap checks to the write and prunes last, so each early return leaves the existing
// backups untouched. WriteSettings treats only Failed as a reason to ask the user; the other
// results let the write go on.
MachineSettings::BackupResult MachineSettings::BackupSettings(QString* reason)
{
    const AppState* state = AppState::Current();
    const DeviceProfile* device = state ? static_cast<DeviceProfile*>(state->deviceProfile) : nullptr;
    if (!device || device->GUID.isEmpty())
        return BackupResult::NoDevice;
    // Fills in the reason if the caller wants one and yields Failed, so that each failure below is
    // a single return.
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return BackupResult::Failed;
    };
    // The GUID names the folder in which old backups are deleted: only a
    // well-formed one, and only a folder inside the backup root.
    if (!IsValidDeviceGuid(device->GUID))
        return fail(tr("The device's identifier \"%1\" cannot name a backup folder.").arg(device->GUID));
    // A read that failed leaves nothing to keep; an empty backup would only
    // push a good one out.
    if (controllerValues.isEmpty())
        return BackupResult::NothingToSave;
    const QString folder = GetMachineSettingsBackupFolder(device->GUID);
    // canonicalFilePath() resolves links and gives an empty string for a path that does not exist,
    // so the test below also notices a folder that could not be created.
    const QString root = QFileInfo(GetMachineSettingsBackupRoot()).canonicalFilePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty())
        return fail(tr("The backup folder %1 could not be made.").arg(QDir::toNativeSeparators(folder)));
    // The added slash makes this a test for a real subfolder: without it /data/backup2 would pass
    // as lying inside /data/backup. The root itself is refused too, and so is a link that leads
    // elsewhere, as both paths are already resolved.
    if (!canonical.startsWith(root + QLatin1Char('/')))
        return fail(tr("The backup folder %1 lies outside %2.").arg(canonical, root));

    // Fixed width with the year first, so sorting by name is sorting by time, which the pruning
    // relies on. Two backups within one second share a name and the later replaces the earlier.
    const QString name = Clock::Now().toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                         QStringLiteral(".kxset");
    const QString path = canonical + QLatin1Char('/') + name;
    QString why;
    if (!SaveSettingsFile(path, false, true, &why))
        return fail(tr("The backup %1 could not be written: %2").arg(path, why));

    // Only now that the new backup is in place do the oldest go.
    QStringList files = QDir(canonical).entryList({QStringLiteral("*.kxset")}, QDir::Files | QDir::NoSymLinks,
                                                  QDir::Name);
    // Counted with the new backup included: 52 files give an excess of 2, the two oldest go and 50
    // stay. With 50 or fewer the loop does nothing.
    const int excess = files.size() - MaxBackups;
    // Taken out of the candidates, so the new backup survives even if the clock was set back and
    // its name sorts first.
    files.removeAll(name);
    for (int i = 0; i < excess && i < files.size(); ++i) {
        // A file that cannot be removed does not spoil the backup just made; the excess is counted
        // afresh next time.
        if (!QFile::remove(canonical + QLatin1Char('/') + files[i]))
            qWarning().noquote() << "old machine settings backup not removed:" << files[i];
    }
    return BackupResult::Made;
}

void MachineSettings::on_pbSave_clicked()
{
    if (!protocol)
        return;
    const PreferenceValues* prefs = CurrentPreferenceValues();
    const QStringList paths =
        ShowFileDialog(this, tr("Save Machine Settings"), {tr(kFilter)},
                       DialogStartFolder(prefs ? prefs->LastMachineSettingsPath : QString()), FileDialogSave,
                       QString(), QStringLiteral("kxset"));
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    QString reason;
    // The chosen folder is remembered only if the save succeeds. The file holds the tree's current
    // values, and saving does not clear the change marks, so closing with OK still offers to write
    // them.
    if (!SaveSettingsFile(paths.first(), true, false, &reason))
        MessageBoxWarning(tr("Save Machine Settings"),
                          tr("The settings could not be saved to %1:\n%2").arg(paths.first(), reason), false,
                          false, this);
}

void MachineSettings::on_pbLoad_clicked()
{
    if (!protocol)
        return;
    const PreferenceValues* prefs = CurrentPreferenceValues();
    const QStringList paths =
        ShowFileDialog(this, tr("Load Machine Settings"), {tr(kFilter)},
                       DialogStartFolder(prefs ? prefs->LastMachineSettingsPath : QString()), FileDialogOpenOne);
    if (!paths.isEmpty() && !paths.first().isEmpty())
        LoadSettingsFile(paths.first(), false);
}

void MachineSettings::on_pbLoadBackup_clicked()
{
    const AppState* state = AppState::Current();
    const DeviceProfile* device = state ? static_cast<DeviceProfile*>(state->deviceProfile) : nullptr;
    if (!device || device->GUID.isEmpty()) {
        SetStatus(tr("No device is chosen, so there are no backups to load."));
        return;
    }
    // Declared before the browser, which is given its address: locals are destroyed in reverse
    // order, so the handler outlives it.
    MachineBackupHandler handler(device->GUID);
    BackupBrowser browser(&handler);
    if (browser.exec() != QDialog::Accepted || browser.ChosenPath().isEmpty())
        return;
    // A backup lies in the program's own folder: the folder the user last
    // chose for settings files stays as it was.
    LoadSettingsFile(browser.ChosenPath(), true);
}

// Works in two stages. Until the file has been read and accepted, a refusal leaves tree and edits
// alone; after that the controller is read again, the differences are collected, the vendor
// question is asked if needed, and the changes go into the model. Nothing is sent to the
// controller here.
void MachineSettings::LoadSettingsFile(const QString& path, bool keepFolder)
{
    auto refuse = [this, &path](const QString& why) {
        MessageBoxWarning(tr("Load Machine Settings"),
                          tr("The settings file %1 was not loaded:\n%2").arg(path, why), false, false, this);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // Remembered as soon as the file opens, even if its contents are refused below.
    if (!keepFolder)
        RememberFolder(path);
    if (file.size() > MachineSettingsFile::MaxBytes)
        return refuse(tr("It is larger than a settings file can be (%1 bytes).").arg(file.size()));
    if (!protocol)
        return;
    MachineSettingsFile::Contents contents;
    QString reason;
    // Reading one byte beyond the limit lets Read see that the file has grown since the size check
    // and refuse it, rather than parse a cut-off text.
    if (!MachineSettingsFile::Read(file.read(MachineSettingsFile::MaxBytes + 1), protocol->GetName(), contents,
                                   reason))
        return refuse(reason);

    // The tree is rebuilt from what the controller holds now; the file's
    // values then arrive as edits.
    on_pbRead_clicked();
    // The read failed or returned nothing, and its status already says so. Edits made before the
    // load are gone by now in either case.
    if (values.isEmpty())
        return;

    // What the file would change, checked against the descriptions first.
    struct Change {
        PropertyTreeModel::Handle property;
        QVariant value;   // for a choice, its position in the list
        bool vendor;
    };
    QVector<Change> changes;
    // Starts with the entries Read could not use; entries of the wrong type or with an unknown
    // choice are added below.
    int skipped = contents.skipped;
    for (const MachineSettingsFile::Entry& e : contents.entries) {
        if (!values.contains(e.id))
            continue;   // a setting this controller does not have
        PropertyTreeModel::Handle p = properties.value(e.id);
        // The controller returned a value but the read built no row for it, for instance because
        // no description has this id.
        if (!p) {
            qWarning().noquote() << "Could not find a property for" << e.desc;
            continue;
        }
        const FirmwareSettingInfo& info = descriptions[descriptionIndex.value(e.id)];
        const QString json = MachineSettingsFile::JsonText(e.value);
        const QVariant current = values.value(e.id);
        // Stays invalid when the entry is unusable or equals the current value, and then no change
        // is recorded.
        QVariant value;
        switch (info.Type) {
        case FirmwareSettingBool:
            if (!e.value.isBool()) {
                qWarning().noquote() << "Loaded setting for" << e.desc << "is not bool, but" << json;
                ++skipped;
            } else if (e.value.toBool() != current.toBool()) {
                value = e.value.toBool();
            }
            break;
        case FirmwareSettingInt: {
            const double d = e.value.toDouble();
            // JSON knows only one kind of number, so whole numbers are tested by value: 3.0
            // passes, 3.5 and 3e9 are skipped. The range has to be tested before int(d), which is
            // undefined outside it.
            if (!e.value.isDouble() || d != std::trunc(d) || d < INT_MIN || d > INT_MAX) {
                qWarning().noquote() << "Loaded setting for" << e.desc << "is not numeric, but" << json;
                ++skipped;
            } else if (int(d) != current.toInt()) {
                value = int(d);
            }
            break;
        }
        case FirmwareSettingDouble: {
            const double d = e.value.toDouble();
            const double now = current.toDouble();
            if (!e.value.isDouble()) {
                qWarning().noquote() << "Loaded setting for" << e.desc << "is not numeric, but" << json;
                ++skipped;
            } else if (d != now || std::isnan(now)) {
                value = d;
            }
            break;
        }
        case FirmwareSettingEnum: {
            if (!e.value.isString()) {
                qWarning().noquote() << "Loaded setting for" << e.desc << "is not a string, but" << json;
                ++skipped;
                break;
            }
            int index = -1;
            // The file names a choice by its text, and the last choice with that text wins. The
            // position found is compared with the row's, not with the controller's value: with
            // "Off", "On" and the row at 0, "On" gives a change to 1.
            for (int i = 0; i < info.EnumItems.size(); ++i)
                if (info.EnumItems[i].Text == e.value.toString())
                    index = i;
            if (index < 0) {
                qWarning().noquote() << "Loaded setting for" << e.desc << ": Enum value" << e.value.toString()
                                     << "not found.";
                ++skipped;
            } else if (index != Tree()->Model()->Value(p).toInt()) {
                value = index;
            }
            break;
        }
        // Text settings are read-only, so an entry for one is passed over without being counted.
        default:
            break;
        }
        if (value.isValid())
            changes.append({p, value, IsVendorSetting(e.id)});
    }

    // Vendor settings change nothing until the user has accepted their
    // warning, whether they are changed by hand or by a file.
    bool vendorAllowed = true;
    // Only entries that differ from the controller are in the list, so a file with unchanged
    // vendor settings raises no question, and one with several asks once.
    for (const Change& c : changes)
        if (c.vendor) {
            vendorAllowed = AskVendorWarning();
            break;
        }
    PropertyTreeModel* model = Tree()->Model();
    int declined = 0;
    // Each SetValue comes back through valueChanged, which updates values, sets the mark and the
    // status. A refused warning holds back the vendor settings alone; the others are still loaded.
    for (const Change& c : changes) {
        if (c.vendor && !vendorAllowed)
            ++declined;
        else
            model->SetValue(c.property, c.value);   // arrives as an edit
    }
    QStringList notes;
    if (skipped > 0)
        notes << tr("%n entries of the file skipped", nullptr, skipped);
    if (declined > 0)
        notes << tr("%n vendor settings not loaded", nullptr, declined);
    // Appended last, to whatever status the read or the edits have left.
    if (!notes.isEmpty())
        SetStatus(StatusText() + QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + QLatin1Char(')'));
}
