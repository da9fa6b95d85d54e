// Writing one Shape element and lists of them.

#include <QXmlStreamWriter>
#include <algorithm>

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/io/pathlisttext.h"
#include "document/io/shapexml_types.h"
#include "document/io/xmlnumbers.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"

namespace {

void Attr(QXmlStreamWriter& w, const char* name, const QString& value)
{
    w.writeAttribute(QLatin1String(name), value);
}

void AttrInt(QXmlStreamWriter& w, const char* name, qint64 value)
{
    Attr(w, name, QString::number(value));
}

bool WritesOutlineAttributes(int type)
{
    return type == ShapeType::Path || type == ShapeType::Ellipse || type == ShapeType::Rect
        || type == ShapeType::Polygon;
}

QString XFormText(const Matrix2x3& m)
{
    const float values[6] = {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
    QString out;
    for (int i = 0; i < 6; ++i) {
        if (i)
            out += QLatin1Char(' ');
        out += FormatReal8(values[i]);
    }
    return out;
}

// An element whose text is plain ASCII that XML needs no escaping for (the
// vertex lists, most of a project's bytes): the text goes to the device as
// it is, where the writer would escape it character by character and
// convert it from UTF-16. The bytes are those of writeTextElement: the
// writer writes to its device unbuffered and in UTF-8.
void WriteAsciiTextElement(QXmlStreamWriter& w, const QString& name, const QByteArray& text)
{
    QIODevice* device = w.device();
    if (!device) {
        w.writeTextElement(name, QString::fromLatin1(text));
        return;
    }
    w.writeStartElement(name);
    w.writeCharacters(QString()); // ends the start tag
    const qint64 written = device->write(text);
    if (written != text.size()) {
        // What did not go out goes through the writer, which then records
        // the failure as its own.
        const int from = int(std::max<qint64>(0, written));
        w.writeCharacters(QString::fromLatin1(text.constData() + from, text.size() - from));
    }
    w.writeEndElement();
}

// The vertex list, as WriteAsciiTextElement would write its bytes, made
// and sent in pieces: the text of a long outline (a long text's is about
// 15 MB) is neither held whole nor written into fresh memory.
void WriteVertListElement(QXmlStreamWriter& w, const PathShape& path)
{
    QIODevice* device = w.device();
    if (!device) {
        WriteAsciiTextElement(w, QStringLiteral("VertList"), PathListText::VertListBytes(path));
        return;
    }
    w.writeStartElement(QStringLiteral("VertList"));
    w.writeCharacters(QString()); // ends the start tag
    bool failed = false;
    PathListText::VertListPieces(path, 1 << 16, [&](const char* bytes, int size) {
        qint64 written = 0;
        if (!failed) {
            written = device->write(bytes, size);
            failed = written != size;
        }
        if (failed) {
            // What did not go out goes through the writer, which then
            // records the failure as its own.
            const int from = int(std::max<qint64>(0, written));
            w.writeCharacters(QString::fromLatin1(bytes + from, size - from));
        }
    });
    w.writeEndElement();
}

} // namespace

void Document::WriteShapeList(Shape* first, qint32 version, QXmlStreamWriter& writer)
{
    for (Shape* s = first; s; s = s->Next()) {
        if (s->GetType() == ShapeType::Path && static_cast<PathShape*>(s)->prims.IsEmpty())
            continue;
        if (s->GetType() == ShapeType::Array && static_cast<ArrayShape*>(s)->sources.isEmpty())
            continue;
        WriteShape(s, version, writer, QStringLiteral("Shape"));
    }
}

void Document::WriteShape(Shape* shape, qint32 version, QXmlStreamWriter& w,
                          const QString& elementName)
{
    if (!shape)
        return;
    const int type = shape->GetType();
    if (type == ShapeType::Group && static_cast<GroupShape*>(shape)->ChildCount() == 0)
        return;
    if (ShapeXml::WritesNothing(*shape))
        return;

    w.writeStartElement(elementName);
    Attr(w, "Type", ShapeXml::TypeName(type));
    if (shape->layer && type != ShapeType::Array) {
        const LayerEntry* entry = shape->layer->GetLayerEntry();
        AttrInt(w, "CutIndex", entry ? entry->index : 0);
    }
    if (shape->cutOrder != 0)
        AttrInt(w, "CutOrder", shape->cutOrder);
    if (shape->powerScale != 1.0f)
        Attr(w, "PowerScale", FormatReal6(shape->powerScale * 100.0f));
    if (!shape->parent && shape->locked)
        Attr(w, "Locked", QStringLiteral("1"));
    const qint32 id = shapeIds.value(shape, -1);
    if (id >= 0)
        AttrInt(w, "ShapeID", id);
    if (shape->usedByOther && shape->usedBy) {
        const qint32 usedById = shapeIds.value(shape->usedBy, -1);
        if (usedById >= 0)
            AttrInt(w, "UsedByID", usedById);
    }
    if (type == ShapeType::Array) {
        AttrInt(w, "VArrayID", arrayIds.value(static_cast<ArrayShape*>(shape), -1));
    } else if (shape->arrayOwner && arrayIds.contains(shape->arrayOwner)) {
        AttrInt(w, "VArrayID", arrayIds.value(shape->arrayOwner));
    }
    if (WritesOutlineAttributes(type)) {
        if (PathShape* outline = shape->GetPath()) {
            if (outline->startVertex != -1)
                AttrInt(w, "StartV", outline->startVertex);
            if (outline->cutDirection != 0)
                AttrInt(w, "Direction", outline->cutDirection);
        }
    }

    // Attributes of the type.
    qint32 vertId = -1;
    qint32 primId = -1;
    switch (type) {
    case ShapeType::Array:
        static_cast<ArrayShape*>(shape)->grid.WriteXml(w);
        break;
    case ShapeType::Rect: {
        const auto* r = static_cast<RectShape*>(shape);
        Attr(w, "W", FormatReal8(2.0f * r->halfWidth));
        Attr(w, "H", FormatReal8(2.0f * r->halfHeight));
        Attr(w, "Cr", FormatReal8(r->cornerRadius));
        break;
    }
    case ShapeType::Ellipse: {
        const auto* e = static_cast<EllipseShape*>(shape);
        Attr(w, "Rx", FormatReal8(e->rx));
        Attr(w, "Ry", FormatReal8(e->ry));
        break;
    }
    case ShapeType::Polygon: {
        const auto* p = static_cast<PolygonShape*>(shape);
        Attr(w, "Rx", FormatReal8(p->rx));
        Attr(w, "Ry", FormatReal8(p->ry));
        AttrInt(w, "N", p->sides);
        break;
    }
    case ShapeType::Path:
        if (version == 1) {
            const auto* p = static_cast<PathShape*>(shape);
            // A list gets a number only when several paths hold its array.
            const QByteArray vd = p->verts.Digest();
            if (vertListPool.Contains(vd) && pathArrayHolders.value(p->verts.ArrayIdentity()) > 1)
                vertId = vertListPool.NumberOf(vd);
            if (vertId >= 0)
                AttrInt(w, "VertID", vertId);
            const QByteArray pd = p->prims.Digest();
            if (primListPool.Contains(pd) && pathArrayHolders.value(p->prims.ArrayIdentity()) > 1)
                primId = primListPool.NumberOf(pd);
            if (primId >= 0)
                AttrInt(w, "PrimID", primId);
        }
        break;
    default:
        ShapeXml::WriteContentAttributes(*this, *shape, version, w);
        break;
    }

    w.writeTextElement(QStringLiteral("XForm"), XFormText(shape->transform));
    if (shape->manualTabs) {
        const QVector<Point2> tabs = shape->GetTabs(true, true);
        if (!tabs.isEmpty()) {
            QString text;
            for (const Point2& t : tabs) {
                text += FormatReal8(t.x);
                text += QLatin1Char(',');
                text += FormatReal8(t.y);
                text += QLatin1Char(' ');
            }
            w.writeTextElement(QStringLiteral("Tabs"), text);
        }
    }

    if (type == ShapeType::Group) {
        w.writeStartElement(QStringLiteral("Children"));
        WriteShapeList(static_cast<GroupShape*>(shape)->FirstChild(), version, w);
        w.writeEndElement();
    } else if (type == ShapeType::Path) {
        const auto* p = static_cast<PathShape*>(shape);
        if (version == 0) {
            for (const PathVertex& v : p->verts)
                PathListText::WriteVertElement(w, v);
            PathListText::WritePrimElements(w, *p);
        } else if (version == 1) {
            if (vertId < 0 || !vertListPool.IsWritten(vertId)) {
                WriteVertListElement(w, *p);
                if (vertId >= 0)
                    vertListPool.MarkWritten(vertId);
            }
            if (primId < 0 || !primListPool.IsWritten(primId)) {
                WriteAsciiTextElement(w, QStringLiteral("PrimList"), PathListText::PrimListBytes(*p));
                if (primId >= 0)
                    primListPool.MarkWritten(primId);
            }
        }
    } else {
        ShapeXml::WriteContentChildren(*this, *shape, version, w);
    }
    w.writeEndElement();
}
