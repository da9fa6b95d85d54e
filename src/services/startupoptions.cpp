/*
 * Reads and writes single switches in a small JSON file. Each read opens the file afresh, so
 * nothing is cached between calls; each write loads the object, sets one key and replaces the
 * file. The readers accept only a real JSON boolean and otherwise fall back to a default, which
 * differs between the two options.
 */
#include "services/startupoptions.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "foundation/regularfile.h"

namespace {
const char* const kReuseKey = "ReuseSingleInstance";
const char* const kAllAddressesKey = "CommandPortAllAddresses";
constexpr qint64 kMaxFileSize = 64 * 1024;

QJsonObject ReadObject(const QString& path)
{
    // Read at start-up: only a regular file, opened without waiting.
    RegularFile f;
    QString reason;
    if (!QFileInfo::exists(path))
        return {};
    if (!f.OpenForReading(path, reason)) {
        qWarning().noquote() << QStringLiteral("%1 ignored: %2").arg(path, reason);
        return {};
    }
    // Checked before readAll so that the size bounds the memory used; a file of exactly 65536
    // bytes is still read.
    if (f.size() > kMaxFileSize)
        return {};
    // Broken JSON or a top-level array comes out as an empty object, so the readers see the key as
    // missing.
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Sets one key, keeping the others the file holds.
bool StartupWriteOption(const QString& settingsFolder, const char* key, bool on, QString* error)
{
    const QString path = StartupOptions::FilePath(settingsFolder);
    QJsonObject obj = ReadObject(path);
    obj.insert(QLatin1String(key), on);
    // The result is not needed: if the folder could not be made, the open below fails and reports
    // it.
    QDir().mkpath(settingsFolder);
    QSaveFile f(path);
    // The save file replaces the old one only at commit, so a failed open or write leaves the
    // previous content in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(obj).toJson()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}
} // namespace

namespace StartupOptions {

QString FilePath(const QString& settingsFolder) { return settingsFolder + QStringLiteral("/startup.json"); }

bool ReadReuseSingleInstance(const QString& settingsFolder)
{
    const QJsonValue v = ReadObject(FilePath(settingsFolder)).value(QLatin1String(kReuseKey));
    // A string "false" or the number 0 is no boolean and therefore also reads as on.
    return v.isBool() ? v.toBool() : true;
}

bool ReadCommandPortAllAddresses(const QString& settingsFolder)
{
    const QJsonValue v = ReadObject(FilePath(settingsFolder)).value(QLatin1String(kAllAddressesKey));
    return v.isBool() && v.toBool();
}

bool WriteReuseSingleInstance(const QString& settingsFolder, bool on, QString* error)
{
    return StartupWriteOption(settingsFolder, kReuseKey, on, error);
}

bool WriteCommandPortAllAddresses(const QString& settingsFolder, bool on, QString* error)
{
    return StartupWriteOption(settingsFolder, kAllAddressesKey, on, error);
}

} // namespace StartupOptions
