/*
 * Manages profiles, each a folder "profiles/<id>" under the configuration folder plus a record in
 * a JSON map keyed by id. ProfileFolderForId is the gate between an id and a path: creating,
 * duplicating, deleting, relaunching and recognising the current profile go through it.
 * DuplicateProfile and DeleteProfile change the folders on disk but the map only in memory, so a
 * caller loads the map first and passes it to SaveProfileConfig afterwards. The overloads without
 * folder arguments fill in the application's own folders. The rest starts the installed profile
 * manager and offers a pre-release build the preferences of the release.
 */
#include "services/profiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>

#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "foundation/startupconstants.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/newinstance.h"

namespace {
constexpr qint64 kMaxProfilesFileSize = 4 * 1024 * 1024;
constexpr int kProfileIdLength = 8;

// Gives paths one spelling so they can be compared as strings: absolute, without "." or ".." parts
// or a trailing slash. Links are not resolved here; CanonicalOf does that.
QString CleanProfilePath(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

QString ProfileText(const char* text) { return QCoreApplication::translate("ProfileManager", text); }

// Compares code units with ASCII ranges, since QChar's own letter tests would also accept other
// scripts. An accepted id holds no slash, dot or drive colon, so it can only name a direct child
// of "profiles".
bool IsProfileIdText(const QString& id)
{
    if (id.size() != kProfileIdLength)
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!ok)
            return false;
    }
    return true;
}

// The canonical form of a folder that may not exist yet: its deepest
// existing ancestor resolved through links, the rest appended.
QString CanonicalOf(const QString& path)
{
    // For "/a/b/c/d" where just "/a/b" exists, the loop collects "d", then "c" before it, and the
    // result is the canonical "/a/b" followed by "/c/d".
    QString existing = CleanProfilePath(path);
    QStringList rest;
    while (!QFileInfo::exists(existing)) {
        const int cut = existing.lastIndexOf(QLatin1Char('/'));
        // No existing ancestor was found below the root, so there is nothing to resolve and the
        // cleaned path is returned.
        if (cut <= 0)
            return CleanProfilePath(path);
        rest.prepend(existing.mid(cut + 1));
        existing = existing.left(cut);
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    for (const QString& part : rest)
        canonical += QLatin1Char('/') + part;
    return canonical;
}
} // namespace

// Turns an id into its folder path, which need not exist yet. On refusal it returns false with a
// reason in error and leaves folder empty. An empty id stands for the default profile and is
// accepted only for Relaunch, where it gives the configuration folder itself; elsewhere it is
// refused, so deleting or duplicating can't act on the whole configuration folder.
bool ProfileFolderForId(const QString& id, ProfileIdUse use, const QString& configFolder, QString& folder,
                        QString& error)
{
    folder.clear();
    const QString config = CleanProfilePath(configFolder);
    if (id.isEmpty()) {
        if (use == ProfileIdUse::Relaunch) {
            folder = config;
            return true;
        }
        error = ProfileText("The default profile has no profile folder of its own");
        return false;
    }
    if (!IsProfileIdText(id)) {
        error = ProfileText("\"%1\" is not a profile id").arg(id);
        return false;
    }
    const QString root = config + QStringLiteral("/profiles");
    const QString candidate = root + QLatin1Char('/') + id;
    // A folder put there as a link (or a linked "profiles" folder leading
    // elsewhere) would send a removal or a copy outside the profiles.
    const QFileInfo info(candidate);
    // The three tests cover different cases. A dangling link counts as missing in CanonicalOf, so
    // the paths would still match and only isSymLink notices it. A linked "profiles" folder
    // resolves the same way on both sides of the comparison, so it needs its own test. A link
    // above "profiles" is accepted, because both sides pass through it.
    if (info.isSymLink() || CanonicalOf(candidate) != CanonicalOf(root) + QLatin1Char('/') + id ||
        (QFileInfo(root).isSymLink())) {
        error = ProfileText("The folder of profile \"%1\" lies outside the profiles folder").arg(id);
        return false;
    }
    folder = candidate;
    return true;
}

bool ProfileFolderForId(const QString& id, ProfileIdUse use, QString& folder, QString& error)
{
    return ProfileFolderForId(id, use, GetConfigurationFolder(), folder, error);
}

// Fills out with usable content whatever happens: the default profile and the show-at-start flag
// are added even when false is returned. A file that can't be opened, as before any profile was
// saved, counts as an empty configuration and gives true. False means the file was opened but is
// too large, is not valid JSON or holds no object.
bool LoadProfileConfig(const QString& path, QVariantMap& out, QString& error)
{
    out.clear();
    bool ok = true;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        // Checked before readAll, so an oversized file is never loaded into memory.
        if (f.size() > kMaxProfilesFileSize) {
            error = QStringLiteral("%1: the file is too large").arg(path);
            ok = false;
        } else {
            QJsonParseError pe;
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
            if (pe.error != QJsonParseError::NoError) {
                error = QStringLiteral("%1: %2").arg(path, pe.errorString());
                qDebug().noquote() << error;
                ok = false;
            } else if (!doc.isObject()) {
                error = QStringLiteral("Profile config is malformed");
                ok = false;
            } else {
                out = doc.object().toVariantMap();
            }
        }
    }
    QVariantMap def;
    def.insert(QStringLiteral("name"), StartupConstants::DefaultProfileName());
    def.insert(QStringLiteral("icon"), StartupConstants::DefaultProfileIcon());
    // Replaces any entry stored under the default key, so the default profile's name and icon come
    // from StartupConstants and not from the file.
    out.insert(StartupConstants::DefaultProfileKey(), def);
    // Unlike the default profile, a stored value wins here; false is filled in only when the key
    // is absent.
    if (!out.contains(StartupConstants::ShowAtStartKey()))
        out.insert(StartupConstants::ShowAtStartKey(), false);
    return ok;
}

bool LoadProfileConfig(QVariantMap& out, QString& error)
{
    return LoadProfileConfig(GetProfilesJsonPath(), out, error);
}

// Takes the map by value, so dropping the built-in default entry leaves the caller's map intact.
// LoadProfileConfig adds that entry back on every load.
bool SaveProfileConfig(const QString& path, QVariantMap map, QString& error)
{
    map.remove(StartupConstants::DefaultProfileKey());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Unable to open file: %1").arg(path);
        return false;
    }
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
    // QSaveFile writes to a temporary file and replaces the real one in commit(). After a short
    // write commit() is not reached, and the previous file stays as it was.
    if (f.write(text) != text.size() || !f.commit()) {
        error = QStringLiteral("Unable to write file: %1 (%2)").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool SaveProfileConfig(QVariantMap map, QString& error)
{
    // QSaveFile creates no folders, so the configuration folder has to be there before the file is
    // opened. A failure here shows up as the open error.
    QDir().mkpath(GetConfigurationFolder());
    return SaveProfileConfig(GetProfilesJsonPath(), std::move(map), error);
}

// Finds out which profile the settings folder belongs to. out is first set to the default profile,
// so it is filled in even when false is returned, which happens when the configuration can't be
// loaded or the folder is not a managed profile.
bool GetCurrentProfile(ProfileInfo& out, const QString& settingsFolder, const QString& configFolder,
                       const QString& profilesJsonPath)
{
    out = ProfileInfo();
    out.id = StartupConstants::DefaultProfileKey();
    out.name = StartupConstants::DefaultProfileName();
    out.icon = StartupConstants::DefaultProfileIcon();
    out.isCore = true;
    QVariantMap map;
    QString error;
    if (!LoadProfileConfig(profilesJsonPath, map, error)) {
        if (AppState::DebugLogging)
            qDebug().noquote() << "Error loading profiles:" << error;
        return false;
    }
    const QString current = CleanProfilePath(settingsFolder);
    if (current == CleanProfilePath(configFolder)) {
        if (AppState::DebugLogging)
            qDebug() << "Using the core prefs dir";
        return true;
    }
    // The last path part is taken as the id: "/c/profiles/Ab12Cd34" gives "Ab12Cd34".
    const QString id = QFileInfo(current).fileName();
    QString folder;
    QString refused;
    const auto it = map.constFind(id);
    // Being in the map is not enough: the folder rebuilt from the id must equal the current one.
    // Otherwise "/elsewhere/Ab12Cd34" would pass for the profile of that id.
    if (it != map.constEnd() && ProfileFolderForId(id, ProfileIdUse::Menu, configFolder, folder, refused) &&
        CleanProfilePath(folder) == current) {
        const QVariantMap rec = it.value().toMap();
        out.id = id;
        out.name = rec.value(QStringLiteral("name")).toString();
        out.icon = rec.value(QStringLiteral("icon")).toString();
        out.isCore = false;
        return true;
    }
    // Asked for at every title change: only a debug run says so.
    if (AppState::DebugLogging)
        qDebug().noquote() << "Not using a managed prefs dir:" << settingsFolder;
    return false;
}

bool GetCurrentProfile(ProfileInfo& out)
{
    return GetCurrentProfile(out, GetSettingsFolder(), GetConfigurationFolder(), GetProfilesJsonPath());
}

// Cuts eight neighbouring characters out of the Base64 form of a new UUID's text. The filter drops
// "+", "/" and "=", so the result has the form IsProfileIdText demands.
QString MakeProfileId()
{
    const QByteArray base64 = QUuid::createUuid().toByteArray().toBase64();
    QString letters;
    for (const char c : base64) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            letters += QLatin1Char(c);
    }
    if (letters.size() > kProfileIdLength) {
        const quint64 r = QRandomGenerator::global()->generate();
        // The random number is below 2^32, so multiplying and shifting scales it into the range
        // without a modulo. With 51 letters, 43 * r >> 32 lies between 0 and 42, and eight
        // characters always remain from there. The 64-bit type keeps the product from overflowing.
        const int start = int((quint64(letters.size() - kProfileIdLength) * r) >> 32);
        letters = letters.mid(start, kProfileIdLength);
    }
    return letters;
}

// Succeeds when the folder is already there, so it can be called repeatedly. mkpath also creates a
// missing "profiles" parent.
bool EnsureProfileFolder(const QString& id, const QString& configFolder, QString* error)
{
    QString folder;
    QString refused;
    if (!ProfileFolderForId(id, ProfileIdUse::Folder, configFolder, folder, refused)) {
        if (error)
            *error = refused;
        return false;
    }
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    if (error)
        *error = ProfileText("Unable to create the folder %1").arg(folder);
    return false;
}

bool EnsureProfileFolder(const QString& id, QString* error)
{
    return EnsureProfileFolder(id, GetConfigurationFolder(), error);
}

// Creates a new profile with the source's name, icon and "prefs.ini"; other files in the source
// folder are not copied. The map gets its new entry as the last step, so a failure leaves it
// unchanged. newId is set at the start and means something only when true is returned.
bool DuplicateProfile(const QString& sourceId, const QString& configFolder, QVariantMap& map, QString& newId,
                      QString& error)
{
    newId = MakeProfileId();
    QString refused;
    // A missing source folder is created here, so this branch is reached when the id is refused or
    // the folder can't be made.
    if (!EnsureProfileFolder(sourceId, configFolder, &refused)) {
        error = ProfileText("Source profile directory does not exist!");
        qDebug().noquote() << error << refused;
        return false;
    }
    if (!EnsureProfileFolder(newId, configFolder, &refused)) {
        error = ProfileText("Unable to create new profile directory!");
        qDebug().noquote() << error << refused;
        return false;
    }
    QString source;
    QString target;
    // The results can be ignored, because EnsureProfileFolder has just accepted both ids through
    // the same check.
    ProfileFolderForId(sourceId, ProfileIdUse::Folder, configFolder, source, refused);
    ProfileFolderForId(newId, ProfileIdUse::Folder, configFolder, target, refused);
    const QString prefs = source + QStringLiteral("/prefs.ini");
    // A source without "prefs.ini" is no error; the new profile then simply starts without one.
    if (QFileInfo::exists(prefs) && !QFile::copy(prefs, target + QStringLiteral("/prefs.ini"))) {
        error = ProfileText("Error while copying the preferences!");
        return false;
    }
    const QVariantMap rec = map.value(sourceId).toMap();
    QVariantMap entry;
    entry.insert(QStringLiteral("name"), rec.value(QStringLiteral("name")).toString());
    entry.insert(QStringLiteral("icon"), rec.value(QStringLiteral("icon")).toString());
    map.insert(newId, entry);
    return true;
}

bool DuplicateProfile(const QString& sourceId, QVariantMap& map, QString& newId, QString& error)
{
    return DuplicateProfile(sourceId, GetConfigurationFolder(), map, newId, error);
}

// Removes the folder first and the record second, so a failed removal keeps the profile in the map
// and it can be tried again. A folder that is already gone counts as removed. The check of the id
// comes before everything else because the removal is recursive.
bool DeleteProfile(const QString& id, const QString& configFolder, QVariantMap& map, QString& error)
{
    QString folder;
    QString refused;
    if (!ProfileFolderForId(id, ProfileIdUse::Folder, configFolder, folder, refused)) {
        error = ProfileText("Error while removing profile directory!");
        qDebug().noquote() << error << refused;
        return false;
    }
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively()) {
        error = ProfileText("Error while removing profile directory!");
        return false;
    }
    map.remove(id);
    return true;
}

bool DeleteProfile(const QString& id, QVariantMap& map, QString& error)
{
    return DeleteProfile(id, GetConfigurationFolder(), map, error);
}

bool RelaunchWithProfile(const QString& id, bool keepArguments, QString* error)
{
    return RelaunchWithProfile(id, GetConfigurationFolder(), keepArguments, error);
}

// An empty id relaunches with the default profile, whose folder is the configuration folder
// itself.
bool RelaunchWithProfile(const QString& id, const QString& configFolder, bool keepArguments, QString* error)
{
    QString folder;
    QString refused;
    if (!ProfileFolderForId(id, ProfileIdUse::Relaunch, configFolder, folder, refused)) {
        if (error)
            *error = refused;
        return false;
    }
    return StartNewInstance(folder, keepArguments, QString(), error);
}

namespace {
ProfileManagerRunner& ManagerRunner()
{
    // A function-local static is built at first use, so a runner can be installed from other
    // static initialisers whatever their order.
    static ProfileManagerRunner runner;
    return runner;
}
} // namespace

// Installs a runner and hands back the previous one, so a caller can put it back later. An empty
// runner uninstalls the manager, and RunProfileManager then returns false.
ProfileManagerRunner SetProfileManagerRunner(ProfileManagerRunner runner)
{
    ProfileManagerRunner before = std::move(ManagerRunner());
    ManagerRunner() = std::move(runner);
    return before;
}

bool RunProfileManager(bool startupMode)
{
    const ProfileManagerRunner& runner = ManagerRunner();
    if (!runner) {
        qDebug() << "No profile manager installed; starting the current profile";
        return false;
    }
    return runner(startupMode);
}

// Merges source into destination, recursing through subfolders. Files already in the destination
// are kept, and a file that can't be copied is logged and skipped. Both folders must exist,
// otherwise nothing is done.
void CopyFolderContents(const QString& source, const QString& destination)
{
    if (!QFileInfo(source).isDir() || !QFileInfo(destination).isDir())
        return;
    qDebug().noquote() << "Copying " + source + " to " + destination;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QString target = destination + QLatin1Char('/') + e.fileName();
        // A destination inside the source is not copied into itself.
        if (CleanProfilePath(e.absoluteFilePath()) == CleanProfilePath(destination))
            continue;
        // A link to a folder fails this test and also isFile(), so it is neither followed nor
        // copied, which keeps link loops from recursing for ever. A link to a file passes
        // isFile(), and the contents it points to are copied.
        if (e.isDir() && !e.isSymLink()) {
            if (!QFileInfo(target).isDir())
                QDir().mkpath(target);
            // If the folder could not be made, the check at the top of this call returns at once
            // and the other entries still get their turn.
            CopyFolderContents(e.absoluteFilePath(), target);
        } else if (e.isFile()) {
            qDebug().noquote() << "Copying " + e.absoluteFilePath() + " to " + target;
            if (!QFileInfo::exists(target) && !QFile::copy(e.absoluteFilePath(), target))
                qWarning().noquote() << "Unable to copy" << e.absoluteFilePath() << "to" << target;
        }
    }
}

// Offers to copy the release preferences to a pre-release build that has none. The target is the
// configuration folder with the suffix appended to its name: "/c/app" and "_x" give "/c/app_x".
// Without a suffix, or with an override of the settings folder, nothing is asked.
void TransferReleasePreferences(const QString& configFolder, const QString& suffix, const QString& overrideFolder)
{
    if (suffix.isEmpty() || !overrideFolder.isEmpty())
        return;
    const QString release = CleanProfilePath(configFolder);
    const QString preRelease = CleanProfilePath(configFolder + suffix);
    // A suffix such as "/" vanishes when the path is cleaned, and the folder would then be copied
    // onto itself.
    if (release == preRelease)
        return;
    // "prefs.ini" decides on both sides. Declining writes nothing, so the question comes back at
    // the next call while the pre-release folder still has no such file.
    if (QFileInfo::exists(preRelease + QStringLiteral("/prefs.ini")) ||
        !QFileInfo::exists(release + QStringLiteral("/prefs.ini")))
        return;
    const QString title = ProfileText("Preferences Transfer");
    const QString product = ProductInfo::Name();
    if (!MessageBoxInformation(title,
                               ProfileText("You appear to be running a pre-release version of %1 without existing "
                                           "preferences.\n\nHowever we have detected preferences from a release "
                                           "version.\n\nWould you like those release preferences transfered to "
                                           "this pre-release version?")
                                   .arg(product),
                               true, false))
        return;
    // CopyFolderContents does nothing without an existing destination, so the folder is made
    // first.
    QDir().mkpath(preRelease);
    CopyFolderContents(release, preRelease);
    MessageBoxInformation(title, ProfileText("Preferences have been transfered from: \n\n%1 \nto \n%2 \n\n%3 will "
                                             "now continue to launch with these preferences.")
                                     .arg(release, preRelease, product));
}

void TransferReleasePreferences()
{
    TransferReleasePreferences(GetConfigurationFolder(), GetBuildFolderSuffix(), GetSettingsFolderOverride());
}
