// Writing shapes as an SVG document in millimetres: one element per shape,
// and one path per outermost outline for shapes on Fill layers, so that
// holes stay holes under the even-odd rule.
#include <QBuffer>
#include <QDebug>
#include <QIODevice>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

#include "document/arrayshape.h"
#include "document/bitmapmaskrenderer.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "document/shapetopath.h"
#include "geometry/pathtree.h"
#include "services/preferences.h"
#include "translators/svg/svgtranslator.h"

namespace {

// The current device's mirror flags as the preferences hold them.
void ExportMirrorFlags(bool& mirrorX, bool& mirrorY)
{
    // Without preferences both flags come out false. WriteDocument places the viewBox by these
    // flags and WriteTransform flips the elements by them, so both must read them from here, or
    // the drawing would land outside the visible area.
    const Preferences* prefs = CurrentPreferences();
    mirrorX = prefs && prefs->MirrorX;
    mirrorY = prefs && prefs->MirrorY;
}

// Fixed-point with six decimals, never through the C library's locale.
QByteArray FixedSix(float value)
{
    // NaN and infinity would print as words that do not parse as SVG numbers, so they are written
    // as zero.
    if (!std::isfinite(value))
        return QByteArrayLiteral("0.000000");
    return QByteArray::number(double(value), 'f', 6);
}

QString HexColor(const QColor& c)
{
    // Pads each channel to two digits: 10 becomes "0a", where a bare "a" would give the colour the
    // wrong length. Alpha is not written.
    auto two = [](int v) { return QString::number(std::clamp(v, 0, 255), 16).rightJustified(2, QLatin1Char('0')); };
    return QLatin1Char('#') + two(c.red()) + two(c.green()) + two(c.blue());
}

} // namespace

// Prints six decimals, then strips what carries no value. 2.5 goes from "2.500000" to "2.5", and
// 100 goes through "100." to "100": the point stops the loop before it reaches the zeros of the
// whole part. A tiny negative such as -0.0000001 shrinks to "-0" and is returned as "0".
QByteArray FormatSvgNumber(float value)
{
    if (!std::isfinite(value) || value == 0.0f)
        return QByteArrayLiteral("0");
    QByteArray text = QByteArray::number(double(value), 'f', 6);
    while (text.size() > 1 && text.endsWith('0'))
        text.chop(1);
    if (text.size() > 1 && text.endsWith('.'))
        text.chop(1);
    if (text == "-0")
        return QByteArrayLiteral("0");
    return text;
}

// An empty list or a null device fails before a byte is written. The device has to be open for
// writing already, since nothing here opens it.
bool SVGTranslator::Export(const QVector<Shape*>& shapes, QIODevice* device)
{
    if (shapes.isEmpty() || !device)
        return false;
    QXmlStreamWriter writer(device);
    // WriteDocument's result tells only whether there was something to write; trouble with the
    // device shows up in the writer's error state, so success needs both.
    const bool written = WriteDocument(shapes, writer);
    // A device that failed a write (a full disk) makes the writer report it.
    return written && !writer.hasError();
}

// Sorts the shapes into direct ones and filled outlines, finds how the outlines nest, then writes
// the direct shapes followed by the merged outlines. The root's attributes may be written late,
// after the collecting, but must come before the first child element, because the writer accepts
// attributes only while the start tag is open.
bool SVGTranslator::WriteDocument(const QVector<Shape*>& shapes, QXmlStreamWriter& writer)
{
    if (shapes.isEmpty())
        return false;
    bool mirrorX = false, mirrorY = false;
    ExportMirrorFlags(mirrorX, mirrorY);
    const Preferences* prefs = CurrentPreferences();
    const float tolerance = prefs ? prefs->OutputTolerance : 0.05f;

    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"), false);
    writer.writeStartElement(QStringLiteral("svg"));
    writer.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    writer.writeAttribute(QStringLiteral("xmlns:xlink"), QStringLiteral("http://www.w3.org/1999/xlink"));

    // Starts from a real shape's bounds, because starting from an empty rectangle could pull the
    // origin into the page. The list must hold no null entries, as each one is dereferenced here.
    Rect2 bounds = shapes.first()->GetBounds();
    for (Shape* s : shapes)
        bounds.IncludeRect(s->GetBounds());

    nextExportNumber = 1;
    // fillList owns the outline clones and ownedCopies owns the shapes generated by arrays.
    // directList, pieceMap and outlines hold plain pointers, partly into these, so both owners
    // must live until the last WriteShape call.
    std::vector<std::unique_ptr<PathShape>> fillList;
    QVector<Shape*> directList;
    std::vector<std::unique_ptr<Shape>> ownedCopies;
    for (Shape* s : shapes)
        CollectShape(s, fillList, directList, ownedCopies);

    // Flattened pieces of the filled outlines, only to find which lies in which.
    std::vector<std::unique_ptr<Shape>> pieces;
    QVector<Shape*> pieceList;
    QHash<PathShape*, PathShape*> pieceMap;
    for (const std::unique_ptr<PathShape>& fill : fillList) {
        std::unique_ptr<Shape> flat = ShapeToPath(fill.get(), tolerance);
        if (!flat || flat->GetType() != ShapeType::Path)
            continue;
        auto* flatPath = static_cast<PathShape*>(flat.get());
        std::vector<std::unique_ptr<PathShape>> parts;
        // Nesting is decided ring by ring, so a flattened path with several sub-paths is split. A
        // single one is handed over whole: release() passes the ownership from flat to parts
        // without a second delete.
        if (flatPath->HasMultipleSubpaths())
            flatPath->SplitSubpaths(parts);
        else
            parts.emplace_back(static_cast<PathShape*>(flat.release()));
        for (std::unique_ptr<PathShape>& part : parts) {
            part->JoinSegmentGaps(0.0001f, false);
            // Leads from a flattened piece back to the outline it came from, so that the tree
            // works on straight segments while the file gets the original curves. Several pieces
            // may lead to the same outline.
            pieceMap.insert(part.get(), fill.get());
            pieceList.append(part.get());
            pieces.push_back(std::move(part));
        }
    }
    PathTree tree;
    tree.markNesting = false;
    tree.Build(pieceList, false, false, true);

    writer.writeAttribute(QStringLiteral("width"), QString::number(double(bounds.w), 'f', 3) + QStringLiteral("mm"));
    writer.writeAttribute(QStringLiteral("height"), QString::number(double(bounds.h), 'f', 3) + QStringLiteral("mm"));
    // The viewBox has to follow the flip that WriteTransform applies. With y = 5 and h = 20 and no
    // Y mirror, the content from 5 to 25 is written at -25 to -5, so the box starts at -5 - 20 =
    // -25. X is negated in the same way, but only when mirrorX is set.
    const float vx = mirrorX ? -bounds.x - bounds.w : bounds.x;
    const float vy = mirrorY ? bounds.y : -bounds.y - bounds.h;
    writer.writeAttribute(QStringLiteral("viewBox"),
                          QString::fromLatin1(FixedSix(vx) + ' ' + FixedSix(vy) + ' ' + FixedSix(bounds.w) + ' '
                                              + FixedSix(bounds.h)));

    // SVG paints in document order, so the direct shapes end up beneath the filled outlines that
    // follow.
    for (Shape* s : directList)
        WriteShape(writer, s);

    QVector<PathShape*> outlines;
    QSet<PathShape*> taken;
    // Only roots of the tree start an output path; what lies inside them is appended to them. The
    // taken set keeps an outline from being written twice, whether it has several pieces in the
    // tree or was already absorbed by another root.
    for (const std::unique_ptr<PathTreeNode>& node : tree.nodes) {
        if (node->depth != 0 || !node->path)
            continue;
        PathShape* outline = pieceMap.value(static_cast<PathShape*>(node->shape), nullptr);
        if (!outline || taken.contains(outline))
            continue;
        taken.insert(outline);
        AppendDescendantPaths(outline, node.get(), pieceMap, taken);
        outlines.append(outline);
    }
    // Orders the outlines by layer priority and then by cut type, with 0 for a missing layer. The
    // stable sort leaves outlines with equal keys in tree order, so repeated exports of the same
    // tree agree.
    std::stable_sort(outlines.begin(), outlines.end(), [](PathShape* a, PathShape* b) {
        const int pa = a->layer ? a->layer->priority : 0;
        const int pb = b->layer ? b->layer->priority : 0;
        if (pa != pb)
            return pa < pb;
        const int ta = a->layer ? a->layer->GetCutType() : 0;
        const int tb = b->layer ? b->layer->GetCutType() : 0;
        return ta < tb;
    });
    for (PathShape* outline : outlines)
        WriteShape(writer, outline);

    writer.writeEndElement();
    writer.writeEndDocument();
    tree.Clear();
    return true;
}

// Walks down all levels below a root and adds each outline found to the root's path. With a ring,
// a hole in it and an island in the hole, all three share one path, and the even-odd rule fills
// the ring, leaves the hole empty and fills the island. The outline is changed in place, which
// does not touch the document because it is one of fillList's clones.
void SVGTranslator::AppendDescendantPaths(PathShape* outline, const PathTreeNode* node,
                                          const QHash<PathShape*, PathShape*>& pieceMap, QSet<PathShape*>& taken)
{
    for (const PathTreeNode* child : node->children) {
        PathShape* path = pieceMap.value(static_cast<PathShape*>(child->shape), nullptr);
        if (path && !taken.contains(path)) {
            taken.insert(path);
            outline->AppendPath(*path);
        }
        // Goes deeper even when this child was already taken or has no outline, since its own
        // children may still be waiting.
        AppendDescendantPaths(outline, child, pieceMap, taken);
    }
}

// Takes groups and arrays apart recursively until single shapes remain, and sends each one to
// directList or, as a clone, to fillList. Null shapes and filled shapes without a path are passed
// over.
void SVGTranslator::CollectShape(Shape* shape, std::vector<std::unique_ptr<PathShape>>& fillList,
                                 QVector<Shape*>& directList, std::vector<std::unique_ptr<Shape>>& ownedCopies)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectShape(c, fillList, directList, ownedCopies);
        return;
    }
    if (shape->GetType() == ShapeType::Array) {
        std::vector<std::unique_ptr<Shape>> copies = static_cast<ArrayShape*>(shape)->TakeGeneratedShapes();
        for (std::unique_ptr<Shape>& copy : copies) {
            // The plain pointer is read before the move empties copy. Later growth of ownedCopies
            // moves the owning pointers but not the shapes, so s stays valid in directList.
            Shape* s = copy.get();
            ownedCopies.push_back(std::move(copy));
            CollectShape(s, fillList, directList, ownedCopies);
        }
        return;
    }
    if (separateFilledShapes || !shape->layer || !shape->layer->HasFill()) {
        // The number is stored in the shape itself, where WriteId later finds it; WriteDocument
        // restarts the count at 1 for each document.
        shape->sourceIndex = nextExportNumber++;
        directList.append(shape);
        return;
    }
    PathShape* outline = shape->GetPath();
    if (!outline)
        return;
    std::unique_ptr<PathShape> clone = outline->ClonePath();
    clone->layer = shape->layer;
    // Outlines from different groups can be compared and joined only in one common space, so the
    // world matrix is worked into the clone's points. The source shape keeps its own transform.
    clone->SetTransform(shape->GetWorldMatrix());
    clone->BakeTransform(0);
    if (clone->HasMultipleSubpaths()) {
        std::vector<std::unique_ptr<PathShape>> parts;
        clone->SplitSubpaths(parts);
        for (std::unique_ptr<PathShape>& part : parts) {
            // The layer is set on each part because the sort reads priority and cut type from it,
            // and WriteStyle writes no style for a shape without one.
            part->layer = shape->layer;
            fillList.push_back(std::move(part));
        }
    } else {
        fillList.push_back(std::move(clone));
    }
}

void SVGTranslator::WriteShape(QXmlStreamWriter& writer, Shape* shape)
{
    switch (shape->GetType()) {
    // These kinds have no SVG element of their own here and are written as outlines through
    // GetPath, so text does not depend on the reader's fonts.
    case ShapeType::Path:
    case ShapeType::Text:
    case ShapeType::Polygon:
    case ShapeType::BarCode:
        WritePath(writer, shape);
        break;
    case ShapeType::Ellipse:
        WriteEllipse(writer, static_cast<EllipseShape*>(shape));
        break;
    case ShapeType::Rect:
        WriteRect(writer, static_cast<RectShape*>(shape));
        break;
    case ShapeType::Bitmap:
        WriteImage(writer, static_cast<BitmapShape*>(shape));
        break;
    default:
        break; // models write nothing; groups and arrays were walked
    }
}

void SVGTranslator::WriteId(QXmlStreamWriter& writer, const Shape* shape)
{
    if (writeShapeIds)
        writer.writeAttribute(QStringLiteral("id"), QString::number(shape->sourceIndex));
}

void SVGTranslator::WriteEllipse(QXmlStreamWriter& writer, EllipseShape* shape)
{
    // Radii that differ by less than 0.00001 count as equal, so rounding noise does not turn a
    // circle into an ellipse. The centre is written as 0,0 in both cases, because the position is
    // part of the transform.
    const bool circle = std::fabs(shape->rx - shape->ry) < 0.00001f;
    writer.writeStartElement(circle ? QStringLiteral("circle") : QStringLiteral("ellipse"));
    WriteTransform(writer, shape);
    WriteStyle(writer, shape);
    if (circle) {
        writer.writeAttribute(QStringLiteral("r"), QString::fromLatin1(FormatSvgNumber(shape->rx)));
    } else {
        writer.writeAttribute(QStringLiteral("rx"), QString::fromLatin1(FormatSvgNumber(shape->rx)));
        writer.writeAttribute(QStringLiteral("ry"), QString::fromLatin1(FormatSvgNumber(shape->ry)));
    }
    writer.writeAttribute(QStringLiteral("cx"), QStringLiteral("0"));
    writer.writeAttribute(QStringLiteral("cy"), QStringLiteral("0"));
    WriteId(writer, shape);
    writer.writeEndElement();
}

void SVGTranslator::WriteRect(QXmlStreamWriter& writer, RectShape* shape)
{
    // A negative corner radius cannot be expressed by a rect element, so such a shape is written
    // as its outline instead.
    if (shape->cornerRadius < 0.0f) {
        WritePath(writer, shape);
        return;
    }
    // The shape is centred on its own origin: half sizes of 10 and 5 give x = -10, y = -5, width =
    // 20 and height = 10.
    const float w = 2.0f * shape->halfWidth;
    const float h = 2.0f * shape->halfHeight;
    writer.writeStartElement(QStringLiteral("rect"));
    WriteTransform(writer, shape);
    WriteStyle(writer, shape);
    WriteId(writer, shape);
    writer.writeAttribute(QStringLiteral("x"), QString::fromLatin1(FormatSvgNumber(-w / 2.0f)));
    writer.writeAttribute(QStringLiteral("y"), QString::fromLatin1(FormatSvgNumber(-h / 2.0f)));
    writer.writeAttribute(QStringLiteral("width"), QString::fromLatin1(FormatSvgNumber(w)));
    writer.writeAttribute(QStringLiteral("height"), QString::fromLatin1(FormatSvgNumber(h)));
    // Writing rx alone is enough, since SVG uses it for ry when that is absent.
    if (shape->cornerRadius != 0.0f)
        writer.writeAttribute(QStringLiteral("rx"), QString::fromLatin1(FormatSvgNumber(shape->cornerRadius)));
    writer.writeEndElement();
}

// Turns the list of segments, each naming two vertices by index, into path commands. Segments 0-1,
// 1-2 and 2-0 give one M, three L and a z; a segment that does not start where the last one ended
// begins a new sub-path with its own M. A shape without a path still gets an element, with empty
// data.
void SVGTranslator::WritePath(QXmlStreamWriter& writer, Shape* shape)
{
    PathShape* path = shape->GetPath();
    QByteArray d;
    if (path) {
        const int vertexCount = path->verts.Size();
        // No valid index equals -1, so the first segment written always puts out its M.
        int previousEnd = -1;
        int subpathStart = -1;
        auto point = [&](float x, float y) { return FormatSvgNumber(x) + ',' + FormatSvgNumber(y); };
        for (const PathPrim& prim : path->prims) {
            // A prim naming a vertex that is not there is left out rather
            // than read past the list.
            if (prim.p0 < 0 || prim.p1 < 0 || prim.p0 >= vertexCount || prim.p1 >= vertexCount)
                continue;
            const PathVertex& a = path->verts[prim.p0];
            const PathVertex& b = path->verts[prim.p1];
            if (prim.p0 != previousEnd) {
                d += 'M' + point(a.x, a.y);
                subpathStart = prim.p0;
            }
            if (prim.IsBezier()) {
                // A curve leaves its first vertex by that vertex's c0 handle and arrives at the
                // second by the c1 handle there.
                d += 'C' + point(a.c0x, a.c0y) + ',' + point(b.c1x, b.c1y) + ',' + point(b.x, b.y);
            } else if (prim.p0 != prim.p1) {
                d += 'L' + point(b.x, b.y);
            }
            // After z, SVG's current point is the sub-path's start again. That is the vertex
            // stored in previousEnd, so a further segment from it needs no new M.
            if (prim.p1 == subpathStart)
                d += 'z';
            previousEnd = prim.p1;
        }
    }
    writer.writeStartElement(QStringLiteral("path"));
    WriteTransform(writer, shape);
    WriteStyle(writer, shape);
    WriteId(writer, shape);
    writer.writeAttribute(QStringLiteral("d"), QString::fromLatin1(d));
    writer.writeEndElement();
}

void SVGTranslator::WriteImage(QXmlStreamWriter& writer, BitmapShape* shape)
{
    const QImage& source = shape->sourceImage;
    QImage picture;
    // A cropped bitmap is rendered through its crop shape, so the file holds the masked result and
    // needs no clip path.
    if (shape->cropShape) {
        BitmapMaskRenderer renderer(source.copy(), shape->cropShape, shape, 254.0f);
        renderer.Render(picture, false);
    } else {
        picture = source;
    }
    QByteArray png;
    // If there is no picture or encoding fails, the data stays empty, yet the element keeps its
    // place and size.
    if (!picture.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            png.clear();
    }
    const float w = 2.0f * shape->halfWidth;
    const float h = 2.0f * shape->halfHeight;
    writer.writeStartElement(QStringLiteral("image"));
    WriteTransform(writer, shape);
    writer.writeAttribute(QStringLiteral("x"), QString::fromLatin1(FormatSvgNumber(-w / 2.0f)));
    writer.writeAttribute(QStringLiteral("y"), QString::fromLatin1(FormatSvgNumber(-h / 2.0f)));
    writer.writeAttribute(QStringLiteral("width"), QString::fromLatin1(FormatSvgNumber(w)));
    writer.writeAttribute(QStringLiteral("height"), QString::fromLatin1(FormatSvgNumber(h)));
    WriteId(writer, shape);
    writer.writeAttribute(QStringLiteral("xlink:href"),
                          QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    writer.writeEndElement();
}

void SVGTranslator::WriteTransform(QXmlStreamWriter& writer, Shape* shape)
{
    bool mirrorX = false, mirrorY = false;
    ExportMirrorFlags(mirrorX, mirrorY);
    Matrix2x3 flip;
    // By default Y is negated, since SVG's Y axis points down: the point (3, 4) is written at (3,
    // -4). With mirrorY set the two flips cancel and Y stays as it is. The flip is multiplied in
    // after the world matrix, so it acts on document coordinates.
    flip.ScaleXY(mirrorX ? -1.0f : 1.0f, mirrorY ? 1.0f : -1.0f);
    const Matrix2x3 m = shape->GetWorldMatrix().Multiply(flip);
    if (m.IsIdentity())
        return;
    QByteArray text;
    // The exact comparison is deliberate in effect: the short translate form is used only if
    // dropping the other four values loses nothing. The long form lists them in the order of SVG's
    // matrix(a,b,c,d,e,f).
    if (m.m11 == 1.0f && m.m12 == 0.0f && m.m21 == 0.0f && m.m22 == 1.0f) {
        text = "translate(" + FormatSvgNumber(m.dx) + ',' + FormatSvgNumber(m.dy) + ')';
    } else {
        text = "matrix(" + FormatSvgNumber(m.m11) + ',' + FormatSvgNumber(m.m12) + ',' + FormatSvgNumber(m.m21) + ','
            + FormatSvgNumber(m.m22) + ',' + FormatSvgNumber(m.dx) + ',' + FormatSvgNumber(m.dy) + ')';
    }
    writer.writeAttribute(QStringLiteral("transform"), QString::fromLatin1(text));
}

void SVGTranslator::WriteStyle(QXmlStreamWriter& writer, Shape* shape)
{
    const CutSetting* layer = shape->layer;
    if (!layer)
        return;
    const LayerEntry* entry = shape->GetLayerEntry();
    const QString color = HexColor(entry ? entry->color : QColor(Qt::black));
    QString style;
    // Fill is tested first, so a layer with both fill and line is written as a fill without a
    // stroke.
    if (layer->HasAnyFill()) {
        style = QStringLiteral("stroke:none;fill:") + color + QStringLiteral(";fill-rule:evenodd");
    } else if (layer->HasLine() || layer->IsTool()) {
        const Matrix2x3::Decomposition d = shape->GetWorldMatrix().Decompose();
        // The element's transform also scales its stroke, so the width is divided by the scale
        // beforehand: at scale 2 it is written as 0.025 and drawn as 0.05. With uneven scales the
        // smaller one counts, which keeps the stroke from getting thinner than that in either
        // direction. The lower limit prevents a division by zero for a collapsed shape.
        const float scale = std::max(0.0001f, std::min(std::fabs(d.scale.x), std::fabs(d.scale.y)));
        style = QStringLiteral("stroke:") + color + QStringLiteral(";stroke-width:")
            + QString::fromLatin1(FixedSix(0.05f / scale)) + QStringLiteral("mm;fill:none");
    } else {
        style = QStringLiteral("stroke:none;fill:none");
    }
    writer.writeAttribute(QStringLiteral("style"), style);
}
