/*
 * Turns shapes into plain point rings in world coordinates and measures those rings, so that tests
 * can judge a result without the code that made it. RingsOf gathers the rings, descending through
 * groups, and the inside test, distance, area and perimeter work on that list alone. Each of them
 * joins a ring's last point to its first, so an open run needs no closing point. Apply combines
 * two inside answers into the one a Boolean operation should give.
 */
#pragma once

// An inside test that knows nothing of Clipper: every outline below a shape
// is flattened here (curves sampled finely, in double precision) into rings,
// and a point is inside when a ray from it crosses the rings an odd number
// of times. Open runs count as closed, as the Boolean operations take them.

#include <QVector>
#include <algorithm>
#include <cmath>

#include "document/groupshape.h"
#include "document/pathshape.h"

namespace oracle {

struct P {
    double x, y;
};
using Ring = QVector<P>;

inline P Cubic(const P& a, const P& b, const P& c, const P& d, double t)
{
    const double u = 1.0 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x, w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y};
}

inline void AppendRings(Shape* shape, QVector<Ring>& rings)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            AppendRings(c, rings);
        return;
    }
    PathShape* path = shape->GetPath();
    if (!path)
        return;
    const Matrix2x3 m = shape->GetWorldMatrix();
    auto map = [&m](const Point2& p) {
        const Point2 q = m.Map(p);
        return P{q.x, q.y};
    };
    // -1 is no vertex index, so the first prim opens a ring. Later a ring starts wherever a prim
    // does not begin at the vertex the one before ended on, so the prims of a run must stand in
    // order.
    int lastEnd = -1;
    for (const PathPrim& prim : path->prims) {
        const PathVertex& a = path->verts[prim.p0];
        const PathVertex& b = path->verts[prim.p1];
        if (prim.p0 != lastEnd)
            rings.append(Ring{map(a.Pos())});
        if (prim.IsBezier()) {
            const P p0 = map(a.Pos()), c0 = map(a.C0()), c1 = map(b.C1()), p1 = map(b.Pos());
            // k starts at 1 because the ring already holds the start point. At k = 64 the weights
            // are 0, 0, 0 and 1, so the curve ends exactly on p1.
            for (int k = 1; k <= 64; ++k)
                rings.last().append(Cubic(p0, c0, c1, p1, k / 64.0));
        } else {
            rings.last().append(map(b.Pos()));
        }
        lastEnd = prim.p1;
    }
}

inline QVector<Ring> RingsOf(std::initializer_list<Shape*> shapes)
{
    QVector<Ring> rings;
    for (Shape* s : shapes)
        AppendRings(s, rings);
    return rings;
}

inline bool Inside(const QVector<Ring>& rings, const P& p)
{
    bool in = false;
    for (const Ring& r : rings) {
        const int n = r.size();
        for (int i = 0, j = n - 1; i < n; j = i++) {
            const P& a = r[i];
            const P& b = r[j];
            // One end must lie above the ray and the other not, so an outline passing through a
            // vertex at that height counts once, and a level edge drops out before it could divide
            // by zero.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
    }
    return in;
}

inline double DistanceToRings(const QVector<Ring>& rings, const P& p)
{
    double best = 1e300;
    for (const Ring& r : rings) {
        const int n = r.size();
        for (int i = 0, j = n - 1; i < n; j = i++) {
            const P& a = r[j];
            const P& b = r[i];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len = dx * dx + dy * dy;
            // A closed run repeats its start point, which makes a piece of length 0; it is
            // measured as a point.
            double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
            best = std::min(best, std::sqrt(ex * ex + ey * ey));
        }
    }
    return best;
}

// Net enclosed area (outlines and holes by their turning direction).
inline double Area(const QVector<Ring>& rings)
{
    // Counter-clockwise rings (y up) add and clockwise ones subtract: the square (0,0) (10,0)
    // (10,10) (0,10) sums to 200, area 100.
    double sum = 0.0;
    for (const Ring& r : rings) {
        const int n = r.size();
        for (int i = 0, j = n - 1; i < n; j = i++)
            sum += r[j].x * r[i].y - r[i].x * r[j].y;
    }
    return sum * 0.5;
}

inline double Perimeter(const QVector<Ring>& rings)
{
    double sum = 0.0;
    for (const Ring& r : rings) {
        const int n = r.size();
        for (int i = 0, j = n - 1; i < n; j = i++)
            sum += std::hypot(r[i].x - r[j].x, r[i].y - r[j].y);
    }
    return sum;
}

inline bool Apply(int operation, bool a, bool b)
{
    switch (operation) {
    case 1: return a && b;
    case 2: return a || b;
    case 3: return a != b;
    default: return a && !b;
    }
}

} // namespace oracle
