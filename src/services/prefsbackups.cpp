/*
 * Keeps a bounded set of dated copies of "prefs.ini" and takes a new one before the application
 * overwrites that file. SavePreferencesWithBackup copies what is still on disk and then saves the
 * preferences held in AppState, so the copy holds the state before the save. MoveLegacyBackups
 * works on the parent "backup" folder, clearing loose files out of it and making the folders used
 * later.
 */
#include "services/prefsbackups.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/regularfile.h"
#include "platform/folders.h"
#include "services/preferences.h"

namespace {
// Zero-padded fields from year down to second make plain text order follow time, which the pruning
// by name relies on.
const char kStampFormat[] = "yyyyMMdd_hhmmss";
}

bool BackupPreferencesFile(const QString& settingsFolder, BackupClash clash, QString* error, QString* made)
{
    const QString prefs = settingsFolder + QStringLiteral("/prefs.ini");
    if (!QFileInfo::exists(prefs))
        return true;
    // Copying a FIFO would wait for a writer for ever (this runs at start-up).
    if (const QString refusal = RegularFile::Refusal(prefs); !refusal.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 is not copied: %2").arg(prefs, refusal);
        return false;
    }
    const QString folder = QDir::cleanPath(settingsFolder + QStringLiteral("/backup/prefs"));
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Unable to create the backup folder %1").arg(folder);
        return false;
    }
    QDir dir(folder);
    const QStringList existing =
        dir.entryList({QStringLiteral("*.kxprefs")}, QDir::Files | QDir::Hidden, QDir::Name);
    // Names start with the date and time, so name order is age order.
    for (int i = 0; i + (kMaxPrefsBackups - 1) < existing.size(); ++i) {
        // With 250 copies present only i = 0 meets 0 + 249 < 250, so one goes and the new copy
        // makes 250 again; with 249 none goes. A failed removal is logged and does not stop the
        // backup.
        if (!dir.remove(existing[i]))
            qWarning().noquote() << "Unable to remove the old preference backup" << dir.filePath(existing[i]);
    }
    const QString stamp = Clock::Now().toString(QLatin1String(kStampFormat));
    QString target = dir.filePath(stamp + QStringLiteral(".kxprefs"));
    if (QFileInfo::exists(target)) {
        // A skipped clash returns true but leaves *made untouched.
        if (clash == BackupClash::Skip)
            return true;
        for (int n = 1; QFileInfo::exists(target); ++n)
            target = dir.filePath(QStringLiteral("%1.%2.kxprefs").arg(stamp).arg(n));
    }
    if (!QFile::copy(prefs, target)) {
        if (error)
            *error = QStringLiteral("Unable to copy %1 to %2").arg(prefs, target);
        return false;
    }
    if (made)
        *made = target;
    return true;
}

bool SavePreferencesWithBackup()
{
    AppState* app = AppState::Current();
    if (!app || !app->preferences)
        return false;
    const QString folder = GetSettingsFolder();
    QString error;
    // A failed backup is only logged, so it never keeps the user's settings from being saved.
    if (!BackupPreferencesFile(folder, BackupClash::Skip, &error))
        qWarning().noquote() << "Preference backup not made:" << error;
    return app->preferences->Save(folder + QStringLiteral("/prefs.ini"));
}

void MoveLegacyBackups(const QString& settingsFolder)
{
    const QString backup = QDir::cleanPath(settingsFolder + QStringLiteral("/backup"));
    const QString legacy = backup + QStringLiteral("/legacy");
    // Without QDir::Dirs the list leaves out subfolders, so "legacy" and "prefs" stay where they
    // are.
    const QFileInfoList files = QDir(backup).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    if (!files.isEmpty())
        QDir().mkpath(legacy);
    for (const QFileInfo& f : files) {
        const QString target = legacy + QLatin1Char('/') + f.fileName();
        // A rename never replaces an existing file, so a name already in
        // "legacy" keeps both copies.
        if (QFileInfo::exists(target) || !QFile::rename(f.absoluteFilePath(), target))
            qDebug().noquote() << "Unable to move: " << f.absoluteFilePath();
    }
    QDir().mkpath(backup + QStringLiteral("/prefs"));
    QDir().mkpath(backup + QStringLiteral("/machine_settings"));
}

void MoveLegacyBackups()
{
    MoveLegacyBackups(GetSettingsFolder());
}
