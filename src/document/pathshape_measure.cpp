#include <cmath>

#include "document/pathshape.h"
#include "foundation/curvemath.h"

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
        // Sampled relative to the start, so that float rounding far from the
        // origin neither bends the curve nor blocks the straightness test.
        const Point2 c1 = w.Map(a.C0()) - p0;
        const Point2 c2 = w.Map(b.C1()) - p0;
        const Point2 e = p3 - p0;
        // Halve the step until the curve is straight to 0.001 over two steps.
        // A degenerate curve never passes, so the halvings are bounded: at
        // most 3 * 2^MaxLengthHalvings steps a curve.
        float step = 1.0f / 3.0f;
        for (int halvings = 0; halvings < MaxLengthHalvings
             && DistancePointToLine(BezierPointAt(Point2(), c1, c2, e, step), Point2(),
                                    BezierPointAt(Point2(), c1, c2, e, 2.0f * step))
                 >= 0.001f;
             ++halvings)
            step *= 0.5f;
        Point2 previous;
        float t = 0.0f;
        while (t < 1.0f) {
            t = std::min(t + step, 1.0f);
            const Point2 q = BezierPointAt(Point2(), c1, c2, e, t);
            sum += DistanceD(previous, q);
            previous = q;
        }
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
    if (!IsClosed())
        cross(w.Map(verts[prims[n - 1].p1].Pos()), w.Map(verts[prims[0].p0].Pos()));
    return float(sum * 0.5);
}
