#pragma once

#include <QSet>
#include <QVector>

#include "foundation/point2.h"

class PathShape;
class Shape;

// One element of an outline: a vertex index (open-end and vertex modes) or a
// prim index (segment mode) of the path.
struct ShapeElement {
    PathShape* path = nullptr;
    int index = 0;

    bool operator==(const ShapeElement& o) const { return path == o.path && index == o.index; }
    bool operator!=(const ShapeElement& o) const { return !(*this == o); }
};
uint qHash(const ShapeElement& e, uint seed = 0);

// An n x n grid of outline elements over the union of the shapes' bounds,
// for finding the prims or vertices near a point. There are no floaters.
class SpatialQuery {
public:
    enum Mode : int { OpenEnds = 0, Vertices = 1, Segments = 2 };

    explicit SpatialQuery(int cellsPerSide);

    void Build(const QVector<Shape*>& shapes, int mode);
    // Build on a freshly allocated cell array, the old one released first;
    // with logTiming the build time goes to the debug log.
    void BuildTimed(const QVector<Shape*>& shapes, int mode);
    // Releases every cell; queries find nothing until the next build.
    void Clear();
    void InsertShape(Shape* shape, int mode);
    // Every entry in the cells around the point; the output is emptied first.
    void FindNear(const Point2& point, float radius, QSet<ShapeElement>& out) const;

    // The block of cells FindNear reads, so that callers querying many close
    // points can reuse one answer while the block stays the same.
    struct CellWindow {
        int c0 = 0;
        int c1 = -1;
        int r0 = 0;
        int r1 = -1;
        bool operator==(const CellWindow& o) const { return c0 == o.c0 && c1 == o.c1 && r0 == o.r0 && r1 == o.r1; }
        bool operator!=(const CellWindow& o) const { return !(*this == o); }
    };
    CellWindow NearCells(const Point2& point, float radius) const;

    bool logTiming = false;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    int mode = 0;
    int columns = 0;
    int rows = 0;
    const int cellsPerSide;
    QVector<QSet<ShapeElement>> cells;

private:
    int ColumnOf(float x) const;
    int RowOf(float y) const;
    // Points that fall outside the grid (an outline whose transform moves
    // it, in segment mode) are entered in the nearest edge cell.
    void Enter(int column, int row, const ShapeElement& e);
    void EnterSegment(const Point2& a, const Point2& b, const ShapeElement& e);
};
