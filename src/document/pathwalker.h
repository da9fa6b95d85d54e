#pragma once

#include <QVector>

#include "foundation/point2.h"

class Shape;

// Walks along a shape's outline in document coordinates (the shape's world
// matrix applied), from the start of its first prim. Curves are followed as
// flattened within the preferences' curve tolerance; a jump between
// unconnected prims costs no distance.
class PathWalker {
public:
    explicit PathWalker(Shape* shape);

    // Moves the given distance on; false when the outline ends first (the
    // walker then stands at the end).
    bool AdvanceOnCurves(double distance);
    Point2 GetPoint() const { return point; }

private:
    // Loads the polyline of the next prim that has one; false at the end.
    bool LoadPrim();

    Shape* shape = nullptr;
    int prim = -1;
    QVector<Point2> line; // the current prim, flattened
    int segment = 0;      // index in `line` of the current segment's start
    Point2 point;
};
