#include <QVector>
#include <cmath>

#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Whether the points of a run lie on one circle that they travel in one
// turning direction; writes the circle and the signed sweep.
bool FitsArc(const QVector<Point2>& pts, float tolerance, Point2& centre, float& radius, double& sweep)
{
    float deviation = 0.0f;
    if (FitCircleToPoints(pts, centre, radius, deviation) >= kNoCircleFit || !(deviation <= tolerance)
        || !(radius > 0.1f))
        return false;
    // Collinear runs and zig-zags are not arcs.
    int turn = 0;
    for (int i = 0; i + 2 < pts.size(); ++i) {
        const float c = (pts[i + 1] - pts[i]).Cross(pts[i + 2] - pts[i + 1]);
        const int s = c > 0.0f ? 1 : (c < 0.0f ? -1 : 0);
        if (s == 0 || (turn != 0 && s != turn))
            return false;
        turn = s;
    }
    sweep = 0.0;
    double previous = std::atan2(double(pts[0].y) - centre.y, double(pts[0].x) - centre.x);
    for (int i = 1; i < pts.size(); ++i) {
        const double a = std::atan2(double(pts[i].y) - centre.y, double(pts[i].x) - centre.x);
        double d = a - previous;
        while (d > kTwoPi / 2)
            d -= kTwoPi;
        while (d < -kTwoPi / 2)
            d += kTwoPi;
        sweep += d;
        previous = a;
    }
    return std::fabs(sweep) < kTwoPi - 1e-3;
}

} // namespace

// Runs of at least three line prims on one circle (fit error within the
// tolerance, radius above 0.1, turning one way) become arcs of at most a
// quarter turn each.
bool PathShape::FitArcs(float tolerance)
{
    const int n = prims.Size();
    if (n < 3)
        return false;
    QVector<PathVertex> newVerts = verts.Items();
    QVector<PathPrim> newPrims;
    newPrims.reserve(n);
    bool changed = false;

    int i = 0;
    while (i < n) {
        // A run of line prims, each starting where the previous one ends.
        int j = i;
        while (j < n && !prims[j].IsBezier() && (j == i || prims[j].p0 == prims[j - 1].p1))
            ++j;
        if (j == i) {
            newPrims.append(prims[i]);
            ++i;
            continue;
        }
        QVector<Point2> pts;
        pts.append(verts[prims[i].p0].Pos());
        for (int k = i; k < j; ++k)
            pts.append(verts[prims[k].p1].Pos());
        const int m = j - i; // segments in the run
        int s = 0;
        while (s < m) {
            Point2 centre;
            float radius = 0.0f;
            double sweep = 0.0;
            int e = s + 3;
            bool found = false;
            Point2 bestCentre;
            float bestRadius = 0.0f;
            double bestSweep = 0.0;
            while (e <= m && FitsArc(pts.mid(s, e - s + 1), tolerance, centre, radius, sweep)) {
                found = true;
                bestCentre = centre;
                bestRadius = radius;
                bestSweep = sweep;
                ++e;
            }
            if (!found) {
                newPrims.append(prims[i + s]);
                ++s;
                continue;
            }
            const int last = e - 1; // the run's last fitting end point
            const float a0 = std::atan2(pts[s].y - bestCentre.y, pts[s].x - bestCentre.x);
            QVector<Point2> arc;
            const int pieces = ArcToBeziers(bestCentre, bestRadius, a0, float(a0 + bestSweep), arc);
            int from = prims[i + s].p0;
            const int to = prims[i + last - 1].p1;
            for (int k = 0; k < pieces; ++k) {
                int end;
                if (k == pieces - 1) {
                    end = to;
                } else {
                    PathVertex v = PathVertex::Line(arc[k * 4 + 3]);
                    end = newVerts.size();
                    newVerts.append(v);
                }
                newVerts[from].SetC0(arc[k * 4 + 1]);
                newVerts[end].SetC1(arc[k * 4 + 2]);
                newPrims.append(PathPrim{PathPrim::BezierType, from, end});
                from = end;
            }
            changed = true;
            s = last;
        }
        i = j;
    }
    if (!changed)
        return false;
    verts.Edit() = newVerts;
    prims.Edit() = newPrims;
    Compact();
    SetCacheBits(ContentChangeBits);
    MarkChanged();
    return true;
}
