/*
 * Turns dated settings files into HTML descriptions for the backup browser. The base handler finds
 * files by extension and reads the time from the name, and the two derived handlers add a title
 * and a summary of the JSON inside. Each description starts with the shared header, then reads the
 * file through one size-limited helper and parses it. Text taken from a file is HTML-escaped
 * before it is inserted, because the result is shown as rich text.
 */
#include "services/backuphandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include "foundation/readatmost.h"
#include "foundation/regularfile.h"
#include "platform/folders.h"
#include "services/preferences.h"

namespace {

// Backups are copies of settings files; anything larger is not one of ours
// and is described by its header alone rather than read into memory.
constexpr qint64 kMaxBackupBytes = qint64(64) << 20;

// The handlers are not QObjects and have no tr() of their own, so their strings are looked up
// under the "QObject" context, where their translations must be filed.
QString TrObject(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// The whole file, or nothing when it cannot be read or is too large.
QByteArray ReadBackup(const QFileInfo& file)
{
    // An empty result stands for an unreadable file, an oversized one and an empty one alike, so
    // callers cannot tell these apart.
    RegularFile f;
    QString error;
    if (!f.OpenForReading(file.absoluteFilePath(), error))
        return {};
    QByteArray bytes = ReadAtMost(f, kMaxBackupBytes + 1);
    if (bytes.size() > kMaxBackupBytes)
        return {};
    return bytes;
}

// Numbers get five decimals, and a fraction of all zeros is cut: 1500 becomes "1500.00000" and
// then "1500", while 0.1 stays "0.10000". A value such as 0.000001 rounds to "0". Other JSON types
// use their plain text form, for example "true".
QString SettingValueText(const QJsonValue& value)
{
    if (value.isDouble()) {
        QString text = QString::number(value.toDouble(), 'f', 5);
        if (text.endsWith(QLatin1String(".00000")))
            text.chop(6);
        return text;
    }
    return value.toVariant().toString();
}

}  // namespace

BackupHandler::BackupHandler(const QString& folder, const QString& extension)
    : folder_(folder)
{
    folder_.setNameFilters({QStringLiteral("*.%1").arg(extension)});
}

BackupHandler::~BackupHandler() = default;

QString BackupHandler::GetBackupTime(const QFileInfo& file) const
{
    // For "20240131_154500.kxset" the part before the first dot is parsed as 31 January 2024,
    // 15:45:00. An impossible date such as "20240231_154500" is invalid and gives the empty string
    // by which the browser leaves a file out.
    const QDateTime when =
        QDateTime::fromString(file.fileName().section(QLatin1Char('.'), 0, 0), QStringLiteral("yyyyMMdd_hhmmss"));
    if (!when.isValid())
        return QString();
    return QLocale().toString(when, QLocale::ShortFormat);
}

QString BackupHandler::Header(const QFileInfo& file) const
{
    return TrObject("<b>Backup Created:</b> %1\n\n").arg(GetBackupTime(file).toHtmlEscaped());
}

PrefsBackupHandler::PrefsBackupHandler()
    : PrefsBackupHandler(GetPrefsBackupFolder())
{
}

PrefsBackupHandler::PrefsBackupHandler(const QString& folder)
    : BackupHandler(folder, QStringLiteral("kxprefs"))
{
}

QString PrefsBackupHandler::GetTitle()
{
    return TrObject("Load Preferences Backup");
}

QString PrefsBackupHandler::Describe(const QFileInfo& file)
{
    // A fresh record, read only: nothing of it is applied, so the running
    // units and layer settings stay as they are while the user browses.
    Preferences record;
    // Data that cannot be read or parsed, or whose top level is not an object, leaves the record
    // as it was constructed.
    const QJsonDocument doc = QJsonDocument::fromJson(ReadBackup(file));
    if (doc.isObject())
        record.ReadJson(doc.object());

    QString text = Header(file);
    if (record.DeviceList.empty()) {
        text += TrObject("No configured devices found.\n\n");
        return text;
    }
    text += TrObject("<h2>Devices:</h2>\n\n<ul>\n");
    for (const auto& device : record.DeviceList) {
        // Both values go in through one arg() call, so a "%2" inside a device name is not taken
        // for a placeholder.
        text += QStringLiteral("<li>%1 (%2)</li>\n")
                    .arg(device->Name.toHtmlEscaped(), device->DisplayName.toHtmlEscaped());
    }
    text += QStringLiteral("</ul>\n");
    return text;
}

MachineBackupHandler::MachineBackupHandler(const QString& deviceGuid)
    : MachineBackupHandler(InFolder{}, GetMachineSettingsBackupFolder(deviceGuid))
{
}

// The empty tag type sets this constructor apart from the public one, which also takes a single
// string but reads it as a device GUID.
MachineBackupHandler::MachineBackupHandler(InFolder, const QString& folder)
    : BackupHandler(folder, QStringLiteral("kxset"))
{
}

MachineBackupHandler MachineBackupHandler::ForFolder(const QString& folder)
{
    return MachineBackupHandler(InFolder{}, folder);
}

QString MachineBackupHandler::GetTitle()
{
    return TrObject("Load Machine Settings Backup");
}

QString MachineBackupHandler::Describe(const QFileInfo& file)
{
    QString text = Header(file);
    const QByteArray bytes = ReadBackup(file);
    if (bytes.isEmpty())
        return text;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // The offset shown is where the JSON parser stopped in the file.
    if (error.error != QJsonParseError::NoError) {
        text += QStringLiteral("Machine settings parse error:\n%1 %2")
                    .arg(error.offset)
                    .arg(error.errorString().toHtmlEscaped());
        return text;
    }
    text += TrObject("<h2>Settings:</h2>\n\n<ul>\n");
    // Valid JSON without a "Settings" array gives an empty array here, and so a heading over an
    // empty list.
    const QJsonArray settings = doc.object().value(QLatin1String("Settings")).toArray();
    for (const QJsonValue& element : settings) {
        const QJsonObject setting = element.toObject();
        // An element that is not an object converts to an empty one and is skipped here too. A
        // missing "Desc" does not skip the setting, it only leaves its label blank.
        if (!setting.contains(QLatin1String("ID")) || !setting.contains(QLatin1String("Value")))
            continue;
        text += QStringLiteral("<li><b>%1:</b> %2</li>\n")
                    .arg(setting.value(QLatin1String("Desc")).toString().toHtmlEscaped(),
                         SettingValueText(setting.value(QLatin1String("Value"))).toHtmlEscaped());
    }
    text += QStringLiteral("</ul>\n");
    return text;
}
