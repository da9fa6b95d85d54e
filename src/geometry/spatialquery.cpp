#include "geometry/spatialquery.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHashFunctions>
#include <cmath>
#include <cstdlib>

#include "document/pathshape.h"
#include "document/shape.h"
#include "geometry/gridcells.h"
#include "geometry/shapegrid.h"

uint qHash(const ShapeElement& e, uint seed)
{
    return qHash(quintptr(e.path), seed) ^ (uint(e.index) * 0x9E3779B1u);
}

SpatialQuery::SpatialQuery(int side)
    : cellsPerSide(std::max(1, side))
{
    cells.resize(cellsPerSide * cellsPerSide);
}

int SpatialQuery::ColumnOf(float x) const
{
    return GridCells::Truncate((double(x) - originX) / cellWidth);
}

int SpatialQuery::RowOf(float y) const
{
    return GridCells::Truncate((double(y) - originY) / cellHeight);
}

void SpatialQuery::Enter(int column, int row, const ShapeElement& e)
{
    cells[GridCells::Clamp(row, rows) * cellsPerSide + GridCells::Clamp(column, columns)].insert(e);
}

void SpatialQuery::Build(const QVector<Shape*>& shapes, int buildMode)
{
    if (cells.size() != cellsPerSide * cellsPerSide)
        cells.resize(cellsPerSide * cellsPerSide);
    for (QSet<ShapeElement>& c : cells)
        c.clear();
    mode = buildMode;
    bool any = false;
    for (Shape* s : shapes)
        any = any || s;
    if (!any) {
        columns = 0;
        rows = 0;
        return;
    }
    const Rect2 b = ShapeListBounds(shapes);
    originX = b.x;
    originY = b.y;
    columns = cellsPerSide;
    rows = cellsPerSide;
    cellWidth = (b.w + 1.0f) / cellsPerSide;
    cellHeight = (b.h + 1.0f) / cellsPerSide;
    for (Shape* s : shapes)
        InsertShape(s, buildMode);
}

void SpatialQuery::BuildTimed(const QVector<Shape*>& shapes, int buildMode)
{
    Clear();
    mode = buildMode;
    if (shapes.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    Build(shapes, buildMode);
    if (logTiming)
        qDebug().noquote() << QStringLiteral("SpatialQuery Build") << timer.elapsed();
}

void SpatialQuery::Clear()
{
    QVector<QSet<ShapeElement>>().swap(cells);
    columns = 0;
    rows = 0;
}

void SpatialQuery::InsertShape(Shape* shape, int insertMode)
{
    if (!shape || columns == 0)
        return;
    PathShape* outline = shape->GetPath();
    if (!outline || outline->prims.IsEmpty())
        return;
    if (insertMode == Segments) {
        // Segment mode works in the outline's own coordinates.
        for (int a = 0; a < outline->prims.Size(); ++a) {
            const PathPrim& p = outline->prims[a];
            EnterSegment(outline->verts[p.p0].Pos(), outline->verts[p.p1].Pos(), ShapeElement{outline, a});
        }
        return;
    }
    const Matrix2x3 w = shape->GetWorldMatrix();
    auto enterVertex = [&](int v) {
        const Point2 q = w.Map(outline->verts[v].Pos());
        Enter(ColumnOf(q.x), RowOf(q.y), ShapeElement{outline, v});
    };
    if (insertMode == OpenEnds) {
        int first = 0;
        int previous = 0;
        if (!outline->FindSubpathStart(first, previous))
            return;
        enterVertex(outline->prims[first].p0);
        enterVertex(outline->prims[previous].p1);
        return;
    }
    for (int v = 0; v < outline->verts.Size(); ++v)
        enterVertex(v);
}

void SpatialQuery::EnterSegment(const Point2& a, const Point2& b, const ShapeElement& e)
{
    const int c0 = GridCells::Clamp(ColumnOf(a.x), columns);
    const int r0 = GridCells::Clamp(RowOf(a.y), rows);
    const int c1 = GridCells::Clamp(ColumnOf(b.x), columns);
    const int r1 = GridCells::Clamp(RowOf(b.y), rows);
    if (c0 == c1) {
        for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
            Enter(c0, r, e);
        return;
    }
    if (r0 == r1) {
        for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c)
            Enter(c, r0, e);
        return;
    }
    Enter(c0, r0, e);
    Enter(c1, r1, e);
    if (std::abs(r1 - r0) > std::abs(c1 - c0)) {
        // Step down the rows from the end with the smaller row.
        const bool aFirst = r0 < r1;
        const Point2 p = aFirst ? a : b;
        const Point2 q = aFirst ? b : a;
        int column = aFirst ? c0 : c1;
        const int fromRow = aFirst ? r0 : r1;
        const int toRow = aFirst ? r1 : r0;
        for (int i = fromRow; i < toRow; ++i) {
            Enter(column, i, e);
            const double y = double(i + 1) * cellHeight + originY;
            const double t = (y - p.y) / (double(q.y) - p.y);
            const double x = p.x + t * (double(q.x) - p.x);
            const int crossing = GridCells::Clamp(ColumnOf(float(x)), columns);
            if (crossing != column)
                Enter(crossing, i, e);
            column = crossing;
        }
    } else {
        const bool aFirst = c0 < c1;
        const Point2 p = aFirst ? a : b;
        const Point2 q = aFirst ? b : a;
        int row = aFirst ? r0 : r1;
        const int fromColumn = aFirst ? c0 : c1;
        const int toColumn = aFirst ? c1 : c0;
        for (int i = fromColumn; i < toColumn; ++i) {
            Enter(i, row, e);
            const double x = double(i + 1) * cellWidth + originX;
            const double t = (x - p.x) / (double(q.x) - p.x);
            const double y = p.y + t * (double(q.y) - p.y);
            const int crossing = GridCells::Clamp(RowOf(float(y)), rows);
            if (crossing != row)
                Enter(i, crossing, e);
            row = crossing;
        }
    }
}

SpatialQuery::CellWindow SpatialQuery::NearCells(const Point2& point, float radius) const
{
    CellWindow w;
    if (columns == 0)
        return w;
    w.c0 = std::max(0, GridCells::Truncate((double(point.x) - radius - originX) / cellWidth));
    w.c1 = std::min(columns - 1, GridCells::Truncate(std::ceil((double(point.x) + radius - originX) / cellWidth)));
    w.r0 = std::max(0, GridCells::Truncate((double(point.y) - radius - originY) / cellHeight));
    w.r1 = std::min(rows - 1, GridCells::Truncate(std::ceil((double(point.y) + radius - originY) / cellHeight)));
    return w;
}

void SpatialQuery::FindNear(const Point2& point, float radius, QSet<ShapeElement>& out) const
{
    out.clear();
    const CellWindow w = NearCells(point, radius);
    for (int r = w.r0; r <= w.r1; ++r)
        for (int c = w.c0; c <= w.c1; ++c)
            out.unite(cells[r * cellsPerSide + c]);
}
