#pragma once

#include <QSet>
#include <QVector>

#include "foundation/point2.h"
#include "foundation/rect2.h"

class Shape;

// A grid of shapes (64 x 64 cells unless told otherwise) over the union of
// their bounds, so that pairwise tests only look at shapes that lie near
// each other. Shapes too large for the cells (bounds mode) are kept apart as
// floaters and tested by their bounds at every query. The grid points at
// shapes without owning them.
class ShapeGrid {
public:
    enum Mode : int { OpenEnds = 0, Vertices = 1, Bounds = 2 };
    static constexpr int Side = 64;

    // `side` cells along each axis: a list of many shapes wants more of them,
    // or every cell holds many and each query costs as many tests.
    explicit ShapeGrid(int side = Side);
    // The side that keeps a few shapes to a cell for a list of `count`
    // spread-out shapes: Side for up to Side x Side of them, then growing
    // with the square root of the count, at most 512.
    static int SideFor(int count);

    // Fills the grid; this variant writes the floater count to the debug log
    // when `logFloaters` is set.
    void Build(const QVector<Shape*>& shapes, int mode);
    // The same without any log line.
    void BuildQuiet(const QVector<Shape*>& shapes, int mode);
    // Enters one more shape with the given mode (the grid keeps its extent).
    void InsertShape(Shape* shape, int mode);

    // Results are emptied first; every shape appears once.
    void QueryContaining(const Rect2& rect, QSet<Shape*>& out) const;
    void QueryOverlapping(const Rect2& rect, QSet<Shape*>& out) const;
    void QueryNear(const Point2& point, float radius, QSet<Shape*>& out) const;
    void RemoveShape(Shape* shape);
    // Removes the shape from the one cell that holds the point: how an end
    // or vertex entry is taken out without visiting every cell of the
    // shape's bounds.
    void RemoveShapeAt(Shape* shape, const Point2& point);

    bool logFloaters = true;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    int mode = 0;
    int side = Side;
    int columns = 0;
    int rows = 0;
    QVector<QSet<Shape*>> cells;
    QSet<Shape*> floaters;

private:
    void Fill(const QVector<Shape*>& shapes, int mode);
    // Cell of a coordinate, truncated towards zero (not clamped).
    int ColumnOf(float x) const;
    int RowOf(float y) const;
    void QueryCells(const Rect2& rect, QSet<Shape*>& out) const;
};

// The union of the bounds of the shapes (null entries skipped). An empty
// list gives the empty rectangle at the origin.
Rect2 ShapeListBounds(const QVector<Shape*>& shapes);
