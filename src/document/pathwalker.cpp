#include "document/pathwalker.h"

#include <cmath>

#include "document/pathshape.h"
#include "foundation/curvemath.h"

PathWalker::PathWalker(Shape* s)
    : shape(s)
{
    if (LoadPrim())
        point = line.first();
}

bool PathWalker::LoadPrim()
{
    PathShape* path = shape ? shape->GetPath() : nullptr;
    if (!path)
        return false;
    const Matrix2x3 w = shape->GetWorldMatrix();
    while (++prim < path->prims.Size()) {
        const PathPrim& p = path->prims[prim];
        const PathVertex& a = path->verts[p.p0];
        const PathVertex& b = path->verts[p.p1];
        line.clear();
        if (p.IsBezier()) {
            FlattenBezier(w.Map(a.Pos()), w.Map(a.C0()), w.Map(b.C1()), w.Map(b.Pos()),
                          PathShape::CurveTolerance(), line);
        } else {
            line.append(w.Map(a.Pos()));
            line.append(w.Map(b.Pos()));
        }
        segment = 0;
        if (line.size() >= 2)
            return true;
    }
    return false;
}

bool PathWalker::AdvanceOnCurves(double distance)
{
    if (line.size() < 2)
        return false;
    double left = distance;
    for (;;) {
        const Point2 end = line[segment + 1];
        const double dx = double(end.x) - point.x;
        const double dy = double(end.y) - point.y;
        const double rest = std::sqrt(dx * dx + dy * dy);
        if (left <= rest && rest > 0.0) {
            const double f = left / rest;
            point = Point2(float(point.x + dx * f), float(point.y + dy * f));
            return true;
        }
        left -= rest;
        point = end;
        if (segment + 2 < line.size()) {
            ++segment;
            continue;
        }
        // Exactly at the end of the outline counts as arrived.
        if (!LoadPrim())
            return left <= 1e-6;
        point = line.first();
    }
}
