// The writer: a release 12 drawing of circles and polylines (with bulges for
// circular arcs when "DXFExportArcs" is on, fine chords for other curves,
// ellipses among them), one layer entry per layer used.

#include "translators/dxf/dxftranslator.h"

#include <QDebug>
#include <QIODevice>
#include <QTextStream>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/shapetosubpaths.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/workarea.h"
#include "services/preferences.h"
#include "translators/dxf/acipalette.h"

namespace {

// A stream that reports a device's failed write (a full disk) as its status.
bool DxfStreamOk(QTextStream& out)
{
    // The stream buffers its text, so a failed device write shows in the status only after a
    // flush. The flush also gets one section's text to the device before the next function opens
    // its own stream on it.
    out.flush();
    return out.status() == QTextStream::Ok;
}

} // namespace

// Writes one group as two lines, the code and then the value. The variant's type picks the format,
// and reals follow the precision set on the stream. A type outside the four cases logs a warning
// and leaves the value line empty, so the pairs after it still line up.
void WriteDxfGroup(QTextStream& out, int code, const QVariant& value)
{
    out << "  " << code << '\n';
    switch (int(value.type())) {
    case QMetaType::QString: out << value.toString(); break;
    case QMetaType::Double: out << value.toDouble(); break;
    case QMetaType::Float: out << value.toFloat(); break;
    case QMetaType::Int: out << value.toInt(); break;
    default: qWarning().noquote() << "Invalid DXF property type" << value.typeName(); break;
    }
    out << '\n';
}

// Sets the unit scale and mirroring that the coordinate conversions rely on, then writes the
// sections. No shapes or no device gives false before anything is written; a failure further on
// leaves the sections already written in the device.
bool DXFTranslator::Export(const QVector<Shape*>& shapes, QIODevice* device)
{
    if (shapes.isEmpty() || !device)
        return false;
    const Preferences* prefs = CurrentPreferences();
    SetUnitScale(prefs ? prefs->DXFUnits : 0);
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;
    const AppState* app = AppState::Current();
    const float width = app ? app->workArea.width : 0.0f;
    const float height = app ? app->workArea.height : 0.0f;
    // A mirrored axis pairs a scale of -1 with an offset of the work area's size, so x becomes
    // width - x: on an area 400 wide, 100 goes to 300. An axis that is not mirrored keeps scale 1
    // and offset 0.
    exportScaleX = mirrorX ? -1.0f : 1.0f;
    exportScaleY = mirrorY ? -1.0f : 1.0f;
    exportOffsetX = mirrorX ? width : 0.0f;
    exportOffsetY = mirrorY ? height : 0.0f;
    // The order matters twice: it is the order of the sections in the drawing, and WriteTables
    // fills exportLayers, which WriteEntities looks up for names and colours. The first failure
    // stops the rest.
    return WriteHeader(device) && WriteTables(shapes, device) && WriteEntities(shapes, device);
}

bool DXFTranslator::WriteHeader(QIODevice* device)
{
    QTextStream out(device);
    WriteDxfGroup(out, 0, QStringLiteral("SECTION"));
    WriteDxfGroup(out, 2, QStringLiteral("HEADER"));
    WriteDxfGroup(out, 9, QStringLiteral("$ACADVER"));
    // AC1009 is the version tag of release 12, so the entities below must stay within what that
    // release knows.
    WriteDxfGroup(out, 1, QStringLiteral("AC1009"));
    WriteDxfGroup(out, 0, QStringLiteral("ENDSEC"));
    return DxfStreamOk(out);
}

// Adds the layer of one shape to exportLayers and goes down through groups, whose children may lie
// on other layers. The map is keyed by the entry's pointer, so many shapes on one layer give a
// single table entry.
void DXFTranslator::CollectLayers(Shape* shape)
{
    if (shape->GetType() == ShapeType::Array)
        return;
    if (LayerEntry* entry = shape->GetLayerEntry()) {
        if (!exportLayers.contains(entry)) {
            DxfLayer layer;
            // The name comes from the entry's index, so index 3 gives "Layer_3". Entities refer to
            // their layer by this same text.
            layer.name = QStringLiteral("Layer_%1").arg(entry->index);
            layer.colorIndex = NearestAciColor(entry->color);
            exportLayers.insert(entry, layer);
        }
    }
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectLayers(c);
    }
}

bool DXFTranslator::WriteTables(const QVector<Shape*>& shapes, QIODevice* device)
{
    // The map is a member and would otherwise carry the layers of an earlier export into this
    // table.
    exportLayers.clear();
    for (Shape* s : shapes)
        CollectLayers(s);
    // Without layers the whole TABLES section is left out, which counts as success so that the
    // entities still follow.
    if (exportLayers.isEmpty())
        return true;
    QTextStream out(device);
    WriteDxfGroup(out, 0, QStringLiteral("SECTION"));
    WriteDxfGroup(out, 2, QStringLiteral("TABLES"));
    WriteDxfGroup(out, 0, QStringLiteral("TABLE"));
    WriteDxfGroup(out, 2, QStringLiteral("LAYER"));
    // In the table's head, group 70 is the number of layers that follow; inside a layer the same
    // code holds its flags, where 0 means neither frozen nor locked.
    WriteDxfGroup(out, 70, exportLayers.size());
    for (const DxfLayer& layer : exportLayers) {
        WriteDxfGroup(out, 0, QStringLiteral("LAYER"));
        WriteDxfGroup(out, 2, layer.name);
        WriteDxfGroup(out, 70, 0);
        WriteDxfGroup(out, 62, layer.colorIndex);
        WriteDxfGroup(out, 6, QStringLiteral("CONTINUOUS"));
    }
    WriteDxfGroup(out, 0, QStringLiteral("ENDTAB"));
    WriteDxfGroup(out, 0, QStringLiteral("ENDSEC"));
    return DxfStreamOk(out);
}

bool DXFTranslator::WriteEntities(const QVector<Shape*>& shapes, QIODevice* device)
{
    // Handles start afresh for each export, so the same drawing gives the same handles every time.
    nextHandle = 0x90;
    QTextStream out(device);
    // The stream's default of 6 significant digits would turn 1234.5678 into 1234.57; with 8 it is
    // written whole.
    out.setRealNumberPrecision(8);
    WriteDxfGroup(out, 0, QStringLiteral("SECTION"));
    WriteDxfGroup(out, 2, QStringLiteral("ENTITIES"));
    for (Shape* s : shapes) {
        // WriteShape does not look at the stream itself, so the check here is what ends the export
        // early when the device stops taking data.
        if (!WriteShape(s, out) || !DxfStreamOk(out))
            return false;
    }
    WriteDxfGroup(out, 0, QStringLiteral("ENDSEC"));
    // EOF ends the whole drawing, not just this section, so this has to be the last section
    // written.
    WriteDxfGroup(out, 0, QStringLiteral("EOF"));
    return DxfStreamOk(out);
}

double DXFTranslator::ExportTolerance()
{
    // Curves other than circular arcs become chords: within 0.005 mm of the
    // design at most, so that any reader finds the drawing within 0.01 mm.
    const Preferences* prefs = CurrentPreferences();
    const double wanted = prefs ? prefs->OutputTolerance : 0.05;
    // Keeps the result between 0.0005 and 0.005: a preference of 0.05 gives 0.005, 0.002 stays as
    // it is, and 0 gives 0.0005, which keeps the number of chords bounded.
    return std::max(0.0005, std::min(wanted, 0.005));
}

void DXFTranslator::WriteHandle(QTextStream& out)
{
    // Handles are hexadecimal text: the first is "90", the next "91". The one counter serves
    // entities and vertices alike, so no two share a handle.
    WriteDxfGroup(out, 5, QString::number(nextHandle++, 16));
}

// Writes one shape, going down into groups and arrays. A shape with nothing to write, such as a
// bitmap or an outline without parts, returns true, so it is passed over and the export goes on.
bool DXFTranslator::WriteShape(Shape* shape, QTextStream& out)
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
        // The copies belong to this vector. Each is freed as soon as it is written, so a large
        // array gives its memory back step by step; an early return frees the rest.
        std::vector<std::unique_ptr<Shape>> copies = static_cast<ArrayShape*>(shape)->TakeGeneratedShapes();
        for (std::unique_ptr<Shape>& copy : copies) {
            if (!WriteShape(copy.get(), out))
                return false;
            copy.reset();
        }
        return true;
    }
    if (type == ShapeType::Bitmap)
        return true;
    LayerEntry* entry = shape->GetLayerEntry();
    // A shape without a layer entry is written with the name and colour of a default DxfLayer.
    const DxfLayer layer = entry ? exportLayers.value(entry) : DxfLayer();
    const int colorNumber = layer.colorIndex;

    if (type == ShapeType::Ellipse) {
        auto* ellipse = static_cast<EllipseShape*>(shape);
        const Matrix2x3 w = shape->GetWorldMatrix();
        const Matrix2x3::Decomposition d = w.Decompose();
        if (std::fabs(d.skew) < 0.00001f) {
            const double cx = d.translation.x, cy = d.translation.y;
            // Only equal radii under scales of equal size stay a circle. The signs of the scales
            // are ignored, since mirroring a circle leaves it a circle: radius 5 under scales 2
            // and -2 is written with radius 10.
            if (std::fabs(ellipse->rx - ellipse->ry) < 0.0001f
                && std::fabs(std::fabs(d.scale.x) - std::fabs(d.scale.y)) < 0.000001f) {
                WriteDxfGroup(out, 0, QStringLiteral("CIRCLE"));
                WriteHandle(out);
                WriteDxfGroup(out, 8, layer.name);
                WriteDxfGroup(out, 62, colorNumber);
                WriteDxfGroup(out, 10, OutX(cx));
                WriteDxfGroup(out, 20, OutY(cy));
                WriteDxfGroup(out, 30, 0.0);
                WriteDxfGroup(out, 40, Out(std::fabs(double(d.scale.x)) * ellipse->rx));
                return true;
            }
            // Release 12 has no ELLIPSE: other ellipses are written as
            // polylines, like any other curve.
        }
    }

    PathShape* outline = shape->GetPath();
    if (!outline || outline->verts.Size() < 2 || outline->prims.IsEmpty())
        return true;
    const Preferences* prefs = CurrentPreferences();
    // Without preferences arcs are written as bulges, as if the option were on.
    if (!prefs || prefs->DXFExportArcs) {
        BuildArcPolylines(shape, layer, out);
        return true;
    }
    std::vector<std::unique_ptr<PathShape>> subpaths;
    ShapeToSubpaths(shape, subpaths, float(ExportTolerance()));
    for (std::unique_ptr<PathShape>& sub : subpaths) {
        WriteDxfGroup(out, 0, QStringLiteral("POLYLINE"));
        WriteHandle(out);
        WriteDxfGroup(out, 8, layer.name);
        WriteDxfGroup(out, 62, colorNumber);
        // Group 70 is written only for a closed subpath; the flag makes a reader join the last
        // vertex to the first.
        if (sub->IsClosed())
            WriteDxfGroup(out, 70, 1);
        WriteDxfGroup(out, 66, 1);
        WriteDxfGroup(out, 10, 0.0);
        WriteDxfGroup(out, 20, 0.0);
        WriteDxfGroup(out, 30, 0.0);
        const Matrix2x3 w = sub->GetWorldMatrix();
        int written = -1;
        // Neighbouring parts share a vertex, so an index equal to the one just written is skipped:
        // parts 0-1 and 1-2 give vertices 0, 1, 2. Only the end points are written, so curves must
        // have become chords by this point.
        auto vertex = [&](int index) {
            if (index == written)
                return;
            written = index;
            const Point2 p = w.Map(sub->verts[index].Pos());
            WriteDxfGroup(out, 0, QStringLiteral("VERTEX"));
            WriteHandle(out);
            WriteDxfGroup(out, 8, layer.name);
            WriteDxfGroup(out, 10, OutX(p.x));
            WriteDxfGroup(out, 20, OutY(p.y));
        };
        for (const PathPrim& prim : sub->prims) {
            vertex(prim.p0);
            vertex(prim.p1);
        }
        WriteDxfGroup(out, 0, QStringLiteral("SEQEND"));
        // SEQEND takes a number from the counter although no handle is written for it.
        ++nextHandle;
        sub.reset();
    }
    return true;
}

// Joins parts into one chain for as long as each starts at the vertex where the one before ended,
// and writes the chain at a gap. Lines add their end, Beziers that fit a circle add a bulge, and
// other Beziers add their chords.
void DXFTranslator::BuildArcPolylines(Shape* shape, const DxfLayer& layer, QTextStream& out)
{
    PathShape* outline = shape->GetPath();
    if (!outline || outline->prims.IsEmpty())
        return;
    const Matrix2x3 w = shape->GetWorldMatrix();
    // Worked out in double precision. The same vertex also maps to exactly the same numbers each
    // time, which the comparison of first and last point in WritePolyline relies on.
    auto world = [&](const Point2& p) {
        return Vec2d(double(p.x) * w.m11 + double(p.y) * w.m21 + w.dx, double(p.x) * w.m12 + double(p.y) * w.m22 + w.dy);
    };
    const double tolerance = ExportTolerance();
    QVector<DxfPolylineVertex> chain;
    auto append = [&](const Vec2d& p) {
        DxfPolylineVertex v;
        v.x = p.x;
        v.y = p.y;
        chain.append(v);
    };
    int chainStart = outline->prims[0].p0;
    int last = -1;
    for (const PathPrim& prim : outline->prims) {
        int s = prim.p0;
        const int e = prim.p1;
        // A gap between parts ends the chain: after 0-1 and 1-2, a part 5-6 writes the first three
        // points and starts anew at 5. A chain is closed when it ends on the vertex index it
        // started from. Setting last to -1 makes the next part add its own start point.
        if (last >= 0 && last != s) {
            WritePolyline(chain, chainStart == last, layer, out);
            chain.clear();
            chainStart = s;
            last = -1;
        }
        const PathVertex& vs = outline->verts[s];
        const PathVertex& ve = outline->verts[e];
        if (!prim.IsBezier()) {
            if (last != s)
                append(world(vs.Pos()));
            append(world(ve.Pos()));
        } else {
            const Vec2d p0 = world(vs.Pos()), p1 = world(vs.C0()), p2 = world(ve.C1()), p3 = world(ve.Pos());
            Vec2d centre;
            double radius = 0.0;
            if (FitCircleToBezier(p0, p1, p2, p3, centre, radius)) {
                if (last != s)
                    append(p0);
                Vec2d u0(p0.x - centre.x, p0.y - centre.y), u1(p3.x - centre.x, p3.y - centre.y);
                u0.Normalize();
                u1.Normalize();
                // Rounding can push the product of two unit vectors just past 1, where acos would
                // give NaN.
                const double dot = std::clamp(u0.x * u1.x + u0.y * u1.y, -1.0, 1.0);
                // A bulge is the tangent of a quarter of the arc's angle: a quarter circle has dot
                // 0, an angle of 90 degrees and a bulge of tan(22.5°), about 0.414. Since acos
                // gives at most 180 degrees, this describes arcs of up to half a circle.
                double bulge = std::tan(std::acos(dot) / 4.0);
                // The cross product is positive for a counterclockwise turn, which a positive
                // bulge stands for. Mirroring one axis reverses the turn and mirroring both
                // restores it, hence the product with both scales.
                if ((u0.x * u1.y - u0.y * u1.x) * exportScaleX * exportScaleY < 0.0)
                    bulge = -bulge;
                // The bulge belongs to the vertex where the arc begins, so it is set before the
                // end point is appended.
                chain.last().bulge = bulge;
                append(p3);
            } else {
                QVector<Vec2d> points;
                FlattenBezierD(p0, p1, p2, p3, tolerance, points);
                // The first flattened point is the curve's start, which the chain already holds
                // when it continues from the part before.
                for (int i = (last == s ? 1 : 0); i < points.size(); ++i)
                    append(points[i]);
            }
        }
        last = e;
    }
    // The last chain has no gap after it to trigger its writing.
    if (!chain.isEmpty())
        WritePolyline(chain, chainStart == last, layer, out);
}

// Takes the chain by value because a closed one may lose its last point here, while the caller's
// stays untouched.
void DXFTranslator::WritePolyline(QVector<DxfPolylineVertex> chain, bool closed, const DxfLayer& layer,
                                  QTextStream& out)
{
    WriteDxfGroup(out, 0, QStringLiteral("POLYLINE"));
    WriteHandle(out);
    WriteDxfGroup(out, 8, layer.name);
    WriteDxfGroup(out, 62, layer.colorIndex);
    if (closed) {
        WriteDxfGroup(out, 70, 1);
        // The closed flag already draws the segment back to the start, so a repeated start point
        // is dropped: a square of five points is written with four. No bulge is lost, as an arc's
        // bulge sits on its first vertex.
        if (chain.size() > 1 && chain.last().x == chain.first().x && chain.last().y == chain.first().y)
            chain.removeLast();
    }
    WriteDxfGroup(out, 66, 1);
    WriteDxfGroup(out, 10, 0.0);
    WriteDxfGroup(out, 20, 0.0);
    WriteDxfGroup(out, 30, 0.0);
    for (const DxfPolylineVertex& v : chain) {
        WriteDxfGroup(out, 0, QStringLiteral("VERTEX"));
        WriteHandle(out);
        WriteDxfGroup(out, 8, layer.name);
        WriteDxfGroup(out, 10, OutX(v.x));
        WriteDxfGroup(out, 20, OutY(v.y));
        // A missing group 42 means a straight segment, so zero is left out.
        if (v.bulge != 0.0)
            WriteDxfGroup(out, 42, v.bulge);
    }
    WriteDxfGroup(out, 0, QStringLiteral("SEQEND"));
    ++nextHandle;
}
