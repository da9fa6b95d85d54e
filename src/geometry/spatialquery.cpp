/*
 * Sorts outline elements into hash sets, one per grid cell, and answers which elements lie in the
 * cells around a point. Build lays out the grid first, because cell numbers depend on its origin
 * and cell size, and then enters the shapes one by one according to the mode. Queries read the
 * same cells through a clipped window. The answer is a set of candidates chosen by cell, not by
 * measured distance, so a caller that needs a true radius must still measure.
 */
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
    // The multiplier is odd, so two different indices on the same path cannot produce the same
    // full hash.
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
    // The clamp uses the rows and columns in use, but the stride is cellsPerSide: with 100 cells
    // per side, row 2 and column 5 give cell 205. FindNear must index the same way.
    cells[GridCells::Clamp(row, rows) * cellsPerSide + GridCells::Clamp(column, columns)].insert(e);
}

void SpatialQuery::Build(const QVector<Shape*>& shapes, int buildMode)
{
    if (cells.size() != cellsPerSide * cellsPerSide)
        cells.resize(cellsPerSide * cellsPerSide);
    mode = buildMode;
    if (!GridCells::LayOut(*this, shapes, cellsPerSide))
        return;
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
    // Swapping with a temporary frees the memory. The zero column count then makes InsertShape and
    // NearCells return early, so neither leads to an index into the empty array.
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
        // When the call answers true, nothing is entered; otherwise the start of prim `first` and
        // the end of prim `previous` are.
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
    // The walk below stops one step short of the far end, so that end's cell has to be entered
    // here.
    Enter(c0, r0, e);
    Enter(c1, r1, e);
    // Walk along the longer axis from the end with the smaller cell index,
    // entering each cell and, where the segment crosses into the next cell
    // of the other axis before the step ends, that cell too.
    const bool byRows = std::abs(r1 - r0) > std::abs(c1 - c0);
    auto along = [byRows](const Point2& p) { return byRows ? p.y : p.x; };
    auto across = [byRows](const Point2& p) { return byRows ? p.x : p.y; };
    const int m0 = byRows ? r0 : c0;
    const int m1 = byRows ? r1 : c1;
    const bool aFirst = m0 < m1;
    const Point2 p = aFirst ? a : b;
    const Point2 q = aFirst ? b : a;
    int other = byRows ? (aFirst ? c0 : c1) : (aFirst ? r0 : r1);
    const int from = aFirst ? m0 : m1;
    const int to = aFirst ? m1 : m0;
    const double step = byRows ? cellHeight : cellWidth;
    const double origin = byRows ? originY : originX;
    auto enter = [&](int i, int o) {
        if (byRows)
            Enter(o, i, e);
        else
            Enter(i, o, e);
    };
    // With 10 mm cells from origin 0, a segment from (5,5) to (35,25) walks columns 0 to 2. It
    // leaves column 0 at y 8.3, still in row 0, column 1 at y 15 and column 2 at y 21.7. That
    // enters rows 0, then 0 and 1, then 1 and 2; the end cell, column 3 in row 2, is already in.
    for (int i = from; i < to; ++i) {
        enter(i, other);
        const double edge = double(i + 1) * step + origin;
        // The divisor is not zero: the ends lie in different cells along this axis, since equal
        // columns or rows returned earlier.
        const double t = (edge - along(p)) / (double(along(q)) - along(p));
        const double cross = across(p) + t * (double(across(q)) - across(p));
        const int crossing = byRows ? GridCells::Clamp(ColumnOf(float(cross)), columns)
                                    : GridCells::Clamp(RowOf(float(cross)), rows);
        if (crossing != other)
            enter(i, crossing);
        other = crossing;
    }
}

SpatialQuery::CellWindow SpatialQuery::NearCells(const Point2& point, float radius) const
{
    CellWindow w;
    if (columns == 0)
        return w;
    // The upper bound is rounded up, so the window may reach a cell too far: with 10 mm cells from
    // origin 0, x 12 and radius 3 give columns 0 to 2. A point far outside leaves the first index
    // above the last, an empty window.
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
    // A prim entered in several cells comes out once, because the sets are united.
    for (int r = w.r0; r <= w.r1; ++r)
        for (int c = w.c0; c <= w.c1; ++c)
            out.unite(cells[r * cellsPerSide + c]);
}
