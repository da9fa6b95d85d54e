/*
 * Writes settings as empty child elements and reads them back from the reader's current element.
 * The typed writers turn their value into text and end in WriteXmlValueString; the typed readers
 * get their text through ValueText and then parse it.
 */
#include "document/io/xmlvalues.h"

#include "document/io/xmlnumbers.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

void WriteXmlValueString(QXmlStreamWriter& writer, const QString& key, const QString& value)
{
    writer.writeEmptyElement(key);
    // Must directly follow writeEmptyElement, since the writer takes attributes only while that
    // tag is still open.
    writer.writeAttribute(QStringLiteral("Value"), value);
}

void WriteXmlValueInt(QXmlStreamWriter& writer, const QString& key, qint32 value)
{
    WriteXmlValueString(writer, key, QString::number(value));
}

void WriteXmlValueFloat(QXmlStreamWriter& writer, const QString& key, float value)
{
    // printf's %.6g exactly (Qt's 'g' drops the sign of -0 and rounds
    // binary halves up).
    WriteXmlValueString(writer, key, FormatReal6(value));
}

void WriteXmlValueBool(QXmlStreamWriter& writer, const QString& key, bool value)
{
    WriteXmlValueString(writer, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

namespace {

bool ValueText(QXmlStreamReader& reader, QString& text)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (attributes.isEmpty() || attributes.first().name() != QLatin1String("Value"))
        return false;
    // The value only refers into the local `attributes`, so it is copied out before that goes
    // away.
    text = attributes.first().value().toString();
    return true;
}

} // namespace

bool ReadXmlValueString(QXmlStreamReader& reader, QString& out)
{
    return ValueText(reader, out);
}

bool ReadXmlValueInt(QXmlStreamReader& reader, qint32& out)
{
    QString text;
    bool ok = false;
    if (!ValueText(reader, text))
        return false;
    // Base 10 is fixed, so "0x10" fails, as does 2147483648, which exceeds 32 bits.
    const qint32 v = text.trimmed().toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

bool ReadXmlValueFloat(QXmlStreamReader& reader, float& out)
{
    QString text;
    bool ok = false;
    if (!ValueText(reader, text))
        return false;
    // Overflowing text such as "1e39" clears `ok`, so `out` keeps its value.
    const float v = text.trimmed().toFloat(&ok);
    if (ok)
        out = v;
    return ok;
}

bool ReadXmlValueBool(QXmlStreamReader& reader, bool& out)
{
    qint32 v = 0;
    if (!ReadXmlValueInt(reader, v))
        return false;
    // "2" and "-1" read as true; "true" already failed as an integer.
    out = v != 0;
    return true;
}
