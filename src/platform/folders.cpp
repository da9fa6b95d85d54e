/*
 * Works out where settings, presets, backups, profiles, state and documents live. An override from
 * the arguments or the environment wins over the per-user configuration folder, and
 * GetSettingsFolder keeps the result in AppState, so the preset and backup folders built on it
 * share one root. The state folder is worked out anew on each call, and the profile paths take no
 * notice of the override. Asking for a preset or backup folder also creates it.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/appstate.h"
#include "foundation/productinfo.h"

namespace {

// A location Qt could not name after the application carries "<untitled>".
QString ReplaceUntitled(QString path)
{
    const QString literal = QStringLiteral("<untitled>");
    if (path.contains(literal))
        return path.replace(literal, ProductInfo::Name());
    // With a translation loaded the placeholder can appear in the path in translated form, so that
    // form is looked up too. When the lookup returns the literal unchanged, the search above has
    // already covered it.
    const QString translated = QCoreApplication::translate("QObject", "<untitled>");
    if (translated != literal && path.contains(translated))
        path.replace(translated, ProductInfo::Name());
    return path;
}

QString ConfigLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

// The folder's absolute, cleaned path; created with its parents when missing.
QString MadeAbsolute(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QDir().mkpath(absolute);
    return absolute;
}

// A device name names one folder: separators and dot names would let a name
// from an imported profile reach outside the backup folder.
QString AsFolderName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // Only a whole name of dots is special: ".." becomes "__", while "v1.2" keeps its dot.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name;
}

} // namespace

QString GetSettingsFolderOverride(const QStringList& arguments)
{
    QString folder;
    // Stopping one short of the end keeps i + 1 in range, so a "--prefsdir" with no value after it
    // is ignored. The first match ends the search even if its value is empty.
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--prefsdir")) {
            folder = arguments[i + 1];
            break;
        }
    }
    // An empty argument falls through to the variable, as no argument does.
    if (folder.isEmpty())
        folder = QString::fromLocal8Bit(qgetenv("KX_SETTINGSFOLDER"));
    return folder;
}

QString GetSettingsFolderOverride()
{
    return GetSettingsFolderOverride(QCoreApplication::arguments());
}

QString ComputeSettingsFolder(const QStringList& arguments)
{
    QString folder = GetSettingsFolderOverride(arguments);
    // The build suffix goes on the default folder only; an override is used under the name it was
    // given.
    if (folder.isEmpty())
        folder = GetConfigurationFolder() + GetBuildFolderSuffix();
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QString ComputeSettingsFolder()
{
    return ComputeSettingsFolder(QCoreApplication::arguments());
}

QString GetSettingsFolder()
{
    // An empty cache means not resolved yet. Once it is filled, later changes to the environment
    // variable have no effect here.
    if (AppState::SettingsFolderCache.isEmpty())
        AppState::SettingsFolderCache = ComputeSettingsFolder();
    return AppState::SettingsFolderCache;
}

QString GetPresetsFolder()
{
    return MadeAbsolute(GetSettingsFolder() + "/presets/");
}

QString GetImagePresetsPath()
{
    return GetPresetsFolder() + "/image_presets." + "kximg";
}

QString GetBackupFolder()
{
    return MadeAbsolute(GetSettingsFolder() + "/backup/");
}

QString GetBackupSubFolder(const QString& name)
{
    // The name may hold several levels, as "machine_settings/X" does: the missing parents are
    // created too, and the doubled slashes from joining are cleaned away.
    return MadeAbsolute(GetBackupFolder() + "/" + name + "/");
}

QString GetMachineSettingsBackupRoot()
{
    return GetBackupSubFolder(QStringLiteral("machine_settings"));
}

QString GetMachineSettingsBackupFolder(const QString& deviceName)
{
    return GetBackupSubFolder(QStringLiteral("machine_settings/") + AsFolderName(deviceName));
}

QString GetPrefsBackupFolder()
{
    return GetBackupSubFolder(QStringLiteral("prefs"));
}

QString GetConfigurationFolder()
{
    return QDir::cleanPath(QDir(ReplaceUntitled(ConfigLocation())).absolutePath());
}

QString GetBuildFolderSuffix()
{
    return QStringLiteral(KX_PRERELEASE_SUFFIX);
}

QString GetProfileFolder(const QString& profileName)
{
    if (profileName.isEmpty())
        return GetConfigurationFolder();
    // The doubled slashes stay in the returned string, so clean it before comparing it with a
    // cleaned path.
    return GetConfigurationFolder() + "//profiles//" + profileName + "//";
}

QString GetProfilesJsonPath()
{
    return GetConfigurationFolder() + "//profiles.json";
}

QString GetDocumentsFolder()
{
    return ReplaceUntitled(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString GetApplicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString ComputeStateFolder(const QStringList& arguments)
{
    const QString settings = GetSettingsFolderOverride(arguments);
    // A relative override is resolved against the working folder, as it is for the settings
    // folder, so both end up in the same place.
    if (!settings.isEmpty())
        return QDir::cleanPath(QDir(settings).absoluteFilePath(QStringLiteral("state")));
    QString base = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    // The base directory specification ignores a relative value.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/kestrelux") + GetBuildFolderSuffix());
}

QString GetStateFolder()
{
    return ComputeStateFolder(QCoreApplication::arguments());
}

QString DialogStartFolder(const QString& remembered)
{
    // The check is for a folder, so a remembered path that now names a plain file also falls
    // through to the documents folder.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    const QString documents = GetDocumentsFolder();
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

bool MoveFileIntoFolder(const QString& file, const QString& folder)
{
    // QFile::rename does not overwrite, so a file of the same name already in the folder makes
    // this return false. The folder is not created here and has to exist beforehand.
    return QFile::rename(file, QDir(folder).absolutePath() + "/" + QFileInfo(file).fileName());
}
