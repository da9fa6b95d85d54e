#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps the user's files. Paths use "/" as separator; the
// sub-folder functions create their folder when it is missing (a failure
// shows up when a file is written there).

// The folder given by the first "--prefsdir <folder>" of the arguments, else
// by the variable KX_SETTINGSFOLDER; empty when neither is given.
QString GetSettingsFolderOverride();
QString GetSettingsFolderOverride(const QStringList& arguments);

// The settings folder as resolved now (override, else the per-user
// configuration folder), absolute and cleaned. Does not touch the cache.
QString ComputeSettingsFolder();
QString ComputeSettingsFolder(const QStringList& arguments);

// The settings folder resolved once per process.
QString GetSettingsFolder();

QString GetPresetsFolder();
QString GetImagePresetsPath();
QString GetBackupFolder();
QString GetBackupSubFolder(const QString& name);
QString GetMachineSettingsBackupRoot();
QString GetMachineSettingsBackupFolder(const QString& deviceName);
QString GetPrefsBackupFolder();

// The per-user application configuration folder (the default profile's
// folder), absolute and cleaned.
QString GetConfigurationFolder();
// The folder suffix of a pre-release build; empty for a release build.
QString GetBuildFolderSuffix();

// Per-user profile folders; not created.
QString GetProfileFolder(const QString& profileName);
QString GetProfilesJsonPath();

QString GetDocumentsFolder();
QString GetApplicationFolder();

// The folder for the files the program keeps for itself (the auto-save copy
// of an untitled project, the restore file): never among the user's
// documents. With a settings folder given ("--prefsdir", KX_SETTINGSFOLDER)
// it is "state" inside that folder, so that separate settings never share a
// restore file; otherwise "kestrelux" (with the pre-release suffix) in the
// user's state folder ($XDG_STATE_HOME, else ~/.local/state). Absolute and
// cleaned; not created.
QString ComputeStateFolder(const QStringList& arguments);
QString GetStateFolder();

// Where a file dialog opens: the remembered folder while it exists, else
// the documents folder when it exists, else the home folder; never the
// working folder a launcher happened to start the program in.
QString DialogStartFolder(const QString& remembered);

// Renames the file into the folder under its own name; false when the rename
// fails (the file then stays where it was).
bool MoveFileIntoFolder(const QString& file, const QString& folder);
