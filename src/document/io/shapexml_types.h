#pragma once

#include <QString>
#include <memory>

class Document;
class QXmlStreamAttributes;
class QXmlStreamReader;
class QXmlStreamWriter;
class Shape;
struct ShapeRead;

// The type names of shape elements and the parts of an element that belong
// to the content shapes (text, barcode, image, model).
namespace ShapeXml {

// The written Type name of a type number.
QString TypeName(int type);
// A new shape for a Type text ("QrCode" reads as a barcode, an empty text
// as a group); null for an unknown name.
std::unique_ptr<Shape> CreateShape(const QString& typeName);

// Whether the shape writes no element at all (a text without characters).
bool WritesNothing(Shape& shape);

// Attributes of a content shape, then the leading child a text or barcode
// carries (its embedded path).
void WriteContentAttributes(Document& doc, Shape& shape, qint32 version, QXmlStreamWriter& w);
// Children of a content shape after XForm and Tabs (the model's lists).
void WriteContentChildren(Document& doc, Shape& shape, qint32 version, QXmlStreamWriter& w);

// Reads the type attributes of a content shape; false when the shape is to
// be dropped (a bitmap whose image is not to be found). The caller still
// consumes the element.
bool ReadContentAttributes(Document& doc, Shape& shape, const QXmlStreamAttributes& attributes,
                           QXmlStreamReader& reader, ShapeRead& read);
// A child element of a content shape; false when it does not belong to
// this shape (the caller skips it). The element is consumed when true.
bool ReadContentChild(Document& doc, Shape& shape, QXmlStreamReader& reader, qint32 version, ShapeRead& read);
// Steps after the children (text corrections, checks of the mesh); false
// drops the shape. The reader stands on the element's end tag.
bool FinishContentShape(Document& doc, Shape& shape, QXmlStreamReader& reader);

// The kind of value of a shape read from a file that is not a finite number
// (NaN or infinite): "transform", "position", "size" ...; empty when every
// value is finite.
QString NonFiniteField(const Shape& shape);

// What makes the finite geometry of a shape read from a file impossible (a
// singular transform, a negative size), as a phrase for a load message;
// empty when nothing does.
QString ImpossibleGeometry(const Shape& shape);

// Takes a shape read from a file (and everything below it) out of the
// document's id maps and link tables before it is deleted, so that no map
// keeps a dangling pointer.
void ForgetReadShape(Document& doc, Shape* shape, ShapeRead& read);

} // namespace ShapeXml
