/*
 * Distorts a flat design so that a beam from a mirror above a cylinder marks it in the right place
 * on the curved surface. Setup fixes the cross-section; ComputeLimits then derives the design's
 * centre and the reachable band, which MapPoint, StepAt and GetValidBounds read. CheckDesign
 * compares the design with that band, while ApplyToShapes splits each path into short pieces and
 * moves their vertices through MapPoint. Setup has to come first, since it clears the centre and
 * limits of earlier use.
 */
#include "planning/cylindercorrection.h"

#include <QDebug>
#include <QVector>
#include <cmath>

#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/intersections.h"

namespace {

constexpr float DegToRad = 0.017453292f;
constexpr float TwoPi = 6.2831855f;

} // namespace

CylinderCorrection& CylinderCorrection::Setup(bool galvo, int correctedAxis, float diameter, bool isConvex,
                                              float mirrorDist, float field)
{
    isGalvo = galvo;
    // An axis number other than 1 counts as 0, so the later tests against 0 cover both cases.
    axis = correctedAxis == 1 ? 1 : 0;
    radius = diameter / 2.0f;
    mirrorDistance = mirrorDist;
    circumference = radius * TwoPi;
    convex = isConvex;
    fieldSize = field;
    const float mirrorOffset = isGalvo ? fieldSize / 2.0f : 0.0f;
    mirrorPos = {mirrorOffset, mirrorDistance + radius};
    // Until ComputeLimits runs, MapPoint measures from this origin and the band is empty.
    designCentre = {0.0f, 0.0f};
    focalPoint = {0.0f, radius};
    stepScale = 2.0f;
    impossible = false;
    arcLow = arcHigh = validMin = validMax = 0.0f;
    return *this;
}

bool CylinderCorrection::IsUsable() const
{
    // Written so that NaN fails as well.
    return radius > 0.0f && mirrorDistance > 0.0f && std::isfinite(radius) && std::isfinite(mirrorDistance);
}

QString CylinderCorrection::Problem() const
{
    if (IsUsable())
        return QString();
    return QStringLiteral("Cylinder correction skipped: the diameter (%1) and the mirror distance (%2) "
                          "must both be greater than zero.")
        .arg(QString::number(double(radius) * 2.0), QString::number(double(mirrorDistance)));
}

void CylinderCorrection::ComputeLimits(const QList<Shape*>& shapes)
{
    Rect2 bounds;
    bool first = true;
    for (Shape* s : shapes) {
        if (!s)
            continue;
        const Rect2 b = s->GetBounds();
        if (first)
            bounds = b;
        else
            bounds.IncludeRect(b);
        first = false;
    }
    designCentre = {bounds.x + bounds.w / 2.0f, bounds.y + bounds.h / 2.0f};
    const float c = CentreOnAxis();

    // From the mirror to the cylinder's axis, in the cross-section where the
    // mirror sits at mirrorPos.first - c (as MapPoint places it): the side the
    // mirror leans over is the side it sees further round.
    const float ex = c - mirrorPos.first;
    const float ey = -(mirrorDistance + radius);
    const float length = std::sqrt(ex * ex + ey * ey);
    // The two tangents from the mirror to the circle lie alpha to either side of the line to the
    // axis, and their contact points end the reachable arc. The ratio stays below 1 because length
    // is at least mirrorDistance + radius. With radius 25, mirrorDistance 100 and the mirror
    // straight above the centre, alpha is 11.54 degrees, the contact points lie 78.46 degrees
    // round and both arcs are about 34.2 long.
    const float alpha = std::asin(radius / length);
    const float beta = std::atan2(ey, ex);

    const float g1 = beta - alpha;
    const float phi1 = std::atan((std::sin(g1) * radius) / (-(std::cos(g1) * radius)));
    arcLow = std::fabs(phi1 / DegToRad / 360.0f * circumference);
    const float g2 = beta + alpha;
    const float phi2 = std::atan((-(std::sin(g2) * radius)) / (std::cos(g2) * radius));
    arcHigh = std::fabs(phi2 / DegToRad / 360.0f * circumference);

    focalPoint = {0.0f, radius};
    validMin = c - arcLow;
    validMax = c + arcHigh;
    const float lower = axis == 0 ? bounds.x : bounds.y;
    const float upper = axis == 0 ? bounds.x + bounds.w : bounds.y + bounds.h;
    // Sticking out on one side is enough. With arcs of 34.2, a design from -35 to 35 fails and one
    // from -34 to 34 fits.
    impossible = validMin > lower || validMax < upper;
}

// Writes outMin and outMax only when it returns false. The early returns also leave the limits of
// an earlier call standing.
bool CylinderCorrection::CheckDesign(QList<Shape*> shapes, float& outMin, float& outMax)
{
    if (shapes.isEmpty())
        return true;
    if (!IsUsable()) {
        // Nothing will be corrected, so nothing needs to be cut away.
        qWarning().noquote() << Problem();
        return true;
    }
    ComputeLimits(shapes);
    if (!impossible)
        return true;
    outMin = validMin;
    outMax = validMax;
    return false;
}

Rect2 CylinderCorrection::GetValidBounds(float workWidth, float workHeight) const
{
    if (axis == 0)
        return Rect2::FromPoints(Point2(validMin, 0.0f), Point2(validMax, workHeight));
    return Rect2::FromPoints(Point2(0.0f, validMin), Point2(workWidth, validMax));
}

Point2 CylinderCorrection::MapPoint(const Point2& p) const
{
    const float t = OnAxis(p);
    const float c = CentreOnAxis();
    // The distance from the centre is taken as arc length. With radius 25 and the mirror 100
    // straight above the surface, 39.27 becomes 90 degrees: the convex surface point is (25, 0),
    // and the ray to it from (0, 125) crosses the focal plane at 20.
    const float theta = (t - c) / circumference * 360.0f * DegToRad;
    // Both forms touch the focal plane at angle 0; the convex one falls away below it, the concave
    // one rises above it.
    const float h = convex ? radius * std::cos(theta) : radius + (radius - radius * std::cos(theta));
    const Point2 surface(radius * std::sin(theta), h);

    const Point2 focalA(focalPoint.first, focalPoint.second);
    const Point2 focalB(100.0f, radius);
    const Point2 m1(mirrorPos.first - c, mirrorPos.second);
    Point2 first;
    if (!IntersectLines(focalA, focalB, surface, m1, first)) {
        qDebug() << "No X int: " << p;
        return p;
    }
    // Across the corrected axis the surface is straight, so the distance is used as it is and only
    // the height h shifts the result.
    const float u = OffAxis(p);
    const float c2 = CentreOffAxis();
    const Point2 m2(mirrorPos.first - c2, mirrorPos.second);
    Point2 second;
    if (!IntersectLines(focalA, focalB, Point2(u - c2, h), m2, second)) {
        qDebug() << "No y int: " << p;
        return p;
    }
    if (axis == 0)
        return Point2(designCentre.first + first.x, designCentre.second + second.x);
    return Point2(designCentre.first + second.x, designCentre.second + first.x);
}

float CylinderCorrection::StepAt(float position) const
{
    const float d = std::fabs(position - CentreOnAxis());
    // The step shrinks as the surface turns away: 1 at the centre, 0.5 at 60 degrees. The lower
    // bound keeps SubdividePath moving where the cosine reaches zero.
    return std::max(0.01f, std::fabs(std::cos(d / circumference * 360.0f * DegToRad)) * stepScale * 0.5f);
}

void CylinderCorrection::SubdividePath(PathShape& path) const
{
    QVector<PathVertex> verts;
    QVector<PathPrim> prims;
    verts.reserve(path.verts.Size());
    prims.reserve(path.prims.Size());
    auto addLine = [&](const PathVertex& v) {
        verts.append(v);
        prims.append(PathPrim{PathPrim::LineType, verts.size() - 2, verts.size() - 1});
    };
    for (const PathPrim& prim : path.prims) {
        // Only the end vertices are read and lines are written, so a curve would come out as its
        // chord.
        const PathVertex a = path.verts[prim.p0];
        const PathVertex b = path.verts[prim.p1];
        verts.append(a);
        const float pa = OnAxis(a.Pos());
        const float pb = OnAxis(b.Pos());
        // A piece running straight across the corrected axis has one height and stays straight
        // when mapped, so it needs no extra points; skipping it also avoids dividing by a pb - pa
        // near zero.
        if (std::fabs(pb - pa) >= 0.0001f) {
            const float dir = pb > pa ? 1.0f : -1.0f;
            const float oa = OffAxis(a.Pos());
            const float ob = OffAxis(b.Pos());
            float pos = pa;
            float step = StepAt(pos);
            while (std::fabs(pb - pos) > step) {
                pos += dir * step;
                const float other = oa + (ob - oa) * ((pos - pa) / (pb - pa));
                PathVertex v = a;
                v.x = axis == 0 ? pos : other;
                v.y = axis == 0 ? other : pos;
                addLine(v);
                step = StepAt(pos);
            }
        }
        addLine(b);
    }
    path.verts.Replace(verts);
    path.prims.Replace(prims);
    path.Compact();
}

bool CylinderCorrection::ApplyToShapes(const QList<Shape*>& shapes)
{
    if (shapes.isEmpty())
        return true;
    if (!IsUsable()) {
        qWarning().noquote() << Problem();
        return false;
    }
    // Runs once, before any vertex moves, so that all paths share one centre. A path listed twice
    // would be distorted twice.
    ComputeLimits(shapes);
    for (Shape* shape : shapes) {
        if (!shape || shape->GetType() != ShapeType::Path)
            continue;
        auto* path = static_cast<PathShape*>(shape);
        SubdividePath(*path);
        QVector<PathVertex>& verts = path->verts.Edit();
        for (PathVertex& v : verts)
            v.SetPos(MapPoint(v.Pos()));
        path->MarkGeometryDirty();
    }
    return true;
}
