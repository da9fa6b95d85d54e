#pragma once

#include <QString>
#include <QVariantMap>

// The preference profiles: the core profile lives in the user's
// configuration folder, others in its "profiles" folder, listed in
// "profiles.json".
struct ProfileInfo {
    QString id;
    QString name;
    QString icon;
    bool isCore = false;
};

// The profile whose folder is the settings folder in use. False when the
// settings folder is neither the core folder nor a listed profile's folder,
// or when the list cannot be read.
bool GetCurrentProfile(ProfileInfo& out);
bool GetCurrentProfile(ProfileInfo& out, const QString& settingsFolder, const QString& coreFolder,
                       const QString& profilesJsonPath);

// Reads "profiles.json" into `out` (profile id to its record, plus the
// reserved start-up key). A missing file is an empty map; a file that cannot
// be read or parsed gives false and the reason in `error`.
bool LoadProfileConfig(QVariantMap& out, QString& error);
bool LoadProfileConfig(const QString& path, QVariantMap& out, QString& error);

// The profile manager. Until it exists it launches nothing: the result is
// always false ("no other profile was launched").
bool RunProfileManager(bool startupMode);

// Moves preferences into a new profile folder where that applies. Nothing
// to move while profiles cannot be made.
void TransferPreferences();
void MoveLegacyPreferences();
