/*
 * Converts settings to the JSON text of a settings file and back, working on bytes in memory only.
 * Write stores id, name and value of each setting together with the controller type's name; Read
 * checks the text as a whole and returns the entries, leaving it to the caller to compare them
 * with the controller's settings. A fault in the whole text refuses it with a reason, while a
 * damaged entry is merely counted.
 */
#include "devices/machinesettingsfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Looks the text up in the dialog's translation context, since the reasons appear in its messages.
QString FileText(const char* text) { return QCoreApplication::translate("MachineSettings", text); }

} // namespace

QString MachineSettingsFile::IdText(int id) { return QStringLiteral("0x") + QString::number(id, 16); }

// The inverse of IdText, but more lenient: "0x1A", "1a" and " 0X1a " all give 26. The id is left
// untouched on failure.
bool MachineSettingsFile::ParseId(const QString& text, int& id)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // Tested after the prefix is gone, so "0x-5" is refused like "-5"; toInt alone would accept a
    // sign.
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
        return false;
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    if (!ok || value < 0)
        return false;
    id = value;
    return true;
}

QString MachineSettingsFile::JsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // A QJsonDocument holds only an array or an object, so the value is wrapped in an array and
    // the brackets are cut off again: [true] becomes true.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QByteArray MachineSettingsFile::Write(const QString& protocolName, const QVector<FirmwareSettingInfo>& descriptions,
                                      const QMap<int, QVariant>& values)
{
    QJsonArray settings;
    for (const FirmwareSettingInfo& info : descriptions) {
        if (info.Type == FirmwareSettingGroup || !values.contains(info.Id))
            continue;
        const QVariant v = values.value(info.Id);
        QJsonValue value;
        switch (info.Type) {
        case FirmwareSettingBool: value = v.toBool(); break;
        case FirmwareSettingInt: value = v.toInt(); break;
        case FirmwareSettingDouble: value = v.toDouble(); break;
        // Stored as the choice's text, which the loader looks up again. A null is no string, so
        // LoadSettingsFile counts that entry as skipped.
        case FirmwareSettingEnum:
            // The first choice with the value; null when none has it.
            value = QJsonValue(QJsonValue::Null);
            for (const FirmwareSettingEnumItem& item : info.EnumItems)
                if (item.Value == v.toInt()) {
                    value = item.Text;
                    break;
                }
            break;
        default:
            // Text settings, being read-only in the tree, are left out of the file.
            continue;
        }
        QJsonObject element;
        element.insert(QStringLiteral("ID"), IdText(info.Id));
        element.insert(QStringLiteral("Desc"), info.Name);
        element.insert(QStringLiteral("Value"), value);
        settings.append(element);
    }
    QJsonObject root;
    root.insert(QStringLiteral("Settings"), settings);
    // Read refuses a text without this name.
    if (!protocolName.isEmpty())
        root.insert(QStringLiteral("Name"), protocolName);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool MachineSettingsFile::Read(const QByteArray& bytes, const QString& protocolName, Contents& out, QString& reason)
{
    // Reset first, so a refused text leaves no entries from an earlier call.
    out = Contents();
    if (bytes.isEmpty()) {
        reason = FileText("It is empty.");
        return false;
    }
    if (bytes.size() > MaxBytes) {
        reason = FileText("It is larger than a settings file can be (%1 bytes).").arg(bytes.size());
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "Machine settings parse error:" << error.errorString() << error.offset;
        reason = FileText("It is not valid JSON: %1 at byte %2.").arg(error.errorString()).arg(error.offset);
        return false;
    }
    if (!doc.isObject()) {
        reason = FileText("It holds no settings object.");
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonValue name = root.value(QStringLiteral("Name"));
    if (!name.isString()) {
        reason = FileText("It names no controller type.");
        return false;
    }
    // The comparison is exact, including upper and lower case.
    if (name.toString() != protocolName) {
        reason = FileText("It was saved for %1, not for %2.").arg(name.toString(), protocolName);
        return false;
    }
    const QJsonValue list = root.value(QStringLiteral("Settings"));
    if (!list.isArray()) {
        reason = FileText("It holds no list of settings.");
        return false;
    }
    const QJsonArray elements = list.toArray();
    if (elements.size() > MaxSettings) {
        reason = FileText("It holds %1 settings, more than the %2 a controller has.").arg(elements.size()).arg(MaxSettings);
        return false;
    }
    for (const QJsonValue& element : elements) {
        const QJsonObject o = element.toObject();
        int id = 0;
        // A non-object turns into an empty object and an ID that is no string into an empty text,
        // which ParseId refuses. A Value of null counts as present; a missing Desc is just empty.
        if (!element.isObject() || !o.contains(QStringLiteral("Value")) ||
            !ParseId(o.value(QStringLiteral("ID")).toString(), id)) {
            ++out.skipped;
            continue;
        }
        out.entries.append({id, o.value(QStringLiteral("Desc")).toString(), o.value(QStringLiteral("Value"))});
    }
    return true;
}
