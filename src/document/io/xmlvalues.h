#pragma once

#include <QString>
#include <QtGlobal>

class QXmlStreamReader;
class QXmlStreamWriter;

// Settings as child elements with one attribute "Value". Reals use at most
// six significant digits, flags "1" and "0"; numbers never follow the locale.
void WriteXmlValueInt(QXmlStreamWriter& writer, const QString& key, qint32 value);
void WriteXmlValueFloat(QXmlStreamWriter& writer, const QString& key, float value);
void WriteXmlValueBool(QXmlStreamWriter& writer, const QString& key, bool value);
void WriteXmlValueString(QXmlStreamWriter& writer, const QString& key, const QString& value);

// Read the first attribute of the current element when it is "Value"; a
// missing attribute or text that does not parse leaves `out` unchanged.
// True when a value was stored. Flags are any integer other than 0.
bool ReadXmlValueInt(QXmlStreamReader& reader, qint32& out);
bool ReadXmlValueFloat(QXmlStreamReader& reader, float& out);
bool ReadXmlValueString(QXmlStreamReader& reader, QString& out);
bool ReadXmlValueBool(QXmlStreamReader& reader, bool& out);
