#include <QVector>
#include <cmath>

#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

// One crossing-number step for the pair (u, v) against the ray from p to
// the right. Sets `onOutline` when p lies on the pair.
void CountPair(const Point2& u, const Point2& v, const Point2& p, int& crossings, bool& onOutline)
{
    if ((u.y > p.y && v.y > p.y) || (u.y < p.y && v.y < p.y) || (u.x < p.x && v.x < p.x))
        return;
    if (u.y == v.y) {
        // Horizontal, and at p.y because it is not wholly above or below.
        if (p.x >= std::min(u.x, v.x) && p.x <= std::max(u.x, v.x))
            onOutline = true;
        return;
    }
    if ((u.x == p.x && u.y == p.y) || (v.x == p.x && v.y == p.y)) {
        onOutline = true;
        return;
    }
    // A vertex exactly at p.y belongs to the pair on which it is the upper
    // end, so that a vertex shared by two pairs is counted once.
    if ((u.y == p.y && v.y > p.y) || (v.y == p.y && u.y > p.y))
        return;
    if (u.x > p.x && v.x > p.x) {
        ++crossings;
        return;
    }
    const double x = double(u.x) + (double(p.y) - u.y) * (double(v.x) - u.x) / (double(v.y) - u.y);
    if (std::fabs(x - p.x) < 1e-7)
        onOutline = true;
    else if (p.x <= x)
        ++crossings;
}

} // namespace

bool PathShape::ContainsPoint(const Point2& p, const Matrix2x3* m)
{
    const Matrix2x3 w = m ? *m : GetWorldMatrix();
    // The own bounds are only a shortcut for the own placement.
    if (!m && !GetBounds().ContainsPoint(p))
        return false;
    int crossings = 0;
    bool onOutline = false;
    QVector<Point2> flat;
    for (const PathPrim& prim : prims) {
        const PathVertex& a = verts[prim.p0];
        const PathVertex& b = verts[prim.p1];
        const Point2 pa = w.Map(a.Pos());
        const Point2 pb = w.Map(b.Pos());
        if (!prim.IsBezier()) {
            CountPair(pa, pb, p, crossings, onOutline);
            continue;
        }
        const Point2 ca = w.Map(a.C0());
        const Point2 cb = w.Map(b.C1());
        const bool allAbove = pa.y > p.y && pb.y > p.y && ca.y > p.y && cb.y > p.y;
        const bool allBelow = pa.y < p.y && pb.y < p.y && ca.y < p.y && cb.y < p.y;
        if (allAbove || allBelow)
            continue;
        flat.clear();
        FlattenBezier(pa, ca, cb, pb, 0.1f, flat);
        for (int i = 0; i + 1 < flat.size(); ++i)
            CountPair(flat[i], flat[i + 1], p, crossings, onOutline);
    }
    return onOutline || (crossings & 1) != 0;
}
