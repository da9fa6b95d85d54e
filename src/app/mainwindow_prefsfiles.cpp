// Preferences export and import, the profile menu and new windows.
#include "app/mainwindow.h"

#include <QAction>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMenu>
#include <QSaveFile>
#include <QUrl>

#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/productinfo.h"
#include "foundation/regularfile.h"
#include "foundation/startupconstants.h"
#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "platform/folders.h"
#include "services/newinstance.h"
#include "services/preferences.h"
#include "services/prefsbackups.h"
#include "services/profiles.h"
#include "ui_mainwindow.h"

namespace {

// Far above any real preferences file; the same bound the program's own
// read of "prefs.ini" keeps.
constexpr qint64 kMaxImportSize = 64 * 1024 * 1024;

// Why `path` cannot be taken as a preferences file; empty when it reads as
// one, exactly as "prefs.ini" itself would be read.
QString PreferencesFileProblem(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    // Checked before readAll, so an oversized file is turned down without being pulled into
    // memory. A file of exactly the limit still passes.
    if (f.size() > kMaxImportSize)
        return MainWindow::tr("the file is too large to be a preferences file");
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError)
        return MainWindow::tr("it is not a preferences file (%1)").arg(pe.errorString());
    // Valid JSON may also be an array: "[1]" parses without error, yet holds no named settings.
    if (!doc.isObject())
        return MainWindow::tr("it is not a preferences file (no settings in it)");
    // A throwaway object does the loading, so a file that fails here leaves the live preferences
    // untouched.
    Preferences probe;
    if (!probe.Load(path))
        return MainWindow::tr("its settings cannot be read");
    return QString();
}

} // namespace

void MainWindow::on_actionExport_Prefs_triggered()
{
    int filter = 0;
    const QStringList chosen = ShowFileDialogWithFilterIndex(
        this, tr("Export Prefences"),
        {tr("%1 Preferences (*.%2)").arg(ProductInfo::Name(), QStringLiteral("kxprefs"))}, filter,
        GetDocumentsFolder(), FileDialogSave, QString(), QStringLiteral("kxprefs"));
    // A cancelled dialog ends here, before anything is saved or written.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    ExportPreferencesFile(chosen.first());
}

// Exports by saving the live preferences first and then copying the bytes of "prefs.ini" to the
// path, so the copy holds the current settings and not those of an earlier save. Returns true only
// when no step left a reason for failure; each failure is reported here, so the caller need not
// show a message.
bool MainWindow::ExportPreferencesFile(const QString& path)
{
    const QString title = tr("Export Preferences");
    if (!SavePreferences()) {
        MessageBoxCritical(title, tr("The preferences could not be saved, so they were not exported to %1.").arg(path),
                           false, false, this);
        return false;
    }
    const QString prefsPath = GetSettingsFolder() + QStringLiteral("/prefs.ini");
    QFile in(prefsPath);
    // Doubles as the result: every step that fails is expected to fill it, and an empty text at
    // the end means success.
    QString reason;
    if (!in.open(QIODevice::ReadOnly)) {
        reason = in.errorString();
    } else {
        const QByteArray data = in.readAll();
        // The destination is replaced only once the whole copy is written.
        QSaveFile out(path);
        if (RegularFile::OpenForSaving(out, reason)) {
            if (out.write(data) != data.size()) {
                reason = out.errorString();
                // After a short write, cancelling makes QSaveFile drop its temporary file at
                // commit, so a file already at the destination keeps its old content.
                out.cancelWriting();
            }
            RegularFile::Commit(out, reason);
        }
    }
    if (!reason.isEmpty()) {
        MessageBoxCritical(title, tr("The preferences could not be exported to %1: %2").arg(path, reason), false,
                           false, this);
        return false;
    }
    return true;
}

// Returns the picked path, or an empty string when the import must not go on: a project is in
// progress, the dialog was cancelled, or the overwrite question was declined. Nothing is changed
// at this stage.
QString MainWindow::ChoosePrefsImportFile(bool confirm)
{
    AppState* app = AppState::Current();
    const QString title = tr("Import Preferences");
    if (app->document && !app->document->IsPristine()) {
        MessageBoxCritical(title,
                           tr("You may not import preferences with an active project. Please select File > New from "
                              "the menu and try again."),
                           false, false, this);
        return QString();
    }
    int filter = 0;
    const QStringList chosen = ShowFileDialogWithFilterIndex(
        this, tr("Import Prefences"),
        {tr("%1 Preferences (*.%2 *.%3 *.%4)")
             .arg(ProductInfo::Name(), QStringLiteral("kxprefs"), QStringLiteral("kxzip"), QStringLiteral("kxvendor"))},
        filter, GetDocumentsFolder(), FileDialogOpenOne);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return QString();
    const QString path = chosen.first();
    // Only a plain preferences file brings up this question; the two bundle types go on without
    // it, even when confirm is set.
    if (confirm && path.endsWith(QLatin1String("kxprefs")) &&
        !MessageBoxWarning(title, tr("Current preferences will be overwritten. Continue?"), true, true, this))
        return QString();
    return path;
}

// False covers both a cancelled choice and a failed import, so a caller cannot tell them apart
// from the result.
bool MainWindow::ChooseAndImportPreferences(bool confirm)
{
    const QString path = ChoosePrefsImportFile(confirm);
    if (path.isEmpty())
        return false;
    return ImportPreferencesFile(path);
}

void MainWindow::on_actionImport_Prefs_triggered()
{
    ChooseAndImportPreferences(true);
}

// The order protects the user's settings: the new file is tested, the current preferences are
// saved and backed up, and only then is anything replaced. Each failure up to that point returns
// with the device and its connection still in place. Bundles leave early and are handled entirely
// by ImportBundleFile.
bool MainWindow::ImportPreferencesFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString title = tr("Import Preferences");
    if (path.endsWith(QLatin1String("kxzip")) || path.endsWith(QLatin1String("kxvendor"))) {
        return ImportBundleFile(path, title);
    }
    const QString problem = PreferencesFileProblem(path);
    if (!problem.isEmpty()) {
        MessageBoxCritical(title,
                           tr("The preferences were not imported from %1: %2.\nYour preferences are unchanged.")
                               .arg(path, problem),
                           false, false, this);
        return false;
    }
    // Settings changed since the last save exist only in memory; without this they would be
    // missing from the backup and lost in the reload.
    if (!SavePreferences()) {
        MessageBoxCritical(title,
                           tr("The current preferences could not be saved, so %1 was not imported.").arg(path), false,
                           false, this);
        return false;
    }
    // The file about to be replaced was written a moment ago; it is kept as
    // a backup of its own beside the one the save made.
    const QString folder = GetSettingsFolder();
    QString error;
    if (!BackupPreferencesFile(folder, BackupClash::Number, &error)) {
        MessageBoxCritical(title,
                           tr("The current preferences could not be backed up (%1), so %2 was not imported.")
                               .arg(error, path),
                           false, false, this);
        return false;
    }
    // The reload replaces the device list: nothing may keep pointing at the
    // devices it replaces. Choosing the device again below makes the
    // protocol and connection anew.
    AppState* app = AppState::Current();
    DeleteProtocolAndConnection();
    app->deviceProfile = nullptr;
    // The result is only kept for now. The protocol and connection are already gone, so the reload
    // and the startup steps must run even after a failed replacement, to set the window up again
    // from whichever file is in place. The error is shown after that.
    const bool replaced = ReplacePreferencesFile(path, folder);
    ApplyPreferences(true);
    StartupInit();
    if (!replaced) {
        MessageBoxCritical(title,
                           tr("%1 could not be put in place of your preferences; they are unchanged.").arg(path),
                           false, false, this);
        return false;
    }
    return true;
}

// ---- profiles and new windows ------------------------------------------------

void MainWindow::RebuildProfileMenu()
{
    QMenu* menu = ui->menuProfiles;
    // actions() returns a list of its own, so removing entries from the menu inside the loop does
    // not disturb the iteration.
    for (QAction* a : menu->actions()) {
        menu->removeAction(a);
        // Entries and separators made by an earlier rebuild are children of the menu and are
        // deleted, or they would pile up with each rebuild. The manager action is kept and added
        // back first.
        if (a != ui->actionProfile_Manager && a->parent() == menu)
            delete a;
    }
    menu->addAction(ui->actionProfile_Manager);
    QVariantMap config;
    QString error;
    // A failed load is only logged. If it leaves the map empty, the menu ends up with just the
    // manager entry.
    if (!LoadProfileConfig(config, error))
        qDebug().noquote() << "Profile load error:" << error;
    if (config.isEmpty())
        return;
    ProfileInfo current;
    const bool known = GetCurrentProfile(current);
    menu->addSeparator();
    for (auto it = config.constBegin(); it != config.constEnd(); ++it) {
        const QString& id = it.key();
        // This key shares the map with the profiles but is a setting, not a profile, so it gets no
        // entry.
        if (id == StartupConstants::ShowAtStartKey())
            continue;
        // Only ids that name a profile folder get an entry: the list is a file
        // anyone may edit.
        QString folder;
        QString refused;
        // The default profile is listed under a key of its own but launched with an empty id, so
        // the folder check gets the same form that a click will use.
        const QString launchId = id == StartupConstants::DefaultProfileKey() ? QString() : id;
        if (!ProfileFolderForId(launchId, launchId.isEmpty() ? ProfileIdUse::Relaunch : ProfileIdUse::Menu, folder,
                                refused)) {
            qDebug().noquote() << "Profile list entry skipped:" << refused;
            continue;
        }
        const QVariantMap rec = it.value().toMap();
        QAction* entry = menu->addAction(QIcon(QStringLiteral(":/res/icons/%1.svg").arg(rec.value("icon").toString())),
                                         rec.value(QStringLiteral("name")).toString());
        // The entry carries the key as listed, not the launch form; ProfileSelect_Triggered does
        // the conversion for the default profile.
        entry->setData(id);
        entry->setCheckable(true);
        entry->setChecked(known && current.id == id);
        connect(entry, &QAction::triggered, this, &MainWindow::ProfileSelect_Triggered);
    }
}

void MainWindow::ProfileSelect_Triggered()
{
    // sender() is null when the slot is called directly instead of through a signal, and then
    // there is no entry to act on.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    QString id = action->data().toString();
    // The menu's check mark follows the running profile, not the click.
    action->setChecked(!action->isChecked());
    // This test must come before the conversion below: here an empty id means an entry without
    // data, afterwards it stands for the default profile.
    if (id.isEmpty())
        return;
    if (id == StartupConstants::DefaultProfileKey())
        id.clear();
    QString error;
    if (!RelaunchWithProfile(id, false, &error))
        MessageBoxCritical(tr("Profiles"), tr("The profile could not be started: %1").arg(error), false, false, this);
}

void MainWindow::on_actionNew_Window_triggered()
{
    QString error;
    // The new instance is given the settings folder this window is using.
    if (!StartNewInstance(GetSettingsFolder(), false, QString(), &error))
        MessageBoxCritical(tr("New Window"), tr("A new window could not be opened: %1").arg(error), false, false, this);
}

// The settings folder in the desktop's file browser, as a local-file address.
void MainWindow::on_actionOpen_prefs_folder_triggered()
{
    const QString folder = GetSettingsFolder();
    // fromLocalFile takes the text as a plain path: in a folder named "a#b" the "#" stays part of
    // the name, where parsing it as an address would cut the path at "a".
    if (!OpenUrl(QUrl::fromLocalFile(folder)))
        MessageBoxWarning(tr("Open Prefs Folder"),
                          tr("The settings folder could not be opened in the file browser:\n%1").arg(folder), false,
                          false, this);
}
