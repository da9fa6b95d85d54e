#pragma once

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"

#include <QVector>

class Shape;
struct PathVertex;

// Collects points from shapes or vertex lists and computes their convex
// hull as a closed polygon (the last point repeats the first). Framing
// traces this outline around a job instead of its bounding rectangle.
class ConvexHull
{
public:
    ConvexHull();

    // The positions of the vertices as they are (control points ignored).
    void AddVertices(const PathVertex* vertices, int count);
    // The shape's outline as straight segments within `tolerance` (mm), in
    // document coordinates; groups and virtual arrays are walked.
    void AddShape(Shape* shape, float tolerance);
    // A path's vertex positions; a group's children's; a virtual array's
    // generated copies'. Other shapes add nothing.
    void AddShapePoints(Shape* shape);
    // The hull of every point added so far, mapped by `transform`. Sorts
    // the collected points in place.
    void Compute();

    Matrix2x3 transform;
    QVector<Point2> hull;
    QVector<Point2> points;
};
