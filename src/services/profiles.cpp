#include "services/profiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "foundation/startupconstants.h"
#include "platform/folders.h"

namespace {
constexpr qint64 kMaxProfilesFileSize = 4 * 1024 * 1024;

QString Clean(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }
} // namespace

bool LoadProfileConfig(const QString& path, QVariantMap& out, QString& error)
{
    out.clear();
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > kMaxProfilesFileSize) {
        error = QStringLiteral("%1: the file is too large").arg(path);
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QStringLiteral("%1: %2").arg(path, pe.error != QJsonParseError::NoError ? pe.errorString()
                                                                                        : QStringLiteral("not an object"));
        return false;
    }
    out = doc.object().toVariantMap();
    return true;
}

bool LoadProfileConfig(QVariantMap& out, QString& error)
{
    return LoadProfileConfig(GetProfilesJsonPath(), out, error);
}

bool GetCurrentProfile(ProfileInfo& out, const QString& settingsFolder, const QString& coreFolder,
                       const QString& profilesJsonPath)
{
    out = ProfileInfo();
    const QString current = Clean(settingsFolder);
    if (current == Clean(coreFolder)) {
        out.id = StartupConstants::DefaultProfileKey();
        out.name = StartupConstants::DefaultProfileName();
        out.icon = StartupConstants::DefaultProfileIcon();
        out.isCore = true;
        return true;
    }
    QVariantMap map;
    QString error;
    if (!LoadProfileConfig(profilesJsonPath, map, error))
        return false;
    const QString profilesRoot = Clean(coreFolder + QStringLiteral("/profiles"));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() == StartupConstants::ShowAtStartKey())
            continue;
        const QVariantMap rec = it.value().toMap();
        const QString name = rec.value(QStringLiteral("name")).toString();
        if (name.isEmpty() || Clean(profilesRoot + QLatin1Char('/') + name) != current)
            continue;
        out.id = it.key();
        out.name = name;
        out.icon = rec.value(QStringLiteral("icon")).toString();
        return true;
    }
    return false;
}

bool GetCurrentProfile(ProfileInfo& out)
{
    return GetCurrentProfile(out, GetSettingsFolder(), GetProfileFolder(QString()), GetProfilesJsonPath());
}

bool RunProfileManager(bool startupMode)
{
    if (startupMode)
        qDebug() << "Profile manager not available; starting the current profile";
    return false;
}

void TransferPreferences() {}

void MoveLegacyPreferences() {}
