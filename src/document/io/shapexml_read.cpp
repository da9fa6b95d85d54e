// Reading one Shape element.

#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/io/pathlisttext.h"
#include "document/io/shaperead.h"
#include "document/io/shapexml_content.h"
#include "document/io/shapexml_types.h"
#include "document/io/xmlnumbers.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

namespace {

bool NonEmpty(const QXmlStreamAttributes& a, const char* name)
{
    return !a.value(QLatin1String(name)).isEmpty();
}

qint32 IntAttr(const QXmlStreamAttributes& a, const char* name)
{
    return ParseIntText(a.value(QLatin1String(name)));
}

// What readElementText(SkipChildElements) gives, as Latin-1 bytes
// (characters beyond Latin-1 as '?'), made straight from the reader's own
// text: a vertex list is the bulk of a file, and a copy of it in UTF-16
// first would cost twice its size again.
QByteArray ElementLatin1Text(QXmlStreamReader& reader)
{
    QByteArray out;
    if (!reader.isStartElement())
        return out;
    for (;;) {
        switch (reader.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (out.isEmpty())
                out = reader.text().toLatin1();
            else
                out += reader.text().toLatin1();
            break;
        case QXmlStreamReader::EndElement:
            return out;
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::Comment:
            break;
        case QXmlStreamReader::StartElement:
            reader.skipCurrentElement();
            break;
        default:
            if (reader.hasError())
                return out;
            break;
        }
    }
}

float RealAttr(const QXmlStreamAttributes& a, const char* name)
{
    return ParseRealText(a.value(QLatin1String(name)));
}

// A layer number as read, or, for one outside the 32 slots, the first
// cutting layer, said in a message. A tool layer (30, 31) never cuts: a
// shape put there by a damaged number would silently drop out of the job.
qint32 CheckedLayerNumber(qint32 n, qint64 line, QStringList& messages)
{
    if (n >= 0 && n <= 31)
        return n;
    messages.append(QStringLiteral("Layer %1 does not exist (line %2); layer 0 used instead").arg(n).arg(line));
    return 0;
}

bool HasOutlineAttributes(int type)
{
    return type == ShapeType::Path || type == ShapeType::Ellipse || type == ShapeType::Rect
        || type == ShapeType::Polygon || type == ShapeType::Text;
}

// Whether `text` is an optionally signed run of decimal digits (a whole
// number, of any length) whose sign is minus exactly when `negative`.
bool IsDecimalDigits(QStringRef text, bool negative)
{
    int i = 0;
    const bool minus = !text.isEmpty() && text.at(0) == QLatin1Char('-');
    if (!text.isEmpty() && (minus || text.at(0) == QLatin1Char('+')))
        ++i;
    if (i == text.size() || minus != negative)
        return false;
    for (; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

Matrix2x3 ParseXForm(const QString& text)
{
    // Values the text lacks keep those of the identity: an empty or short
    // transform (a file cut off inside it) leaves the shape as drawn.
    float values[6] = {1, 0, 0, 1, 0, 0};
    const QVector<QStringRef> items = text.splitRef(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < 6 && i < items.size(); ++i)
        values[i] = ParseRealText(items[i]);
    return Matrix2x3(values[0], values[1], values[2], values[3], values[4], values[5]);
}

QVector<Point2> ParseTabList(const QString& text)
{
    QVector<Point2> points;
    for (const QStringRef& item : text.splitRef(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QVector<QStringRef> parts = item.split(QLatin1Char(','));
        if (parts.size() == 2)
            points.append(Point2(ParseRealText(parts[0]), ParseRealText(parts[1])));
    }
    return points;
}

} // namespace

void Document::NoteReaderError(QXmlStreamReader& reader)
{
    const QString text = QStringLiteral("%1 (line %2?)").arg(reader.errorString()).arg(reader.lineNumber());
    if (loadMessages.isEmpty() || loadMessages.last() != text)
        loadMessages.append(text);
}

void ShapeXml::ForgetReadShape(Document& doc, Shape* shape, ShapeRead& read)
{
    if (!shape)
        return;
    // The shape and everything below it, gathered without recursion; then
    // one pass over each table, so that dropping a large group costs the
    // size of the group plus the size of the tables, not their product.
    QSet<const Shape*> gone;
    QVector<Shape*> pending{shape};
    while (!pending.isEmpty()) {
        Shape* s = pending.takeLast();
        gone.insert(s);
        if (s->GetType() == ShapeType::Group)
            for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                pending.append(c);
    }
    for (const Shape* s : gone) {
        Shape* key = const_cast<Shape*>(s);
        const auto id = doc.shapeIds.constFind(key);
        if (id != doc.shapeIds.cend()) {
            if (doc.shapesById.value(id.value(), nullptr) == s)
                doc.shapesById.remove(id.value());
            doc.shapeIds.erase(id);
        }
        doc.shapeRefs.remove(key);
        if (s->GetType() == ShapeType::Array)
            doc.arrayIds.remove(static_cast<ArrayShape*>(key));
        doc.RemoveShapeLink(key);
    }
    for (auto it = doc.arraySourcesById.begin(); it != doc.arraySourcesById.end(); ++it) {
        QVector<Shape*>& sources = it.value();
        sources.erase(std::remove_if(sources.begin(), sources.end(),
                                     [&gone](const Shape* s) { return gone.contains(s); }),
                      sources.end());
    }
    read.pendingLinks.erase(std::remove_if(read.pendingLinks.begin(), read.pendingLinks.end(),
                                           [&gone](const PendingLink& p) { return gone.contains(p.shape); }),
                            read.pendingLinks.end());
}

void Document::ReadShapeChildren(QXmlStreamReader& reader, Shape* shape, qint32 vertId, qint32 primId,
                                 ShapeRead& read)
{
    const int type = shape->GetType();
    auto* path = type == ShapeType::Path ? static_cast<PathShape*>(shape) : nullptr;

    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (formatVersion != 0 && formatVersion != 1) {
            // The geometry grammar of this version is unknown: nothing inside
            // the element can be read safely.
            reader.skipCurrentElement();
            continue;
        }
        if (path && formatVersion == 1 && name == QLatin1String("VertList")) {
            const QByteArray text = ElementLatin1Text(reader);
            PathListText::ParseVertList(text.constData(), text.size(), *path);
            if (pathDataSharing)
                vertListPool.Register(path->verts, vertId);
            else if (vertId >= 0)
                vertListsById.insert(vertId, path->verts);
        } else if (path && formatVersion == 1 && name == QLatin1String("PrimList")) {
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
            PathListText::ParsePrimList(text, *path);
            if (pathDataSharing)
                primListPool.Register(path->prims, primId);
            else if (primId >= 0)
                primListsById.insert(primId, path->prims);
        } else if (path && formatVersion == 0 && name == QLatin1String("V")) {
            PathListText::ReadVertElement(reader, *path);
        } else if (path && formatVersion == 0 && name == QLatin1String("P")) {
            PathListText::ReadPrimElement(reader, *path, loadMessages);
        } else if (name == QLatin1String("CutIndex") || name == QLatin1String("LayerIndex")) {
            const QXmlStreamAttributes a = reader.attributes();
            if (!a.isEmpty() && a.first().name() == QLatin1String("Value") && type != ShapeType::Array) {
                // Only the 32 layer slots exist: a number outside them is
                // taken as the attribute form takes it, and said.
                const qint32 n = CheckedLayerNumber(ParseIntText(a.first().value()), reader.lineNumber(), loadMessages);
                shape->layer = GetCutSetting(n, false);
            }
            reader.skipCurrentElement();
        } else if (name == QLatin1String("XForm")) {
            const Matrix2x3 m = ParseXForm(reader.readElementText(QXmlStreamReader::SkipChildElements));
            // A transform the damage of the file cut off is not applied.
            if (reader.hasError())
                continue;
            if (type == ShapeType::Group) {
                // A transform after the members: they were marked stale as
                // they were read, nothing has looked at them since, and the
                // group marks itself when its read ends. Moving the group
                // the usual way would walk every member again at every
                // level, the cube of the depth for groups nested this way.
                shape->transform = m;
            } else {
                shape->SetTransform(m);
            }
        } else if (name == QLatin1String("Tabs")) {
            shape->SetTabs(ParseTabList(reader.readElementText(QXmlStreamReader::SkipChildElements)), true);
        } else if (type == ShapeType::Group && name == QLatin1String("Children")) {
            ReadChildShapes(reader, static_cast<GroupShape*>(shape), read);
        } else if (!ShapeXml::ReadContentChild(*this, *shape, reader, formatVersion, read)) {
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError())
        NoteReaderError(reader);
}

std::unique_ptr<Shape> Document::ReadShape(QXmlStreamReader& reader, GroupShape* parent, ShapeRead& read)
{
    // Every recursive walk over the shapes (this reader, the writer,
    // cloning, bounds, invalidation) goes as deep as the file nests them;
    // past the limit the file is refused before the stack runs out.
    if (read.depth >= readLimits.maxDepth) {
        RefuseRead(reader, read,
                   QStringLiteral("shapes are nested more than %1 deep (line %2)")
                       .arg(readLimits.maxDepth)
                       .arg(reader.lineNumber()));
        return nullptr;
    }
    struct DepthStep {
        int& depth;
        explicit DepthStep(int& d) : depth(d) { ++depth; }
        ~DepthStep() { --depth; }
    } step(read.depth);

    const QXmlStreamAttributes a = reader.attributes();
    const QString typeName = a.value(QLatin1String("Type")).toString();
    std::unique_ptr<Shape> shape = ShapeXml::CreateShape(typeName);
    if (!shape) {
        loadMessages.append(QStringLiteral("bad shape type %1 in file at line %2")
                                .arg(typeName)
                                .arg(reader.lineNumber()));
        reader.skipCurrentElement();
        return nullptr;
    }
    Shape* s = shape.get();
    const int type = s->GetType();
    s->sourceIndex = nextSourceIndex++;

    // Order and layer.
    if (NonEmpty(a, "CutOrder"))
        s->cutOrder = quint32(IntAttr(a, "CutOrder"));
    qint32 layerNumber = 0;
    if (a.hasAttribute(QLatin1String("CutIndex")))
        layerNumber = IntAttr(a, "CutIndex");
    else if (a.hasAttribute(QLatin1String("LayerIndex")))
        layerNumber = IntAttr(a, "LayerIndex");
    if (type != ShapeType::Array) {
        layerNumber = CheckedLayerNumber(layerNumber, reader.lineNumber(), loadMessages);
        const bool image = type == ShapeType::Bitmap;
        if (image && layerNumber >= 30) {
            // Images have no tool layers; the first image layer stands in.
            loadMessages.append(QStringLiteral("Image on tool layer %1 (line %2) moved to layer 0")
                                    .arg(layerNumber)
                                    .arg(reader.lineNumber()));
            layerNumber = 0;
        }
        s->layer = GetCutSetting(layerNumber, image);
    }

    // Power scale (stored as a percentage) and the lock of top-level shapes.
    if (NonEmpty(a, "PowerScale"))
        s->powerScale = RealAttr(a, "PowerScale") / 100.0f;
    if (!parent && NonEmpty(a, "Locked"))
        s->locked = IntAttr(a, "Locked") != 0;
    if (NonEmpty(a, "ShapeID")) {
        const qint32 id = IntAttr(a, "ShapeID");
        shapeIds.insert(s, id);
        shapesById.insert(id, s);
    }

    // The two link numbers pair shapes that refer to each other.
    auto pairLink = [this, s, &read](qint32 k) {
        for (const PendingLink& p : read.pendingLinks) {
            if (p.number == k) {
                LinkShapes(p.shape, s);
                return;
            }
        }
        read.pendingLinks.append(PendingLink{s, k});
    };
    if (NonEmpty(a, "UsedByShape"))
        pairLink(IntAttr(a, "UsedByShape"));
    if (NonEmpty(a, "UsesShape")) {
        s->usesOther = 1;
        pairLink(IntAttr(a, "UsesShape"));
    }

    // The virtual array the shape belongs to, or is.
    const bool hasArrayId = a.hasAttribute(QLatin1String("VArrayID"));
    const qint32 arrayId = hasArrayId ? IntAttr(a, "VArrayID") : -1;

    // The attributes of the type.
    qint32 primId = -1;
    qint32 vertId = -1;
    bool keepContent = true;
    switch (type) {
    case ShapeType::Rect: {
        auto* r = static_cast<RectShape*>(s);
        r->halfWidth = RealAttr(a, "W") * 0.5f;
        r->halfHeight = RealAttr(a, "H") * 0.5f;
        r->cornerRadius = RealAttr(a, "Cr");
        break;
    }
    case ShapeType::Ellipse: {
        auto* e = static_cast<EllipseShape*>(s);
        e->rx = RealAttr(a, "Rx");
        e->ry = RealAttr(a, "Ry");
        break;
    }
    case ShapeType::Polygon: {
        auto* p = static_cast<PolygonShape*>(s);
        p->rx = RealAttr(a, "Rx");
        p->ry = RealAttr(a, "Ry");
        // A count outside the legal range (also one beyond 32 bits) takes
        // the nearest legal count, said in a message: read as 0 it would
        // leave an empty outline without a word.
        const QStringRef n = a.value(QLatin1String("N")).trimmed();
        qint32 sides = 0;
        const bool whole = TryParseIntText(n, sides);
        const bool tooMany = whole ? sides > PolygonShape::MaxSides : IsDecimalDigits(n, false);
        const bool tooFew = whole ? sides < PolygonShape::MinSides : !tooMany;
        p->sides = whole ? sides : 0;
        if (tooMany || tooFew) {
            const int legal = tooMany ? PolygonShape::MaxSides : PolygonShape::MinSides;
            loadMessages.append(QStringLiteral("Polygon with %1 sides (line %2) %3 to %4 sides")
                                    .arg(n.isEmpty() ? QStringLiteral("no") : n.toString())
                                    .arg(reader.lineNumber())
                                    .arg(tooMany ? QStringLiteral("reduced") : QStringLiteral("raised"))
                                    .arg(legal));
            p->sides = legal;
        }
        break;
    }
    case ShapeType::Path: {
        auto* p = static_cast<PathShape*>(s);
        if (a.hasAttribute(QLatin1String("PrimID")))
            primId = IntAttr(a, "PrimID");
        if (a.hasAttribute(QLatin1String("VertID")))
            vertId = IntAttr(a, "VertID");
        if (vertId >= 0) {
            if (pathDataSharing) {
                vertListPool.UseFileId(p->verts, vertId);
            } else {
                const auto found = vertListsById.constFind(vertId);
                if (found != vertListsById.cend())
                    p->verts = found.value();
            }
        }
        break;
    }
    case ShapeType::Array:
        break;
    default:
        keepContent = ShapeXml::ReadContentAttributes(*this, *s, a, reader, read);
        break;
    }

    // An array takes its grid; a source waits for its array.
    if (type == ShapeType::Array) {
        auto* array = static_cast<ArrayShape*>(s);
        if (hasArrayId) {
            array->grid.ReadXml(a);
            arrayIds.insert(array, arrayId);
        }
        if (mirrorDeclared) {
            array->mirrorX = fileMirrorX;
            array->mirrorY = fileMirrorY;
        } else if (const AppState* state = AppState::Current(); state && state->preferences) {
            array->mirrorX = state->preferences.Values()->MirrorX;
            array->mirrorY = state->preferences.Values()->MirrorY;
        }
    } else if (arrayId >= 0) {
        arraySourcesById[arrayId].append(s);
    }

    // Start vertex and cut direction of outlines.
    if (HasOutlineAttributes(type)) {
        const bool hasStart = a.hasAttribute(QLatin1String("StartV"));
        const bool hasDirection = a.hasAttribute(QLatin1String("Direction"));
        if (hasStart || hasDirection) {
            if (PathShape* outline = s->GetPath()) {
                if (hasStart)
                    outline->startVertex = IntAttr(a, "StartV");
                if (hasDirection)
                    outline->cutDirection = IntAttr(a, "Direction");
            }
        }
    }

    // Contents only of format versions this reader knows.
    if (formatVersion != 0 && formatVersion != 1) {
        const QString text = QStringLiteral("FormatVersion %1 is not known: shape contents were not read")
                                 .arg(formatVersion);
        if (!loadMessages.contains(text))
            loadMessages.append(text);
    }
    ReadShapeChildren(reader, s, vertId, primId, read);

    bool keep = keepContent;
    if (type == ShapeType::Path) {
        auto* p = static_cast<PathShape*>(s);
        if (formatVersion == 1 && primId >= 0 && p->prims.IsEmpty()) {
            if (pathDataSharing) {
                primListPool.UseFileId(p->prims, primId);
            } else {
                const auto found = primListsById.constFind(primId);
                if (found != primListsById.cend())
                    p->prims = found.value();
            }
            // A list shared by number was checked against the path that
            // carried it, not against this one.
            if (!p->HasValidIndices()) {
                loadMessages.append(QStringLiteral("Error: prim list %1 uses vertices the path at line %2 does not have; the path was dropped")
                                        .arg(primId)
                                        .arg(reader.lineNumber()));
                keep = false;
            }
        }
        // Identical lists share one array through the pools; a path without
        // geometry is dropped.
        if (keep && pathDataSharing)
            RegisterPathInPools(*p, vertListPool, primListPool);
        if (p->prims.IsEmpty() || p->verts.IsEmpty())
            keep = false;
    }

    // The contents of texts, barcodes, images and models.
    if (keep && !ShapeXml::FinishContentShape(*this, *s, reader))
        keep = false;

    if (keep && read.refusal.isEmpty()) {
        const QString field = ShapeXml::NonFiniteField(*s);
        if (!field.isEmpty()) {
            loadMessages.append(QStringLiteral("%1: the %2 of the %3 ending at line %4 is not a finite number; "
                                               "the shape was not loaded")
                                    .arg(ShapeXml::ReadSource(*this), field, typeName.isEmpty() ? QStringLiteral("Group") : typeName)
                                    .arg(reader.lineNumber()));
            keep = false;
        } else if (const QString why = ShapeXml::ImpossibleGeometry(*s); !why.isEmpty()) {
            loadMessages.append(QStringLiteral("%1: %2 in the %3 ending at line %4; the shape was not loaded")
                                    .arg(ShapeXml::ReadSource(*this), why,
                                         typeName.isEmpty() ? QStringLiteral("Group") : typeName)
                                    .arg(reader.lineNumber()));
            keep = false;
        }
    }

    if (!keep) {
        ShapeXml::ForgetReadShape(*this, s, read);
        return nullptr;
    }
    // The members of a group marked themselves as they were read, so
    // the group marks only itself: walking every member again at every
    // level would make reading nested groups cost the cube of their depth.
    if (type == ShapeType::Group) {
        s->SetCacheBits(Shape::GeometryChangeBits);
        s->Shape::MarkChanged();
        s->NotifyParents();
    } else {
        s->MarkGeometryDirty();
    }
    return shape;
}
