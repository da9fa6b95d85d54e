#pragma once

#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamWriter>

#include "document/io/xmlnumbers.h"

class BarCodeShape;
class BitmapShape;
class Document;
class ModelShape;
class QXmlStreamReader;
struct ShapeRead;
class TextShape;

// The element parts of each content shape type, behind the ShapeXml hooks.
namespace ShapeXml {

// The output mirroring the preferences ask for; neither without preferences.
void CurrentMirror(bool& x, bool& y);

// ---- small attribute helpers ----------------------------------------------------
inline bool Has(const QXmlStreamAttributes& a, const char* name)
{
    return a.hasAttribute(QLatin1String(name));
}
inline QStringRef Value(const QXmlStreamAttributes& a, const char* name)
{
    return a.value(QLatin1String(name));
}
inline qint32 Int(const QXmlStreamAttributes& a, const char* name)
{
    return ParseIntText(Value(a, name));
}
inline float Real(const QXmlStreamAttributes& a, const char* name)
{
    return ParseRealText(Value(a, name));
}
inline bool Flag(const QXmlStreamAttributes& a, const char* name)
{
    return Int(a, name) != 0;
}
inline void Put(QXmlStreamWriter& w, const char* name, const QString& value)
{
    w.writeAttribute(QLatin1String(name), value);
}
inline void PutInt(QXmlStreamWriter& w, const char* name, qint64 value)
{
    Put(w, name, QString::number(value));
}

// The file being read, for messages.
QString ReadSource(const Document& doc);

void WriteTextAttributes(Document& doc, TextShape& text, qint32 version, QXmlStreamWriter& w);
// `line` is where the element starts, for the message when the text is cut.
void ReadTextAttributes(Document& doc, TextShape& text, const QXmlStreamAttributes& a, qint64 line);
void FinishText(Document& doc, TextShape& text);

void WriteBarCodeAttributes(Document& doc, BarCodeShape& code, qint32 version, QXmlStreamWriter& w);
void ReadBarCodeAttributes(BarCodeShape& code, const QXmlStreamAttributes& a);
// Reads the LogoPath element the reader stands on into the barcode.
void ReadLogoPath(Document& doc, BarCodeShape& code, QXmlStreamReader& reader, ShapeRead& read);

void WriteBitmapAttributes(Document& doc, BitmapShape& bitmap, qint32 version, QXmlStreamWriter& w);
// False when the bitmap is to be dropped (its image is nowhere to be found).
bool ReadBitmapAttributes(Document& doc, BitmapShape& bitmap, const QXmlStreamAttributes& a,
                          QXmlStreamReader& reader, ShapeRead& read);

} // namespace ShapeXml
