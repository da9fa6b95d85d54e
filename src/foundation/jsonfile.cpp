#include "foundation/jsonfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include "foundation/readatmost.h"
#include "foundation/regularfile.h"
#include "foundation/writefully.h"

JsonFile::JsonFile(const QString& p)
    : path(p)
{
    Load(p);
}

bool JsonFile::Load(const QString& p)
{
    fileOpened = false;
    errorText.clear();
    if (!p.isEmpty())
        path = p;

    // Only regular files: opening a FIFO for reading waits for a writer
    // for ever, and a device never ends.
    if (!RegularFile::Refusal(path).isEmpty()) {
        errorText = QStringLiteral("Unable to open file: %1\n%2").arg(path, QStringLiteral("Not a regular file"));
        return false;
    }
    // Opened without waiting and checked again on the descriptor: the file
    // may have been swapped for a FIFO since.
    RegularFile file;
    QString reason;
    if (!file.OpenForReading(path, reason)) {
        errorText = QStringLiteral("Unable to open file: %1\n%2").arg(path, reason);
        return false;
    }
    fileOpened = true;
    // Read one byte past the limit to tell a file that is too large, also
    // one that grows while it is read.
    const QByteArray bytes = ReadAtMost(file, MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes) {
        errorText = QStringLiteral("Unable to read file: %1\nLarger than %2 bytes").arg(path).arg(MaxFileBytes);
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        errorText = QStringLiteral("Unable to read file: %1\n%2").arg(path, file.errorString());
        return false;
    }
    // Round-trip through QString so invalid byte sequences become
    // replacement characters instead of failing the parse.
    return Parse(QString::fromUtf8(bytes).toUtf8());
}

bool JsonFile::Parse(const QByteArray& utf8)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    errorText.clear();
    if (error.error != QJsonParseError::NoError) {
        errorText = error.errorString();
        qDebug().noquote() << errorText;
        return false;
    }
    root = QVariant();
    if (doc.isObject())
        root = JsonObjectToVariant(doc.object());
    else if (doc.isArray())
        root = JsonArrayToVariant(doc.array());
    return true;
}

bool JsonFile::Save(const QString& p)
{
    errorText.clear();
    if (!p.isEmpty())
        path = p;

    // A store whose load failed has no tree; writing it would wipe the file.
    const QByteArray text = ToJsonText(true);
    if (text.isEmpty()) {
        errorText = QStringLiteral("Nothing to save to file: %1").arg(path);
        return false;
    }

    // Only regular files are replaced: writing into a FIFO blocks until a
    // reader comes, and a rename over a device node replaces the node.
    if (!RegularFile::Refusal(path).isEmpty()) {
        errorText = QStringLiteral("Unable to open file: %1\n%2").arg(path, QStringLiteral("Not a regular file"));
        return false;
    }
    QSaveFile file(path);
    QString reason;
    // Unbuffered: a full disk fails a write itself, with the system's
    // reason, rather than a flush inside the commit.
    if (!RegularFile::OpenForSaving(file, reason, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        errorText = QStringLiteral("Unable to open file: %1").arg(path);
        return false;
    }
    if (!WriteFully(file, text)) {
        errorText = QStringLiteral("Unable to write file: %1\n%2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!RegularFile::Commit(file, reason)) {
        errorText = QStringLiteral("Unable to write file: %1\n%2").arg(path, reason);
        return false;
    }
    return true;
}

QByteArray JsonFile::ToJsonText(bool indented) const
{
    QJsonDocument doc;
    const int type = root.userType();
    if (type == QMetaType::QVariantList)
        doc.setArray(VariantListToJson(root.toList()));
    else if (type == QMetaType::QVariantMap)
        doc.setObject(VariantMapToJson(root.toMap()));
    else
        return QByteArray();
    return doc.toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
}

QJsonValue VariantToJson(const QVariant& value, bool& convertible)
{
    convertible = true;
    switch (value.userType()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
        return QJsonValue(value.toInt());
    case QMetaType::Long:  // 64 bits here
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    case QMetaType::Float:
        return QJsonValue(double(value.toFloat()));
    case QMetaType::QVariantMap:
        return VariantMapToJson(value.toMap());
    case QMetaType::QVariantList:
        return VariantListToJson(value.toList());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    default:
        convertible = false;
        return QJsonValue(QJsonValue::Null);
    }
}

QJsonArray VariantListToJson(const QVariantList& list)
{
    QJsonArray array;
    for (const QVariant& v : list) {
        bool ok = false;
        const QJsonValue j = VariantToJson(v, ok);
        if (ok)
            array.append(j);
    }
    return array;
}

QJsonObject VariantMapToJson(const QVariantMap& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {  // QVariantMap iterates in key order
        bool ok = false;
        const QJsonValue j = VariantToJson(it.value(), ok);
        if (ok)
            object.insert(it.key(), j);
    }
    return object;
}

QVariant JsonToVariant(const QJsonValue& value)
{
    if (value.isObject())
        return JsonObjectToVariant(value.toObject());
    if (value.isArray())
        return JsonArrayToVariant(value.toArray());
    if (value.isNull() || value.isUndefined())
        return QVariant();
    if (value.isDouble())
        return QVariant(value.toDouble());
    return value.toVariant();
}

QVariant JsonArrayToVariant(const QJsonArray& array)
{
    QVariantList list;
    list.reserve(array.size());
    for (const QJsonValue& v : array)
        list.append(JsonToVariant(v));
    return list;
}

QVariant JsonObjectToVariant(const QJsonObject& object)
{
    QVariantMap map;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        map.insert(it.key(), JsonToVariant(it.value()));
    return map;
}
