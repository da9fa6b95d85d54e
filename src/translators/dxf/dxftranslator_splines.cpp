// SPLINE entities: exact Beziers for uniform B-splines, points of the curve
// within a tolerance for the rest.

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/rect2.h"
#include "services/preferences.h"
#include "translators/dxf/dxftranslator.h"
#include "translators/dxf/nurbscurve.h"

namespace {

// Vertex 0 takes the place of a last vertex at exactly its position.
bool DxfCloseOnStart(PathShape& path)
{
    const int last = path.verts.Size() - 1;
    if (last < 1 || path.prims.IsEmpty() || !path.verts[last].SamePosition(path.verts[0]))
        return false;
    const int prim = path.prims.Size() - 1;
    if (path.prims[prim].p1 != last)
        return false;
    path.verts.Edit(0).SetC1(path.verts[last].C1());
    path.prims.Edit(prim).p1 = 0;
    path.verts.Edit().removeLast();
    return true;
}

// Fit points read of one spline; the rest are left out.
constexpr int kMaxFitPoints = 100000;

} // namespace

void DXFTranslator::ReadSpline()
{
    NurbsCurve& curve = splineCurve;
    curve.Reset();
    int flags = 0;
    double px = 0.0, py = 0.0;
    int pending = 0;  // bit 0: x read, bit 1: y read
    // Fit points (codes 11 and 21) and the end tangents (12/22, 13/23),
    // used when the file gives no control points.
    QVector<Vec2d> fitPoints;
    double fx = 0.0, fy = 0.0;
    int fitPending = 0;
    Vec2d startTangent, endTangent;
    bool broken = false;
    Rect2 box;
    int code = 0;
    QByteArray value;
    qint64 begin = 0, end = 0;
    // The numbers are read where they lie; only the other values are
    // copied out for the readers that take them as arrays.
    while (ReadEntityPairAt(code, begin, end)) {
        const char* first = data + begin;
        const char* last = data + end;
        double v = 0.0;
        bool ok = false;
        switch (code) {
        case 10: case 20: case 40: case 41:
            ok = DxfParseDouble(first, last, v);
            if (!ok || !std::isfinite(v)) {
                broken = true;
                break;
            }
            if (code == 10) { px = X(v); pending |= 1; }
            else if (code == 20) { py = Y(v); pending |= 2; }
            else if (code == 40) curve.knots.append(v);
            else curve.weights.append(v);
            break;
        case 11: case 21: case 12: case 22: case 13: case 23:
            ok = DxfParseDouble(first, last, v);
            if (!ok || !std::isfinite(v)) {
                broken = true;
                break;
            }
            if (code == 11) { fx = X(v); fitPending |= 1; }
            else if (code == 21) { fy = Y(v); fitPending |= 2; }
            else if (code == 12) startTangent.x = v;
            else if (code == 22) startTangent.y = v;
            else if (code == 13) endTangent.x = v;
            else endTangent.y = v;
            break;
        // Counts, and the heights of points, which a drawing in plan
        // leaves out.
        case 72: case 73: case 74: case 30: case 31: break;
        default:
            if (code != 70 && code != 71 && !IsCommonPropertyCode(code))
                break;
            // Resizing keeps the array's storage from one value to the next.
            CopyValue(begin, end, value);
            if (code == 70)
                flags = value.toInt();
            else if (code == 71)
                curve.degree = value.toInt();
            else
                ApplyCommonProperty(code, value);
            break;
        }
        if (fitPending == 3) {
            if (!std::isfinite(float(fx)) || !std::isfinite(float(fy)))
                broken = true;
            if (fitPoints.size() < kMaxFitPoints)
                fitPoints.append(Vec2d(fx, fy));
            fitPending = 0;
        }
        if (pending == 3) {
            const Point2 p{float(px), float(py)};
            // The curve stays inside its control points: finite points in
            // single precision keep every point of it finite.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                broken = true;
            if (curve.controlPoints.isEmpty())
                box = Rect2(p.x, p.y, 0.0f, 0.0f);
            else
                box.IncludePoint(p);
            curve.controlPoints.append(Vec2d(px, py));
            pending = 0;
        }
    }
    if (broken) {
        ++brokenEntities;
        return;
    }
    if (LeftOut())
        return;
    const bool periodic = flags & 2;
    bool closed = flags & 1;
    bool direct = false;
    if (curve.controlPoints.isEmpty()) {
        // Only fit points: the curve through them.
        if (!curve.InterpolateFitPoints(fitPoints, closed, startTangent, endTangent)) {
            ++splinesWithoutCurve;
            return;
        }
        box = Rect2(curve.bezierPoints[0].x, curve.bezierPoints[0].y, 0.0f, 0.0f);
        for (const Point2& p : curve.bezierPoints)
            box.IncludePoint(p);
        direct = true;
        closed = false;
    } else if (!curve.Fits()) {
        // Knots that do not fit the degree and the points describe no curve.
        ++unreadableSplines;
        return;
    } else {
        curve.Prepare(periodic);
    }
    const Preferences* prefs = CurrentPreferences();
    double tolerance = (prefs ? prefs->OutputTolerance : 0.05f) * 0.25;
    const double diagonal = std::hypot(double(box.w), double(box.h));
    if (diagonal < 5.0) {
        tolerance *= 0.25;
        if (diagonal < 1.0)
            tolerance *= 0.25;
    }
    tolerance = std::max(tolerance, NurbsCurve::kMinTolerance);
    auto path = std::make_unique<PathShape>();
    direct = direct || curve.ToBeziers();
    // The new path's arrays are its own: edited through one reference each
    // rather than a check for sharing at every vertex and part.
    QVector<PathVertex>& verts = path->verts.Edit();
    QVector<PathPrim>& prims = path->prims.Edit();
    if (direct) {
        const QVector<Point2>& b = curve.bezierPoints;
        verts.reserve(b.size() / 4 + 1);
        prims.reserve(b.size() / 4 + 1);
        for (int i = 0; i + 3 < b.size(); i += 4) {
            const Point2 &s = b[i], &c1 = b[i + 1], &c2 = b[i + 2], &e = b[i + 3];
            if (verts.isEmpty()) {
                PathVertex first = PathVertex::Line(s);
                first.SetC0(c1);
                verts.append(first);
            } else {
                verts.last().SetC0(c1);
            }
            const int from = verts.size() - 1;
            const bool straight = s.x == c1.x && s.y == c1.y && e.x == c2.x && e.y == c2.y;
            if (!straight) {
                PathVertex end = PathVertex::Line(e);
                end.SetC1(c2);
                verts.append(end);
                prims.append(PathPrim{PathPrim::BezierType, from, from + 1});
            } else if (!(std::hypot(double(s.x) - e.x, double(s.y) - e.y) < tolerance)) {
                // A straight piece is a line; a shorter one than the
                // tolerance is left out.
                verts.last().SetC0(Point2(1.0f, 0.0f));
                verts.append(PathVertex::Line(e));
                prims.append(PathPrim{PathPrim::LineType, from, from + 1});
            }
        }
    } else {
        if (AppState::DebugLogging.load())
            qDebug().noquote() << "Didn't direct convert";
        splineSubdivisionLeft -= curve.Flatten(tolerance, periodic, std::min(NurbsCurve::kSubdivisionBudget, splineSubdivisionLeft));
        verts.reserve(curve.flatPoints.size());
        prims.reserve(curve.flatPoints.size());
        for (const Point2& p : curve.flatPoints) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return;
            verts.append(PathVertex::Line(p));
            const int to = verts.size() - 1;
            if (to > 0)
                prims.append(PathPrim{PathPrim::LineType, to - 1, to});
        }
    }
    if (DxfCloseOnStart(*path))
        closed = false;
    if (path->verts.Size() < 2 || !CountShape())
        return;
    if (closed)
        path->AddPrim(PathPrim::LineType, path->verts.Size() - 1, 0);
    if (box.w > 1.0f || box.h > 1.0f)
        path->LineFit(1e-4f);
    if (!direct)
        // Refitted arcs stray by about twice their tolerance: at most the
        // approximation's own (0.0125 mm at the default output tolerance).
        path->FitArcs(float(std::min(tolerance, 0.0125)));
    AddShape(path.release());
}
