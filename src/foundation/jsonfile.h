#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// A small JSON store handled as a tree of generic values: maps of string to
// value, lists, scalars. Callers read and replace `root` directly.
class JsonFile
{
public:
    JsonFile() = default;
    // Loads at once; a missing file leaves `root` invalid and sets errorText.
    explicit JsonFile(const QString& path);

    // Stores are small; a larger file is refused before it is parsed.
    static constexpr qint64 MaxFileBytes = qint64(64) << 20;

    // True when the file was opened and parsed. An empty path keeps the
    // stored one. On failure `root` keeps its previous value. Only regular
    // files are read, and at most MaxFileBytes of them.
    bool Load(const QString& path = QString());

    // True when the bytes parsed; the tree then replaces `root`.
    bool Parse(const QByteArray& utf8);

    // Writes the tree, indented, replacing the file only once everything is
    // written. False (with errorText naming the system's reason) when the
    // file could not be written, when the path names anything but a regular
    // file, and when `root` is neither a map nor a list: then the file is
    // left alone.
    bool Save(const QString& path = QString());

    // The tree as JSON text; empty when `root` is neither a map nor a list.
    QByteArray ToJsonText(bool indented) const;

    QVariant root;
    QString path;
    QString errorText;
    bool fileOpened = false;
};

// The JSON value for one generic value; `convertible` is false (and the
// result null) for types JSON cannot hold, such as unsigned integers.
QJsonValue VariantToJson(const QVariant& value, bool& convertible);
// Elements that cannot be converted are left out.
QJsonArray VariantListToJson(const QVariantList& list);
QJsonObject VariantMapToJson(const QVariantMap& map);

// Every number comes back as a double; null as an invalid value.
QVariant JsonToVariant(const QJsonValue& value);
QVariant JsonArrayToVariant(const QJsonArray& array);
QVariant JsonObjectToVariant(const QJsonObject& object);
