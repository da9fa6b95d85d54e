#pragma once

#include <QString>

// Dated copies of "prefs.ini" in "<settings>/backup/prefs/", named
// "yyyyMMdd_hhmmss.kxprefs" after the local time (Clock::Now) of the copy.

// Most preference backups kept.
constexpr int kMaxPrefsBackups = 250;

enum class BackupClash {
    Skip,   // a backup of that second exists: make none (two saves in a second)
    Number, // keep both: "<stamp>.1.kxprefs", "<stamp>.2.kxprefs" ...
};

// Copies settingsFolder + "/prefs.ini" into the backup folder after removing
// the oldest backups so that at most kMaxPrefsBackups remain with the new
// one. Nothing to do (true) without "prefs.ini". False, with the reason, when
// the copy could not be made; with BackupClash::Skip a clash is no failure.
bool BackupPreferencesFile(const QString& settingsFolder, BackupClash clash, QString* error = nullptr,
                           QString* made = nullptr);

// Backs "prefs.ini" up, then saves the application's preferences over it.
// The result is the save's.
bool SavePreferencesWithBackup();

// At start-up: files lying directly in "<settings>/backup/" move into
// "legacy/"; the preference and machine-settings backup folders are made.
void MoveLegacyBackups();
void MoveLegacyBackups(const QString& settingsFolder);
