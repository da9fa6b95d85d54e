// Writing an Illustrator 5 document: one layer holding every shape's
// outline as stroked paths in its layer's colour.

#include <QIODevice>
#include <QTextStream>

#include <cmath>

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "services/preferences.h"
#include "translators/ai/aitranslator.h"

namespace {

// Writes a list of shapes to a device as Illustrator 5 text, in four stages that must reach the
// device in order: header, line settings, paths, trailer. Export sets the signed scale members
// first, because both the bounding box in the header and each path point are computed from them.
// Every stage has its own text stream on the same device and is flushed through StreamOk before
// the next begins, so buffered text can't land out of order and a failed write stops the export.
// The header opens the single layer, and the trailer closes it.
bool StreamOk(QTextStream& out)
{
    out.flush();
    return out.status() == QTextStream::Ok;
}

} // namespace

// Relies on Export having refused an empty list, since the box is taken from the first shape and
// widened by the others.
bool AITranslator::WriteHeader(const QVector<Shape*>& shapes, QIODevice* device)
{
    Rect2 box;
    bool first = true;
    for (Shape* s : shapes) {
        const Rect2 b = s->GetBounds();
        if (first) {
            box = b;
            first = false;
        } else {
            const float x0 = std::min(box.x, b.x), y0 = std::min(box.y, b.y);
            const float x1 = std::max(box.x + box.w, b.x + b.w), y1 = std::max(box.y + box.h, b.y + b.h);
            box = Rect2();
            box.SetFromCorners(x0, y0, x1, y1);
        }
    }
    // A mirrored axis has a negative scale, which swaps the low and high edge, so the edges are
    // sorted again. With x = 10, w = 20 and a scale of -2.8346457, the ends are -28.35 and -85.04;
    // llx becomes -85.04 and the integer box runs from -86 to -28, rounded outwards so nothing is
    // cut off.
    const float ax = box.x * exportScaleX, bx = (box.x + box.w) * exportScaleX;
    const float ay = box.y * exportScaleY, by = (box.y + box.h) * exportScaleY;
    const float llx = std::min(ax, bx), urx = std::max(ax, bx);
    const float lly = std::min(ay, by), ury = std::max(ay, by);
    QString title;
    if (const AppState* app = AppState::Current(); app && app->document)
        title = app->document->projectPath;

    QTextStream out(device);
    out << "%!PS-Adobe-3.0\n";
    out << "%%Creator: " << ProductInfo::DisplayName() << '\n';
    out << "%%Title: " << title << '\n';
    out << "%%BoundingBox: " << qint64(std::floor(llx)) << ' ' << qint64(std::floor(lly)) << ' '
        << qint64(std::ceil(urx)) << ' ' << qint64(std::ceil(ury)) << '\n';
    out << "%%HiResBoundingBox: " << llx << ' ' << lly << ' ' << urx << ' ' << ury << '\n';
    static const char* const fixed[] = {
        "%%DocumentProcessColors: Cyan Magenta Yellow Black",
        "%%DocumentSuppliedResources: procset Adobe_level2_AI5 1.2 0",
        "%%+ procset Adobe_typography_AI5 1.0 1",
        "%%+ procset Adobe_ColorImage_AI6 1.1 0",
        "%%+ procset Adobe_Illustrator_AI5 1.2 0",
        "%%+ procset Adobe_cshow 2.0 8",
        "%AI3_ColorUsage: Color",
        "%AI3_DocumentPreview: None",
        "%AI5_NumLayers: 1",
        "%AI5_FileFormat 2.0",
        "%%EndComments",
        "%%BeginProlog",
        "%%IncludeResource: procset Adobe_level2_AI5 1.2 0",
        "%%IncludeResource: procset Adobe_typography_AI5 1.0 1",
        "%%IncludeResource: procset Adobe_ColorImage_AI6 1.1 0",
        "%%IncludeResource: procset Adobe_Illustrator_AI5 1.2 0",
        "%%IncludeResource: procset Adobe_cshow 2.0 8",
        "%%EndProlog",
        "%%BeginSetup",
        "Adobe_level2_AI5 /initialize get exec",
        "Adobe_cshow /initialize get exec",
        "Adobe_Illustrator_AI5_vars Adobe_Illustrator_AI5 Adobe_typography_AI5 /initialize get exec",
        "Adobe_ColorImage_AI6 /initialize get exec",
        "Adobe_Illustrator_AI5 /initialize get exec",
        "%%EndSetup",
        "%AI5_BeginLayer",
        "1 1 1 1 0 0 0 0 0 0 Lb",
        "(Layer 1) Ln",
    };
    for (const char* line : fixed)
        out << line << '\n';
    return StreamOk(out);
}

// Maps through the shape's matrix before the export scale, and writes no separator after the pair:
// the caller adds the space or operator.
void AITranslator::WritePoint(QTextStream& out, const Matrix2x3& world, const Point2& p)
{
    const Point2 q = world.Map(p);
    out << q.x * exportScaleX << ' ' << q.y * exportScaleY;
}

// Returns false only when writing failed. Shapes with nothing to draw return true, so they don't
// end the export.
bool AITranslator::WriteShape(Shape* shape, QTextStream& out)
{
    const int type = shape->GetType();
    if (type == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next()) {
            if (!WriteShape(c, out))
                return false;
        }
        return true;
    }
    if (type == ShapeType::Array) {
        // The generated copies belong to this vector. Each is freed as soon as it is written, and
        // an early return frees the rest.
        std::vector<std::unique_ptr<Shape>> copies = static_cast<ArrayShape*>(shape)->TakeGeneratedShapes();
        for (auto& copy : copies) {
            if (!WriteShape(copy.get(), out))
                return false;
            copy.reset();
        }
        return true;
    }
    if (type == ShapeType::Bitmap)
        return true;
    PathShape* outline = shape->GetPath();
    if (!outline || outline->verts.Size() < 2 || outline->prims.IsEmpty())
        return true;
    // The colour is written only for shapes with a layer entry; without one, the colour set last
    // stays in force.
    if (const LayerEntry* entry = shape->GetLayerEntry()) {
        const QColor c = entry->color;
        out << c.cyanF() << ' ' << c.magentaF() << ' ' << c.yellowF() << ' ' << c.blackF() << " K\n";
    }
    const Matrix2x3 world = shape->GetWorldMatrix();
    int previousEnd = -1;
    int subpathStart = -1;
    // Ends the open subpath, if there is one: "s" closes and strokes, "S" strokes it open.
    // Primitives 0-1, 1-2, 2-0 start and end at vertex 0 and so get "s".
    auto endSubpath = [&] {
        if (subpathStart >= 0)
            out << (previousEnd == subpathStart ? "s\n" : "S\n");
    };
    const int vertexCount = outline->verts.Size();
    for (const PathPrim& prim : outline->prims) {
        if (prim.p0 < 0 || prim.p1 < 0 || prim.p0 >= vertexCount || prim.p1 >= vertexCount)
            continue;
        // A primitive that doesn't start where the last one ended begins a new subpath. The old
        // one must be ended before subpathStart changes, as endSubpath compares against it.
        if (prim.p0 != previousEnd) {
            endSubpath();
            WritePoint(out, world, outline->verts[prim.p0].Pos());
            out << " m\n";
            subpathStart = prim.p0;
        }
        if (prim.IsBezier()) {
            WritePoint(out, world, outline->verts[prim.p0].C0());
            out << ' ';
            WritePoint(out, world, outline->verts[prim.p1].C1());
            out << ' ';
            WritePoint(out, world, outline->verts[prim.p1].Pos());
            out << " C\n";
        } else {
            WritePoint(out, world, outline->verts[prim.p1].Pos());
            out << " L\n";
        }
        previousEnd = prim.p1;
    }
    endSubpath();
    return out.status() == QTextStream::Ok;
}

bool AITranslator::Export(const QVector<Shape*>& shapes, QIODevice* device)
{
    if (shapes.isEmpty() || !device)
        return false;
    // Points per millimetre, 72 / 25.4. A mirror preference only flips the sign.
    exportScaleX = exportScaleY = 2.8346457f;
    if (const Preferences* prefs = CurrentPreferences()) {
        if (prefs->MirrorX)
            exportScaleX = -exportScaleX;
        if (prefs->MirrorY)
            exportScaleY = -exportScaleY;
    }
    if (!WriteHeader(shapes, device))
        return false;
    {
        QTextStream setup(device);
        setup << "1 XR\n0 A\n0 O\n0 J 0 j 1 w 10 M []0 d\n";
        if (!StreamOk(setup))
            return false;
    }
    {
        QTextStream out(device);
        // The default of six significant digits would turn 1234.5678 into 1234.57.
        out.setRealNumberPrecision(8);
        for (Shape* s : shapes) {
            if (!WriteShape(s, out))
                return false;
        }
        if (!StreamOk(out))
            return false;
    }
    // Closes the layer, then terminates the procedure sets in the reverse of the order in which
    // the header initialised them.
    QTextStream trailer(device);
    static const char* const lines[] = {
        "LB",
        "%AI5_EndLayer--",
        "%%PageTrailer",
        "gsave annotatepage grestore showpage",
        "%%Trailer",
        "Adobe_Illustrator_AI5 /terminate get exec",
        "Adobe_ColorImage_AI6 /terminate get exec",
        "Adobe_typography_AI5 /terminate get exec",
        "Adobe_cshow /terminate get exec",
        "Adobe_level2_AI5 /terminate get exec",
        "%%EOF",
    };
    for (const char* line : lines)
        trailer << line << '\n';
    // A full disk or a closed device: the caller keeps the old file.
    return StreamOk(trailer);
}
