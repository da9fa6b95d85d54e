/*
 * Maps shape type numbers to element names and back, and branches on the type for what text,
 * barcode, bitmap and model shapes add to an element. On writing, Document::WriteShape asks for
 * the name, then the content attributes, then the content children. On reading, the steps are
 * CreateShape, ReadContentAttributes, ReadContentChild once per child element, and
 * FinishContentShape after the last child. Each step tests GetType before it casts, so the type
 * number and the class made by CreateShape must agree.
 */
#include "document/io/shapexml_types.h"

#include <QXmlStreamReader>
#include <algorithm>

#include "document/arrayshape.h"
#include "document/barcodeshape.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/io/modellisttext.h"
#include "document/io/shapexml_content.h"
#include "document/modelshape.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"

namespace ShapeXml {

QString TypeName(int type)
{
    switch (type) {
    case ShapeType::Path: return QStringLiteral("Path");
    case ShapeType::Ellipse: return QStringLiteral("Ellipse");
    case ShapeType::Rect: return QStringLiteral("Rect");
    case ShapeType::Text: return QStringLiteral("Text");
    case ShapeType::Polygon: return QStringLiteral("Polygon");
    case ShapeType::Bitmap: return QStringLiteral("Bitmap");
    case ShapeType::BarCode: return QStringLiteral("BarCode");
    case ShapeType::Model: return QStringLiteral("Model");
    case ShapeType::Group: return QStringLiteral("Group");
    case ShapeType::Array: return QStringLiteral("VirtualArray");
    // CreateShape takes an empty name for a group, so a type number without a case here would come
    // back as a group.
    default: return QString();
    }
}

std::unique_ptr<Shape> CreateShape(const QString& name)
{
    if (name == QLatin1String("Path"))
        return std::make_unique<PathShape>();
    if (name == QLatin1String("Ellipse"))
        return std::make_unique<EllipseShape>();
    if (name == QLatin1String("Rect"))
        return std::make_unique<RectShape>();
    if (name == QLatin1String("Text"))
        return std::make_unique<TextShape>();
    if (name == QLatin1String("Polygon"))
        return std::make_unique<PolygonShape>();
    if (name == QLatin1String("Bitmap"))
        return std::make_unique<BitmapShape>();
    // Both names give the same class, and TypeName knows only "BarCode", so a shape read as
    // "QrCode" is written back as "BarCode".
    if (name == QLatin1String("BarCode") || name == QLatin1String("QrCode"))
        return std::make_unique<BarCodeShape>();
    if (name == QLatin1String("Model"))
        return std::make_unique<ModelShape>();
    if (name.isEmpty() || name == QLatin1String("Group"))
        return std::make_unique<GroupShape>();
    if (name == QLatin1String("VirtualArray"))
        return std::make_unique<ArrayShape>();
    return nullptr;
}

// WriteShape asks this before it opens the element, so an empty text leaves no start tag behind.
// The type test comes first because it guards the cast.
bool WritesNothing(Shape& shape)
{
    return shape.GetType() == ShapeType::Text && static_cast<TextShape&>(shape).text.isEmpty();
}

// Must run while the start tag is still open, since QXmlStreamWriter takes attributes only there;
// WriteShape therefore calls it before XForm. Path, rectangle, ellipse, polygon and array
// attributes are written by WriteShape itself.
void WriteContentAttributes(Document& doc, Shape& shape, qint32 version, QXmlStreamWriter& w)
{
    switch (shape.GetType()) {
    case ShapeType::Text:
        WriteTextAttributes(doc, static_cast<TextShape&>(shape), version, w);
        break;
    case ShapeType::BarCode:
        WriteBarCodeAttributes(doc, static_cast<BarCodeShape&>(shape), version, w);
        break;
    case ShapeType::Bitmap:
        WriteBitmapAttributes(doc, static_cast<BitmapShape&>(shape), version, w);
        break;
    case ShapeType::Model: {
        const auto& m = static_cast<ModelShape&>(shape);
        PutInt(w, "AsWireframe", m.wireframe ? 1 : 0);
        Put(w, "Ppmm", FormatReal6(m.pixelsPerMM));
        break;
    }
    default:
        break;
    }
}

void WriteContentChildren(Document&, Shape& shape, qint32, QXmlStreamWriter& w)
{
    // WriteShape comes here for every type but groups and paths, so shapes without content
    // children are turned away before the cast.
    if (shape.GetType() != ShapeType::Model)
        return;
    const auto& m = static_cast<ModelShape&>(shape);
    w.writeTextElement(QStringLiteral("XForm3d"), ModelListText::XForm3d(m.GetTransform3D()));
    w.writeTextElement(QStringLiteral("Vert3List"), ModelListText::Vert3List(m));
    w.writeTextElement(QStringLiteral("FaceList"), ModelListText::FaceList(m));
}

// Only a bitmap can return false here; the other types accept whatever attributes they find.
bool ReadContentAttributes(Document& doc, Shape& shape, const QXmlStreamAttributes& a,
                           QXmlStreamReader& reader, ShapeRead& read)
{
    switch (shape.GetType()) {
    case ShapeType::Text:
        ReadTextAttributes(doc, static_cast<TextShape&>(shape), a, reader.lineNumber());
        return true;
    case ShapeType::BarCode:
        ReadBarCodeAttributes(static_cast<BarCodeShape&>(shape), a);
        return true;
    case ShapeType::Bitmap:
        return ReadBitmapAttributes(doc, static_cast<BitmapShape&>(shape), a, reader, read);
    default:
        // A model's wireframe and resolution are the viewer's, not the file's.
        return true;
    }
}

bool ReadContentChild(Document& doc, Shape& shape, QXmlStreamReader& reader, qint32, ShapeRead& read)
{
    // The embedded paths and the mesh carry no geometry grammar of their
    // own, so both format versions read them.
    const QStringRef name = reader.name();
    const int type = shape.GetType();
    // Tested before any look at the type, so a shape of any type may carry a backup path.
    if (name == QLatin1String("BackupPath")) {
        doc.ReadBackupPath(reader, &shape, read);
        return true;
    }
    if (name == QLatin1String("LogoPath")) {
        if (type != ShapeType::BarCode)
            return false;
        ReadLogoPath(doc, static_cast<BarCodeShape&>(shape), reader, read);
        return true;
    }
    if (type != ShapeType::Model)
        return false;
    auto& m = static_cast<ModelShape&>(shape);
    // The name refers to the reader's own storage and is stale once readElementText moves on, so
    // each branch returns right after reading. Returning false has to happen before anything is
    // read, because the caller then skips the element from its start tag.
    if (name == QLatin1String("XForm3d")) {
        m.SetTransform3D(ModelListText::ParseXForm3d(reader.readElementText(QXmlStreamReader::SkipChildElements)));
        return true;
    }
    if (name == QLatin1String("Vert3List")) {
        ModelListText::ParseVert3List(reader.readElementText(QXmlStreamReader::SkipChildElements), m);
        return true;
    }
    if (name == QLatin1String("FaceList")) {
        ModelListText::ParseFaceList(reader.readElementText(QXmlStreamReader::SkipChildElements), m);
        return true;
    }
    return false;
}

// Both checks need the complete shape, so they wait until the children are read. Every path
// returns true: bad faces are removed one by one and the model itself stays, even if no face is
// left.
bool FinishContentShape(Document& doc, Shape& shape, QXmlStreamReader& reader)
{
    if (shape.GetType() == ShapeType::Text) {
        FinishText(doc, static_cast<TextShape&>(shape));
    } else if (shape.GetType() == ShapeType::Model) {
        // A face naming a vertex the model does not have would be drawn from
        // memory outside the mesh: such faces go, and the user is told.
        auto& m = static_cast<ModelShape&>(shape);
        const int count = m.vertices.size();
        int dropped = 0;
        // Runs from the back because remove(i) moves the later faces down. With five faces,
        // removing face 3 puts face 4 in its place, which was already checked, and the loop goes
        // on with face 2.
        for (int i = m.faces.size() - 1; i >= 0; --i) {
            const QVector<qint32>& indices = m.faces[i].indices;
            // Valid indices run from 0 to count - 1: with 4 vertices, a face naming -1 or 4 goes
            // and one naming 3 stays. Without vertices every face that has an index goes, while a
            // face with no indices passes.
            if (std::any_of(indices.cbegin(), indices.cend(), [count](qint32 k) { return k < 0 || k >= count; })) {
                m.faces.remove(i);
                ++dropped;
            }
        }
        // One message covers the whole model, however many faces went.
        if (dropped > 0)
            doc.loadMessages.append(
                QStringLiteral("%1: %2 faces of the model ending at line %3 name vertices outside its %4 vertices and were dropped")
                    .arg(ReadSource(doc))
                    .arg(dropped)
                    .arg(reader.lineNumber())
                    .arg(count));
    }
    return true;
}

} // namespace ShapeXml
