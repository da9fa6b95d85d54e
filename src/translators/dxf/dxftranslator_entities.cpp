// The geometric entities of a drawing as shapes: LINE (dashed by its line
// type), CIRCLE, ARC, ELLIPSE, LWPOLYLINE and POLYLINE with bulges and
// polyface meshes.

#include "translators/dxf/dxftranslator.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"
#include "foundation/vec2d.h"

namespace {

// Radians in one degree; ARC angles are multiplied by it just before they go to ArcToBeziers.
constexpr double kDxfDegree = 0.017453292;
constexpr double kDxfTwoPi = 6.2831855;

// A finite number, or false: the entity holding it is left out.
bool DxfNumber(const QByteArray& value, double& out)
{
    return DxfParseDouble(value, out) && std::isfinite(out);
}

// Parses straight from the file buffer between two pointers, so the entity loops make no
// QByteArray for each number.
bool DxfNumber(const char* first, const char* last, double& out)
{
    return DxfParseDouble(first, last, out) && std::isfinite(out);
}

// Whether every value stays finite once stored in single precision, as the
// document keeps it: 1e39 is a finite double but an infinite float.
bool DxfFiniteAsFloat(std::initializer_list<double> values)
{
    for (double v : values) {
        if (!std::isfinite(float(v)))
            return false;
    }
    return true;
}

// The differences are taken in double, and a distance equal to the tolerance still counts as
// within it.
bool DxfWithin(const Point2& p, const Point2& q, double tolerance)
{
    return std::hypot(double(p.x) - q.x, double(p.y) - q.y) <= tolerance;
}

// The path must already hold a vertex. The new segment starts at the last one, and on an empty
// path its start index would be -1.
void DxfAppendLine(PathShape& path, const Point2& to)
{
    QVector<PathVertex>& verts = path.verts.Edit();
    const int from = verts.size() - 1;
    verts.append(PathVertex::Line(to));
    path.prims.Edit().append(PathPrim{PathPrim::LineType, from, from + 1});
}

} // namespace

// Counts the entity as broken and reads on to the next code 0. That pair is only peeked at, so the
// next entity can still be read from its beginning. Callers must return straight afterwards, since
// the rest of their entity is gone.
void DXFTranslator::SkipEntity()
{
    ++brokenEntities;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
    }
}

// Applies the common properties that come before the geometry. It returns true with the first code
// 10 still unread, so the caller's loop reads that coordinate itself. False means the entity
// ended, or reading failed, before any code 10, and callers then draw nothing.
bool DXFTranslator::ReadPrologue()
{
    int code = 0;
    QByteArray value;
    qint64 valueBegin = 0, valueEnd = 0;
    while (PeekCode(code)) {
        if (code == 0)
            return false;
        if (code == 10)
            return true;
        if (!ReadPairAt(code, valueBegin, valueEnd))
            return false;
        ApplyCommonPropertyAt(code, valueBegin, valueEnd, value);
    }
    return false;
}

// Takes points in groups of four: start, two control points, end. A group's start is used only
// when the path is empty; otherwise the curve leaves from the last vertex, so the caller must make
// the two coincide. Eight points on an empty path give three vertices and two parts. The first
// control point is stored as C0 of the vertex the curve leaves, the second as C1 of the one it
// reaches.
void DXFTranslator::AppendBeziers(const QVector<Point2>& points, PathShape& path)
{
    if (points.size() < 4)
        return;
    // Edited through one reference each, not once for every vertex and part.
    QVector<PathVertex>& verts = path.verts.Edit();
    QVector<PathPrim>& prims = path.prims.Edit();
    for (int i = 0; i + 3 < points.size(); i += 4) {
        if (verts.isEmpty())
            verts.append(PathVertex::Line(points[i]));
        const int from = verts.size() - 1;
        verts[from].SetC0(points[i + 1]);
        PathVertex v = PathVertex::Line(points[i + 3]);
        v.SetC1(points[i + 2]);
        verts.append(v);
        prims.append(PathPrim{PathPrim::BezierType, from, from + 1});
    }
}

// Finds the circle from the chord c and the arc's height h = |bulge| * c / 2. For p (0,0), q (2,0)
// and bulge 0.5, h is 0.5, r is (0.25 + 1) / 1 = 1.25 and the centre is (1, 0.75), which is r - h
// from the chord's middle. A bulge above 1 makes r - h negative and moves the centre to the other
// side, so arcs beyond a half circle need no case of their own. The path must already end at p.
void DXFTranslator::AppendBulgeArc(const Point2& p, const Point2& q, double bulge, bool mirrored, PathShape& path)
{
    const double px = p.x, py = p.y, qx = q.x, qy = q.y;
    const double c = std::hypot(px - qx, py - qy);
    const double mx = (px + qx) / 2.0, my = (py + qy) / 2.0;
    QVector<Point2> points;
    if (c > 0.0) {
        const double nx = (px - mx) / (c / 2.0), ny = (py - my) / (c / 2.0);
        const double h = std::fabs(bulge) * c / 2.0;
        const double r = (h * h + (c / 2.0) * (c / 2.0)) / (2.0 * h);
        // Mirroring reverses the turning sense, so a mirrored negative bulge runs anticlockwise
        // again.
        const bool clockwise = mirrored != (bulge < 0.0);
        const double cx = clockwise ? mx - (r - h) * ny : mx - (r - h) * -ny;
        const double cy = clockwise ? my - (r - h) * -nx : my - (r - h) * nx;
        const double a0 = std::atan2(py - cy, px - cx);
        const double a1 = std::atan2(qy - cy, qx - cx);
        double sweep = a1 - a0;
        // Both angles come from atan2, so their difference may have the wrong sign for the turning
        // sense; one full turn puts it right. From pi to 0 anticlockwise, -pi becomes pi.
        if (clockwise && sweep >= 0.0)
            sweep -= kDxfTwoPi;
        else if (!clockwise && sweep <= 0.0)
            sweep += kDxfTwoPi;
        if (std::isfinite(r) && std::isfinite(sweep))
            ArcToBeziers(Point2(float(cx), float(cy)), float(r), float(a0), float(a0 + sweep), points);
    }
    // Coincident ends, or a radius that is not finite, leave no arc points. A straight segment
    // keeps the outline connected.
    if (points.isEmpty()) {
        DxfAppendLine(path, q);
        return;
    }
    // The computed ends carry rounding from the centre, radius and angles. Putting the exact
    // points back keeps neighbouring segments joined and lets the next one start from the true
    // position.
    points[0] = p;
    points[points.size() - 1] = q;
    AppendBeziers(points, path);
}

// Merges a last vertex lying within 1e-4 of the first into it, so the outline closes on a shared
// vertex. A square with five vertices ends up with four, and its last part runs from 3 to 0.
void DXFTranslator::CloseAtStart(PathShape& path)
{
    const int last = path.verts.Size() - 1;
    if (last < 1 || path.prims.IsEmpty() || !DxfWithin(path.verts[last].Pos(), path.verts[0].Pos(), 1e-4))
        return;
    const int prim = path.prims.Size() - 1;
    // The last part must end at the vertex about to be removed, as it is the only part redirected
    // to vertex 0.
    if (path.prims[prim].p1 != last)
        return;
    // The incoming control point moves over before the vertex is removed; otherwise a curved
    // closing segment would lose its shape.
    path.verts.Edit(0).SetC1(path.verts[last].C1());
    path.prims.Edit(prim).p1 = 0;
    path.verts.Edit().removeLast();
}

// Collects both ends, then either stores a plain record for the later join, builds a two-vertex
// path, or cuts the line into dashes by its line type.
void DXFTranslator::ReadLineEntity()
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, scale = 1.0;
    int mask = 0;
    QString typeName;
    int code = 0;
    QByteArray value;
    qint64 valueBegin = 0, valueEnd = 0;
    while (ReadEntityPairAt(code, valueBegin, valueEnd)) {
        double v = 0.0;
        switch (code) {
        case 6:
            CopyValue(valueBegin, valueEnd, value);
            typeName = QString::fromUtf8(value);
            break;
        case 10: case 20: case 11: case 21: case 48:
            if (!DxfNumber(data + valueBegin, data + valueEnd, v))
                return SkipEntity();
            // Each required coordinate sets its own bit, so 15 means all four were present. A
            // repeated code overwrites the value without upsetting the test.
            if (code == 10) { x1 = v; mask |= 1; }
            else if (code == 20) { y1 = v; mask |= 2; }
            else if (code == 11) { x2 = v; mask |= 4; }
            else if (code == 21) { y2 = v; mask |= 8; }
            else scale = v;
            break;
        case 30: case 31: break;
        default:
            ApplyCommonPropertyAt(code, valueBegin, valueEnd, value);
            break;
        }
    }
    if (mask != 15 || LeftOut())
        return;
    const double sx = X(x1), sy = Y(y1), ex = X(x2), ey = Y(y2);
    // Checked after X and Y have converted the coordinates, because these results are what gets
    // stored as floats.
    if (!DxfFiniteAsFloat({sx, sy, ex, ey})) {
        ++brokenEntities;
        return;
    }
    const double f = std::hypot(ex - sx, ey - sy);
    if (!std::isfinite(f) || f < 1e-4) {
        ++zeroLengthLines;
        return;
    }
    if (!CountShape())
        return;
    const Point2 start{float(sx), float(sy)};
    const Point2 end{float(ex), float(ey)};

    const DxfLineType* type = nullptr;
    if (!typeName.isEmpty()) {
        // The name is looked up in upper case, so the keys of lineTypes have to be in upper case
        // too.
        const auto it = lineTypes.constFind(typeName.toUpper());
        if (it != lineTypes.constEnd()) {
            // Only a type with an element longer than 0.01 counts as dashed. One made of gaps and
            // dots alone leaves type null, and the line is drawn solid.
            for (float e : it->elements) {
                if (e > 0.01f) {
                    type = &*it;
                    break;
                }
            }
        }
    }
    if (type) {
        const double s = unitScale, e = scale, L = type->patternLength;
        // The number of pattern repeats along the line. A length of 10 with a pattern of 2.5 and
        // both scales 1 gives 4, and with two elements each that counts as 8 against kMaxDashes. A
        // pattern length of 0 gives infinity, which the next test catches.
        const double reps = f / (L * s * e);
        // A scale of 0 or less never advances, and a tiny pattern on a long
        // line would make millions of dashes: both are drawn solid.
        if (!(s * e > 0.0) || !std::isfinite(reps) || reps * type->elements.size() > double(kMaxDashes)) {
            ++solidDashedLines;
            type = nullptr;
        }
    }
    if (!type && plainLineGroup && targetGroup == plainLineGroup && !inBlock) {
        // Joined next: a record until the join makes it a path, if it does.
        LineRecords::Line line;
        line.from = start;
        line.to = end;
        line.sourceIndex = nextShapeId++;
        line.place = targetGroup->ChildCount();
        // The record and its colour are pushed together, so the same index in both lists means the
        // same line.
        plainLines.lines.push_back(line);
        plainLineColors.push_back(colorMap.AddRecord(entityColor));
        return;
    }
    auto path = std::make_unique<PathShape>();
    if (!type) {
        // Exactly two nodes, and the prim list every plain line shares:
        // grown one by one, the lists would keep room for more, and a
        // drawing of lines has hundreds of thousands of them until they
        // are joined.
        path->verts.Edit().reserve(2);
        path->AddVertex(PathVertex::Line(start));
        path->AddVertex(PathVertex::Line(end));
        path->prims = plainLinePrims;
    } else {
        const double s = unitScale, e = scale, L = type->patternLength;
        const double dx = (ex - sx) / f, dy = (ey - sy) / f;
        const double reps = f / (L * s * e);
        // Whole repeats are drawn first and the remainder after them. The cast fits, because a
        // dashed line has passed the kMaxDashes limit by now.
        const qint64 m = qint64(reps);
        double cx = sx, cy = sy;
        // Starts at the running position cx, cy, which is captured by reference. Each dash gets
        // two vertices of its own, so no part bridges a gap.
        auto dash = [&](double tx, double ty) {
            path->AddVertex(PathVertex::Line(Point2(float(cx), float(cy))));
            DxfAppendLine(*path, Point2(float(tx), float(ty)));
        };
        for (qint64 r = 0; r < m; ++r) {
            for (float u : type->elements) {
                const double len = s * std::fabs(double(u)) * e;
                // A negative element is a gap: the position moves on by its length with nothing
                // drawn. A zero element draws a dash whose two ends coincide.
                if (u >= 0.0f)
                    dash(cx + dx * len, cy + dy * len);
                cx += dx * len;
                cy += dy * len;
            }
        }
        if (reps > double(m)) {
            // The length already used by whole repeats. With elements 1 and -0.5 on a line of 11,
            // seven repeats cover 10.5; the next dash would reach 11.5, so it is cut at the line's
            // end.
            double covered = s * (double(m) * L) * e;
            int k = 0;
            const int n = type->elements.size();
            // Every element advances by at least a positive length or the
            // whole pattern is a run of dots: the bound stops that too.
            for (int guard = 0; covered < f && guard < 4 * n + 4; ++guard) {
                const float u = type->elements[k];
                const double v = std::fabs(double(u)) * s * e;
                covered += v;
                if (u > 0.0f) {
                    if (covered >= f)
                        dash(ex, ey);
                    else
                        dash(cx + dx * v, cy + dy * v);
                }
                k = (k + 1) % n;
                cx += dx * v;
                cy += dy * v;
            }
        }
        // A short line can fall entirely within a leading gap, which leaves no dash and so no
        // shape.
        if (path->prims.IsEmpty())
            return;
    }
    AddShape(path.release());
}

// Needs centre and radius, bits 1, 2 and 4 of the mask. Code 230 is optional and starts at 1,
// which means not mirrored.
void DXFTranslator::ReadCircle()
{
    if (!ReadPrologue())
        return;
    double x = 0, y = 0, r = 0, z = 1.0;
    int mask = 0;
    int code = 0;
    QByteArray value;
    qint64 valueBegin = 0, valueEnd = 0;
    while (ReadEntityPairAt(code, valueBegin, valueEnd)) {
        double v = 0.0;
        switch (code) {
        case 10: case 20: case 40: case 230:
            if (!DxfNumber(data + valueBegin, data + valueEnd, v))
                return SkipEntity();
            if (code == 10) { x = v; mask |= 1; }
            else if (code == 20) { y = v; mask |= 2; }
            else if (code == 40) { r = v * unitScale; mask |= 4; }
            else z = v;
            break;
        case 210: case 220: break;
        default:
            ApplyCommonPropertyAt(code, valueBegin, valueEnd, value);
            break;
        }
    }
    if (mask != 7 || LeftOut())
        return;
    // A negative z in the extrusion direction means the circle is seen from behind, where the
    // entity's x axis points the other way. The change must come before X converts the value.
    if (z < 0.0)
        x = -x;
    // Tests the outermost points, not just the centre: centre and radius may each fit a float
    // while their sum does not.
    if (!DxfFiniteAsFloat({X(x) - r, X(x) + r, Y(y) - r, Y(y) + r})) {
        ++brokenEntities;
        return;
    }
    // Written as a negated comparison so that a NaN radius is refused along with negative and tiny
    // ones. CountShape comes last, so a refused circle is not counted.
    if (!(r >= 1e-5) || !CountShape())
        return;
    auto shape = std::make_unique<EllipseShape>(float(r), float(r));
    shape->Translate(Point2(float(X(x)), float(Y(y))));
    AddShape(shape.release());
}

// Works like ReadCircle, with start and end angle in degrees as two more required values, so the
// full mask is 31.
void DXFTranslator::ReadArc()
{
    if (!ReadPrologue())
        return;
    double x = 0, y = 0, r = 0, a0 = 0, a1 = 0, z = 1.0;
    int mask = 0;
    int code = 0;
    QByteArray value;
    qint64 valueBegin = 0, valueEnd = 0;
    while (ReadEntityPairAt(code, valueBegin, valueEnd)) {
        double v = 0.0;
        switch (code) {
        case 10: case 20: case 40: case 50: case 51: case 230:
            if (!DxfNumber(data + valueBegin, data + valueEnd, v))
                return SkipEntity();
            if (code == 10) { x = v; mask |= 1; }
            else if (code == 20) { y = v; mask |= 2; }
            else if (code == 40) { r = v * unitScale; mask |= 4; }
            else if (code == 50) { a0 = v; mask |= 8; }
            else if (code == 51) { a1 = v; mask |= 16; }
            else z = v;
            break;
        case 210: case 220: break;
        default:
            ApplyCommonPropertyAt(code, valueBegin, valueEnd, value);
            break;
        }
    }
    if (mask != 31 || LeftOut() || !std::isfinite(r))
        return;
    // Mirroring turns an angle a into 180 - a and reverses the direction, so start and end also
    // change places. An arc from 0 to 90 becomes one from 90 to 180.
    if (z < 0.0) {
        x = -x;
        const double s = 180.0 - a1;
        a1 = 180.0 - a0;
        a0 = s;
    }
    // Keeps the sweep running forwards across zero: 350 to 10 becomes 350 to 370, a sweep of 20
    // degrees.
    if (a1 < a0)
        a1 += 360.0;
    if (!DxfFiniteAsFloat({X(x) - r, X(x) + r, Y(y) - r, Y(y) + r, a0 * kDxfDegree, a1 * kDxfDegree})) {
        ++brokenEntities;
        return;
    }
    QVector<Point2> points;
    ArcToBeziers(Point2(float(X(x)), float(Y(y))), float(r), float(a0 * kDxfDegree), float(a1 * kDxfDegree), points);
    if (points.isEmpty() || !CountShape())
        return;
    auto path = std::make_unique<PathShape>();
    // Every four points make one curve, and the curves share their ends: eight points need three
    // vertices and two parts.
    path->verts.Edit().reserve(points.size() / 4 + 1);
    path->prims.Edit().reserve(points.size() / 4);
    AppendBeziers(points, *path);
    AddShape(path.release());
}

// Codes 11 and 21 give the major axis as a vector from the centre, and code 40 the minor radius as
// a fraction of the major. Code 21 has no mask bit, so without it the axis keeps a y of 0.
void DXFTranslator::ReadEllipse()
{
    if (!ReadPrologue())
        return;
    double x = 0, y = 0, mx = 0, my = 0, ratio = 1.0, start = 0.0, end = 0.0, z = 1.0;
    int mask = 0;
    int code = 0;
    QByteArray value;
    qint64 valueBegin = 0, valueEnd = 0;
    while (ReadEntityPairAt(code, valueBegin, valueEnd)) {
        double v = 0.0;
        switch (code) {
        case 10: case 20: case 11: case 21: case 40: case 41: case 42: case 230:
            if (!DxfNumber(data + valueBegin, data + valueEnd, v))
                return SkipEntity();
            if (code == 10) { x = v; mask |= 1; }
            else if (code == 20) { y = v; mask |= 2; }
            else if (code == 11) { mx = v * unitScale; mask |= 4; }
            else if (code == 21) my = v * unitScale;
            else if (code == 40) { ratio = v; mask |= 8; }
            else if (code == 41) start = v;
            else if (code == 42) end = v;
            else z = v;
            break;
        case 210: case 220: break;
        default:
            ApplyCommonPropertyAt(code, valueBegin, valueEnd, value);
            break;
        }
    }
    if (mask != 15 || LeftOut())
        return;
    // Equal parameters mean the whole ellipse. That includes an entity without codes 41 and 42,
    // where both stay 0.
    const bool full = std::fabs(end - start) < 1e-12 || (std::fabs(start) < 1e-12 && std::fabs(end - kDxfTwoPi) < 1e-12);
    // Unlike in CIRCLE and ARC, the centre keeps its x here; a negative z changes only the axis
    // direction and, further down, the sign of the y scale.
    if (z < 0.0)
        my = -my;
    const double a = std::hypot(mx, my);
    if (!DxfFiniteAsFloat({X(x) - a, X(x) + a, Y(y) - a, Y(y) + a, a * ratio, start, end})) {
        ++brokenEntities;
        return;
    }
    if (!(a > 0.0) || !CountShape())
        return;
    Matrix2x3 m;
    m.Rotate(float(std::atan2(-my, mx)));
    if (z < 0.0)
        m.ScaleXY(1.0f, -1.0f);
    const Point2 centre(float(X(x)), float(Y(y)));
    if (full) {
        auto shape = std::make_unique<EllipseShape>(float(a), float(a * ratio));
        // The rotation and mirroring go in before the translation, so they act about the ellipse's
        // own centre and do not move it.
        shape->SetTransform(shape->transform.Multiply(m));
        shape->Translate(centre);
        AddShape(shape.release());
        return;
    }
    if (end < start)
        end += kDxfTwoPi;
    QVector<Point2> points;
    // The arc is built on a circle of radius a and then flattened by scaling y, control points
    // included, which bends the curves exactly as the ellipse needs. With a = 4 and ratio 0.5, the
    // point (0, 4) becomes (0, 2).
    ArcToBeziers(Point2(0.0f, 0.0f), float(a), float(start), float(end), points);
    if (points.isEmpty())
        return;
    for (Point2& p : points)
        p.y = float(p.y * ratio);
    auto path = std::make_unique<PathShape>();
    path->SetTransform(path->transform.Multiply(m));
    path->Translate(centre);
    AppendBeziers(points, *path);
    AddShape(path.release());
}

// Reads in two stages: header values up to the first code 10, then the vertices. Points are
// converted only after the whole entity is read, because code 230 may also come after the
// vertices.
void DXFTranslator::ReadLwPolyline()
{
    int flags = 0;
    double z = 1.0;
    int code = 0;
    // The vertex count the entity states, taken only as room to make.
    int stated = 0;
    QByteArray value;
    qint64 valueBegin = 0, valueEnd = 0;
    while (PeekCode(code) && code != 0 && code != 10) {
        if (!ReadPairAt(code, valueBegin, valueEnd))
            return;
        switch (code) {
        case 38: case 210: case 220: break;
        case 90:
            CopyValue(valueBegin, valueEnd, value);
            stated = value.toInt();
            break;
        case 70:
            CopyValue(valueBegin, valueEnd, value);
            flags = value.toInt();
            break;
        case 230:
            if (!DxfNumber(data + valueBegin, data + valueEnd, z))
                return SkipEntity();
            break;
        default:
            ApplyCommonPropertyAt(code, valueBegin, valueEnd, value);
            break;
        }
    }
    if (code != 10)
        return;
    struct V { double x = 0, y = 0, bulge = 0; };
    QVector<V> vertices;
    // Grown one by one, the list was copied a few times for every
    // polyline. A vertex takes at least five bytes of the file ("10\n1\n"),
    // so a count larger than the rest of it could hold makes no more room
    // than that.
    vertices.reserve(int(std::clamp<qint64>(stated, 0, (size - position) / 5)));
    V current;
    bool inProgress = false;
    while (PeekCode(code) && code != 0) {
        // A vertex has no end marker, so a code of 10 or lower completes the one in progress. In
        // the run 10, 20, 42, 10 the bulge stays with the first vertex.
        if (inProgress && code <= 10) {
            vertices.append(current);
            current = V();
            inProgress = false;
        }
        if (!ReadPairAt(code, valueBegin, valueEnd))
            break;
        double v = 0.0;
        switch (code) {
        case 10: case 20: case 42: case 230:
            if (!DxfNumber(data + valueBegin, data + valueEnd, v))
                return SkipEntity();
            if (code == 10) { current.x = v; inProgress = true; }
            else if (code == 20) { current.y = v; inProgress = true; }
            else if (code == 42) { current.bulge = v; inProgress = true; }
            else z = v;
            break;
        default: break;
        }
    }
    // No further code 10 follows the last vertex, so it has to be added here.
    if (inProgress)
        vertices.append(current);
    if (vertices.size() < 2 || LeftOut())
        return;
    const bool mirrored = z < 0.0;
    QVector<Point2> points;
    points.reserve(vertices.size());
    for (const V& v : vertices) {
        const double px = X(mirrored ? -v.x : v.x), py = Y(v.y);
        if (!DxfFiniteAsFloat({px, py})) {
            ++brokenEntities;
            return;
        }
        // One bad point drops the whole polyline, so points and vertices keep matching indexes and
        // the bulges below belong to the right segments.
        points.append(Point2(float(px), float(py)));
    }
    if (!CountShape())
        return;
    // A bulge turns its segment into up to four curve pieces; most
    // segments have none, so room is made for the bulges there are.
    const int segments = points.size() - 1 + ((flags & 1) ? 1 : 0);
    int bulges = 0;
    for (int i = 0; i < segments; ++i)
        bulges += std::fabs(vertices[i].bulge) > 1e-7 ? 1 : 0;
    auto path = std::make_unique<PathShape>();
    // A bulge may add four vertices and parts where a straight segment adds one. A closed outline
    // of four points with one bulge gets room for 8 vertices and 7 parts.
    path->verts.Edit().reserve(1 + segments + 3 * bulges);
    path->prims.Edit().reserve(segments + 3 * bulges);
    path->AddVertex(PathVertex::Line(points[0]));
    for (int i = 1; i < points.size(); ++i) {
        // The bulge is stored with the vertex where its segment starts, so segment i uses vertex i
        // - 1.
        const double b = vertices[i - 1].bulge;
        if (std::fabs(b) > 1e-7)
            AppendBulgeArc(path->verts.Last().Pos(), points[i], b, mirrored, *path);
        else
            DxfAppendLine(*path, points[i]);
    }
    // The last vertex's bulge bends the closing segment. A straight one is left out when the
    // outline already ends at its start, which would otherwise add a segment of almost no length.
    if (flags & 1) {
        const double b = vertices.last().bulge;
        if (std::fabs(b) > 1e-7)
            AppendBulgeArc(path->verts.Last().Pos(), points[0], b, mirrored, *path);
        else if (!DxfWithin(path->verts.Last().Pos(), points[0], 1e-4))
            DxfAppendLine(*path, points[0]);
    }
    // Runs for open polylines too, so one whose ends meet also gets a shared vertex. Two
    // coincident points shrink to a single vertex here and are then dropped.
    CloseAtStart(*path);
    if (path->verts.Size() < 2)
        return;
    AddShape(path.release());
}

// Here each vertex is a record of its own after the header. All of them are gathered up to the end
// marker first, and the path is built afterwards.
void DXFTranslator::ReadPolyline()
{
    int flags = 0;
    double z = 1.0;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            return;
        switch (code) {
        case 70: flags = value.toInt(); break;
        case 210: case 220: break;
        case 230:
            // An unreadable value falls back to the unmirrored case. SkipEntity would stop at the
            // next code 0, which is normally the first VERTEX, and leave the vertices unread.
            if (!DxfNumber(value, z))
                z = 1.0;
            break;
        default: ApplyCommonProperty(code, value); break;
        }
    }
    const bool mirrored = z < 0.0;
    QVector<DxfPolylineVertex> records;
    DxfPolylineVertex current;
    bool inVertex = false;
    bool broken = false;
    // Finishes the record being read: stores it if it holds a position, a bulge or face corners,
    // and resets current in any case so nothing leaks into the next vertex.
    auto complete = [&]() {
        if (inVertex && (current.presentMask != 0 || current.faceCount > 0)) {
            current.x = X(mirrored ? -current.x : current.x);
            current.y = Y(current.y);
            // Tiny bulges become exactly 0, which the comparisons with 0.0 further down rely on.
            if (std::fabs(current.bulge) < 1e-5)
                current.bulge = 0.0;
            records.append(current);
        }
        current = DxfPolylineVertex();
    };
    while (true) {
        // Remembered so that the code 0 of an unrelated entity can be handed back unread.
        const qint64 before = position;
        if (!ReadPair(code, value)) {
            complete();
            break;
        }
        if (code == 0) {
            complete();
            if (value == "VERTEX") {
                inVertex = true;
                continue;
            }
            inVertex = false;
            // Anything but a vertex ends the sequence; a record other than
            // its end marker is the next entity and is read as such.
            if (value != "SEQEND")
                position = before;
            break;
        }
        if (!inVertex)
            continue;
        double v = 0.0;
        switch (code) {
        case 10: case 20: case 42:
            if (!DxfNumber(value, v)) {
                // Only marks the polyline as broken. Reading goes on, so the remaining vertices
                // are consumed and not met later as entities of their own.
                broken = true;
                break;
            }
            if (code == 10) { current.x = v; current.presentMask |= 1; }
            else if (code == 20) { current.y = v; current.presentMask |= 2; }
            else { current.bulge = v; current.presentMask |= 4; }
            break;
        case 70: current.vertexFlags = value.toInt(); break;
        case 71: case 72: case 73: case 74: {
            const int n = code - 71;
            // A repeated corner code replaces the number but is counted once, so faceCount stays
            // the number of distinct corners.
            if (!(current.faceMask & (1 << n))) {
                current.faceMask |= 1 << n;
                ++current.faceCount;
            }
            current.face[n] = value.toInt();
            break;
        }
        default: break;
        }
    }
    const bool mesh = flags & 64;
    if (broken) {
        ++brokenEntities;
        return;
    }
    if (LeftOut())
        return;
    auto path = std::make_unique<PathShape>();
    // Vertex numbers of a mesh count the position records only.
    QVector<int> positionVertex;
    int previousRecord = -1;
    for (int r = 0; r < records.size(); ++r) {
        const DxfPolylineVertex& rec = records[r];
        // Flag 16 marks a control point of a spline frame, which is not on the drawn outline.
        // previousRecord stays as it was, so the segment runs past it.
        if (rec.vertexFlags & 16)
            continue;
        const Point2 p(float(rec.x), float(rec.y));
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            ++brokenEntities;
            return;
        }
        if (mesh) {
            // A face record adds a vertex too, but no edge refers to it, because only records
            // without corners enter positionVertex.
            path->AddVertex(PathVertex::Line(p));
            if (rec.faceCount == 0) {
                positionVertex.append(path->verts.Size() - 1);
                continue;
            }
            // Only corners filled from the first without a hole are accepted: two give one edge,
            // three give 3 and four give 4. Any other combination draws nothing.
            const int edges = rec.faceMask == 3 ? 1 : rec.faceMask == 7 ? 3 : rec.faceMask == 15 ? 4 : 0;
            for (int i = 0; i < edges; ++i) {
                const int a = rec.face[i];
                const int b = rec.face[(i + 1) % rec.faceCount];
                // A negative number hides the edge starting at that corner. The face 1, -2, 3
                // draws 1 to 2 and 3 to 1 but not 2 to 3.
                if (a <= 0)
                    continue;
                const int ia = a - 1;
                // As the far end of an edge, only the size of the number matters. It is negated in
                // 64 bits because the lowest int has no positive counterpart.
                const int ib = (b < 0 ? -qint64(b) : b) - 1;
                // Corners can only name positions read before the face. An edge outside that range
                // is counted and dropped, while the face's other edges are still drawn.
                if (ia >= positionVertex.size() || ib < 0 || ib >= positionVertex.size()) {
                    ++droppedFaceEdges;
                    continue;
                }
                path->AddPrim(PathPrim::LineType, positionVertex[ia], positionVertex[ib]);
            }
            continue;
        }
        if (previousRecord >= 0 && records[previousRecord].bulge != 0.0)
            AppendBulgeArc(path->verts.Last().Pos(), p, records[previousRecord].bulge, mirrored, *path);
        else if (previousRecord >= 0)
            DxfAppendLine(*path, p);
        else
            path->AddVertex(PathVertex::Line(p));
        previousRecord = r;
    }
    if ((flags & 1) && !mesh && path->verts.Size() >= 2 && previousRecord >= 0) {
        const Point2 first = path->verts[0].Pos();
        if (records[previousRecord].bulge != 0.0)
            AppendBulgeArc(path->verts.Last().Pos(), first, records[previousRecord].bulge, mirrored, *path);
        else if (!DxfWithin(path->verts.Last().Pos(), first, 1e-4))
            DxfAppendLine(*path, first);
    }
    if (!mesh)
        CloseAtStart(*path);
    // CountShape is tested last, so a polyline with nothing to draw does not count as a shape.
    if (path->verts.Size() < 2 || path->prims.IsEmpty() || !CountShape())
        return;
    if (mesh)
        path->Compact();
    AddShape(path.release());
}

// Reads the dimension to its end so that the next entity starts cleanly, keeping only common
// properties. The codes listed in the switch are dropped there to stop them reaching
// ApplyCommonProperty.
void DXFTranslator::ReadDimension()
{
    if (!ReadPrologue())
        return;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        switch (code) {
        case 1: case 3: case 10: case 11: case 20: case 21: case 42: case 70: case 71: case 72: break;
        default: ApplyCommonProperty(code, value); break;
        }
    }
    // Its text and lines are not drawn.
    if (!LeftOut() && !inBlock)
        ++unsupportedEntities["DIMENSION"];
}
