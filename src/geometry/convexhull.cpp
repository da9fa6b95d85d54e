/*
 * Gathers points from vertex lists, paths, groups and array copies, then builds their convex hull
 * in two passes over the sorted points. The Add methods only append to the shared point list, and
 * Compute empties the hull but not that list, so points can be added and the hull computed again.
 * The transform is applied last and must be set before Compute.
 */
#include "geometry/convexhull.h"

#include "document/arrayshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/pathvertex.h"
#include "document/shapetopath.h"

#include <QDebug>

#include <algorithm>
#include <memory>

namespace {

// Positive when c lies to the left of the line from a to b (y up), zero when the three are in
// line.
float Cross(const Point2& a, const Point2& b, const Point2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

} // namespace

ConvexHull::ConvexHull() = default;

void ConvexHull::AddVertices(const PathVertex* vertices, int count)
{
    if (!vertices || count <= 0)
        return;
    points.reserve(points.size() + count);
    for (int i = 0; i < count; ++i)
        points.append(Point2(vertices[i].x, vertices[i].y));
}

void ConvexHull::AddShape(Shape* shape, float tolerance)
{
    if (!shape)
        return;
    std::unique_ptr<Shape> converted = ShapeToPath(shape, tolerance);
    if (converted)
        AddShapePoints(converted.get());
}

void ConvexHull::AddShapePoints(Shape* shape)
{
    if (!shape)
        return;
    switch (shape->GetType()) {
    case ShapeType::Path: {
        const auto* path = static_cast<PathShape*>(shape);
        const int count = path->verts.Size();
        points.reserve(points.size() + count);
        for (int i = 0; i < count; ++i)
            points.append(Point2(path->verts[i].x, path->verts[i].y));
        break;
    }
    case ShapeType::Group:
        for (Shape* child = static_cast<GroupShape*>(shape)->FirstChild(); child; child = child->Next())
            AddShapePoints(child);
        break;
    case ShapeType::Array: {
        // The returned copies are owned here; each is freed once its points are taken, before the
        // next is walked.
        std::vector<std::unique_ptr<Shape>> copies = static_cast<ArrayShape*>(shape)->TakeGeneratedShapes();
        for (std::unique_ptr<Shape>& copy : copies) {
            AddShapePoints(copy.get());
            copy.reset();
        }
        break;
    }
    default:
        qDebug("Convex hull found a non-group / non-path shape");
        break;
    }
}

void ConvexHull::Compute()
{
    hull.clear();
    const int n = points.size();
    if (n == 0)
        return;
    // Descending x, then descending y: the hull starts at the point with the
    // largest x (the largest y among those).
    std::sort(points.begin(), points.end(), [](const Point2& p, const Point2& q) {
        return p.x != q.x ? p.x > q.x : p.y > q.y;
    });
    const QVector<Point2>& P = points;

    // P[0] to P[a] share the largest x, so P[a] has the smallest y there.
    int a = 0;
    while (a + 1 < n && P[a + 1].x == P[0].x)
        ++a;
    if (a == n - 1) {
        // All on one vertical line.
        hull.append(P[0]);
        if (P[n - 1].y != P[0].y)
            hull.append(P[n - 1]);
        hull.append(P[0]);
    } else {
        // P[b] to P[n - 1] share the smallest x. The corners of a unit square sort to (1,1),
        // (1,0), (0,1), (0,0), giving a = 1 and b = 2.
        int b = n - 1;
        while (b > 0 && P[b - 1].x == P[n - 1].x)
            --b;
        hull.reserve(n + 1);
        hull.append(P[0]);
        for (int i = a + 1; i <= b; ++i) {
            // This pass runs along the large-y side, so points on or below the line from P[0] to
            // P[b] cannot belong to it.
            if (i < b && Cross(P[0], P[b], P[i]) >= 0.0f)
                continue;
            // Only left turns survive; dropping zero as well removes points in the middle of a
            // straight edge.
            while (hull.size() >= 2 && Cross(hull[hull.size() - 2], hull.last(), P[i]) <= 0.0f)
                hull.removeLast();
            hull.append(P[i]);
        }
        if (b != n - 1)
            hull.append(P[n - 1]);
        // The first pass is final: the return pass may not pop below this size.
        const int floor = hull.size();
        for (int i = b - 1; i >= a; --i) {
            if (i > a && Cross(P[n - 1], P[a], P[i]) >= 0.0f)
                continue;
            while (hull.size() > floor && Cross(hull[hull.size() - 2], hull.last(), P[i]) <= 0.0f)
                hull.removeLast();
            hull.append(P[i]);
        }
        if (a != 0)
            hull.append(P[0]);
    }
    for (Point2& p : hull)
        p = transform.Map(p);
}
