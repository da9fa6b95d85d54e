/*
 * Measures a path's length and signed area after mapping its points through the caller's matrix,
 * or through the world matrix if none is given. Both walk the prims in order and sum in double:
 * lines count directly, while curves are measured by Bezier for length and flattened for area.
 */
#include <cmath>

#include "document/pathshape.h"
#include "foundation/bezier.h"
#include "foundation/curvemath.h"

static_assert(PathShape::MaxLengthHalvings == Bezier::MaxLengthHalvings,
              "outline length and curve length share one step rule");

namespace {

double DistanceD(const Point2& a, const Point2& b)
{
    return std::hypot(double(b.x) - double(a.x), double(b.y) - double(a.y));
}

} // namespace

double PathShape::GetLength(const Matrix2x3* m) const
{
    const Matrix2x3 w = m ? *m : GetWorldMatrix();
    double sum = 0.0;
    for (const PathPrim& p : prims) {
        const PathVertex& a = verts[p.p0];
        const PathVertex& b = verts[p.p1];
        const Point2 p0 = w.Map(a.Pos());
        const Point2 p3 = w.Map(b.Pos());
        if (!p.IsBezier()) {
            sum += DistanceD(p0, p3);
            continue;
        }
        // The shared step rule of curve measuring: relative to the start,
        // with a bounded number of step halvings.
        sum += Bezier(p0, w.Map(a.C0()), w.Map(b.C1()), p3).LengthD();
    }
    return sum;
}

float PathShape::GetSignedArea(const Matrix2x3* m)
{
    const int n = prims.Size();
    if (n < 2)
        return 0.0f;
    const Matrix2x3 w = m ? *m : GetWorldMatrix();
    const float tolerance = CurveTolerance();
    double sum = 0.0;
    auto cross = [&sum](const Point2& a, const Point2& b) {
        // Each edge adds twice the signed area of its triangle with the origin. The unit square
        // (0,0), (1,0), (1,1), (0,1) sums to 2, halved to 1 at the end; drawn the other way round
        // it gives -1.
        sum += double(a.x) * b.y - double(b.x) * a.y;
    };
    QVector<Point2> flat;
    for (const PathPrim& p : prims) {
        const PathVertex& a = verts[p.p0];
        const PathVertex& b = verts[p.p1];
        const Point2 pa = w.Map(a.Pos());
        const Point2 pb = w.Map(b.Pos());
        if (!p.IsBezier()) {
            cross(pa, pb);
            continue;
        }
        flat.clear();
        FlattenBezier(pa, w.Map(a.C0()), w.Map(b.C1()), pb, tolerance, flat);
        for (int i = 0; i + 1 < flat.size(); ++i)
            cross(flat[i], flat[i + 1]);
    }
    // An open path is closed by a straight edge from its end to its start, as the sum only means
    // an area for a closed loop.
    if (!IsClosed())
        cross(w.Map(verts[prims[n - 1].p1].Pos()), w.Map(verts[prims[0].p0].Pos()));
    return float(sum * 0.5);
}
