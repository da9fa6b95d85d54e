#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// The preference profiles: the default profile lives in the user's
// configuration folder, others in its "profiles" folder, listed in
// "profiles.json" (profile id to {"name", "icon"}, plus the start-up switch).
struct ProfileInfo {
    QString id;
    QString name;
    QString icon;
    bool isCore = false;
};

// What an id is turned into a folder for. The empty id (the configuration
// folder itself) is accepted only to relaunch with or to name the current
// profile; every step that creates, copies into or removes a folder needs a
// real profile id.
enum class ProfileIdUse {
    Folder,   // ensure, duplicate, delete
    Relaunch, // start a copy on the profile's folder; "" is the default profile
    Menu,     // list the profile in the profile menu
};

// The one check between a profile id and its folder. A profile id is exactly
// eight ASCII letters or digits and names the folder "<config>/profiles/<id>";
// that folder, when it exists, must really lie there (no link leading out).
// On success `folder` is the folder's cleaned path; otherwise `error` says why
// and nothing may be touched.
bool ProfileFolderForId(const QString& id, ProfileIdUse use, const QString& configFolder, QString& folder,
                        QString& error);
bool ProfileFolderForId(const QString& id, ProfileIdUse use, QString& folder, QString& error);

// The profile whose folder is the settings folder in use. False when the
// settings folder is neither the configuration folder nor a listed profile's
// folder, or when the list cannot be read.
bool GetCurrentProfile(ProfileInfo& out);
bool GetCurrentProfile(ProfileInfo& out, const QString& settingsFolder, const QString& configFolder,
                       const QString& profilesJsonPath);

// Reads "profiles.json" into `out`. A missing or unopenable file is an empty
// list (plus the default profile and the start-up switch) and success; a file
// that is not JSON or not an object gives false and the reason in `error`.
bool LoadProfileConfig(QVariantMap& out, QString& error);
bool LoadProfileConfig(const QString& path, QVariantMap& out, QString& error);

// Writes the list, without the default profile, as indented JSON through a
// save file. False, with the reason, when the file cannot be written.
bool SaveProfileConfig(QVariantMap map, QString& error);
bool SaveProfileConfig(const QString& path, QVariantMap map, QString& error);

// A new random profile id: eight letters and digits.
QString MakeProfileId();

// True when the profile's folder exists or could be made with its parents.
bool EnsureProfileFolder(const QString& id, QString* error = nullptr);
bool EnsureProfileFolder(const QString& id, const QString& configFolder, QString* error = nullptr);

// Makes a new profile holding a copy of the source profile's "prefs.ini"
// (nothing else) and adds it to `map` under the source's name and icon. The
// caller saves the map.
bool DuplicateProfile(const QString& sourceId, QVariantMap& map, QString& newId, QString& error);
bool DuplicateProfile(const QString& sourceId, const QString& configFolder, QVariantMap& map, QString& newId,
                      QString& error);

// Removes the profile's folder with everything in it and the id from `map`.
// Refuses every id that is not a profile id (the default profile's folder is
// the configuration folder itself); the map is then unchanged.
bool DeleteProfile(const QString& id, QVariantMap& map, QString& error);
bool DeleteProfile(const QString& id, const QString& configFolder, QVariantMap& map, QString& error);

// Starts a new copy of the program on the profile's folder ("" the default
// profile). False, with the reason, when the id is refused or the start failed.
bool RelaunchWithProfile(const QString& id, bool keepArguments, QString* error = nullptr);
bool RelaunchWithProfile(const QString& id, const QString& configFolder, bool keepArguments, QString* error);

// Runs the profile manager modally, in launch mode at start-up; true when
// another copy of the program was started on a chosen profile. The dialog
// lives above this area, so the application installs the runner; without
// one nothing is launched and the result is false.
bool RunProfileManager(bool startupMode);
using ProfileManagerRunner = std::function<bool(bool startupMode)>;
// Returns the runner installed before.
ProfileManagerRunner SetProfileManagerRunner(ProfileManagerRunner runner);

// A pre-release build's offer to take over the release build's preferences
// when it has none of its own. A release build (empty folder suffix), a
// settings folder given by "--prefsdir" or KX_SETTINGSFOLDER, or a suffix
// that leaves the folder unchanged offer nothing.
void TransferReleasePreferences();
void TransferReleasePreferences(const QString& configFolder, const QString& suffix, const QString& overrideFolder);

// Copies the folder tree `source` into `destination` without overwriting
// files. Nothing happens when either folder is missing.
void CopyFolderContents(const QString& source, const QString& destination);
