/*
 * Sorts shapes into a square array of cells so that a query reads only the sets near a place.
 * Build and BuildQuiet have GridCells lay out the grid, then enter each shape by its ends, its
 * vertices or its bounds, as the mode says. Entry, query and removal share the same cell
 * arithmetic, so a shape should be removed before its geometry or transform changes.
 */
#include "geometry/shapegrid.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

#include "document/pathshape.h"
#include "document/shape.h"
#include "geometry/gridcells.h"
#include "foundation/appstate.h"

ShapeGrid::ShapeGrid(int cellsPerSide)
    : side(std::max(1, cellsPerSide))
{
    cells.resize(side * side);
}

int ShapeGrid::SideFor(int count)
{
    // 4,096 shapes give 64, 10,000 give 100 and 1,000,000 stop at 512. A negative count is raised
    // to 0 before the root is taken.
    return std::max(Side, std::min(512, int(std::sqrt(double(std::max(0, count))))));
}

Rect2 ShapeListBounds(const QVector<Shape*>& shapes)
{
    Rect2 out;
    // The first bounds replace the default rectangle; uniting with it would pull the origin into
    // the result.
    bool started = false;
    for (Shape* s : shapes) {
        if (!s)
            continue;
        const Rect2 b = s->GetBounds();
        if (!started) {
            out = b;
            started = true;
        } else {
            out.IncludeRect(b);
        }
    }
    return out;
}

void ShapeGrid::Build(const QVector<Shape*>& shapes, int buildMode)
{
    Fill(shapes, buildMode);
    // A detail line of the debug log: written only while debug logging is on.
    if (logFloaters && columns > 0 && AppState::DebugLogging.load())
        qDebug().noquote() << QString::number(floaters.size()) + QStringLiteral(" floaters");
}

void ShapeGrid::BuildQuiet(const QVector<Shape*>& shapes, int buildMode)
{
    Fill(shapes, buildMode);
}

void ShapeGrid::Fill(const QVector<Shape*>& shapes, int buildMode)
{
    // Cleared before the layout, so that a failed one leaves no floaters from an earlier build.
    floaters.clear();
    mode = buildMode;
    if (!GridCells::LayOut(*this, shapes, side))
        return;
    for (Shape* s : shapes)
        InsertShape(s, buildMode);
}

int ShapeGrid::ColumnOf(float x) const
{
    return GridCells::Truncate((double(x) - originX) / cellWidth);
}

int ShapeGrid::RowOf(float y) const
{
    return GridCells::Truncate((double(y) - originY) / cellHeight);
}

void ShapeGrid::InsertShape(Shape* shape, int insertMode)
{
    if (!shape || columns == 0)
        return;
    PathShape* outline = shape->GetPath();
    if (!outline || outline->prims.IsEmpty())
        return;
    auto enter = [this, shape](int c, int r) {
        // Rows are `side` cells apart even when fewer columns are in use: with a side of 64, row 2
        // and column 5 give cell 133.
        cells[GridCells::Clamp(r, rows) * side + GridCells::Clamp(c, columns)].insert(shape);
    };
    if (insertMode == OpenEnds || insertMode == Vertices) {
        const Matrix2x3 w = shape->GetWorldMatrix();
        if (insertMode == OpenEnds) {
            int first = 0;
            int previous = 0;
            // A false answer leaves the shape out of the grid. Otherwise both ends are entered,
            // and if they share a cell the set keeps one entry.
            if (!outline->FindSubpathStart(first, previous))
                return;
            const Point2 a = w.Map(outline->verts[outline->prims[first].p0].Pos());
            const Point2 b = w.Map(outline->verts[outline->prims[previous].p1].Pos());
            enter(ColumnOf(a.x), RowOf(a.y));
            enter(ColumnOf(b.x), RowOf(b.y));
        } else {
            for (const PathVertex& v : outline->verts) {
                const Point2 p = w.Map(v.Pos());
                enter(ColumnOf(p.x), RowOf(p.y));
            }
        }
        return;
    }
    // Bounds: the shape's world bounds (its outline's extent under the
    // shape's full world matrix).
    const Rect2 b = shape->GetBounds();
    const int c0 = GridCells::Clamp(ColumnOf(b.x), columns);
    const int c1 = GridCells::Clamp(ColumnOf(b.Right()), columns);
    const int r0 = GridCells::Clamp(RowOf(b.y), rows);
    const int r1 = GridCells::Clamp(RowOf(b.Bottom()), rows);
    // Floaters are the shapes that span more than 16 x 16 cells of the
    // standard grid, whatever this grid's side: the same size of shape.
    if (qint64(c1 - c0) * (r1 - r0) * (Side * Side) >= qint64(257) * side * side) {
        floaters.insert(shape);
        return;
    }
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            cells[r * side + c].insert(shape);
}

void ShapeGrid::QueryCells(const Rect2& rect, QSet<Shape*>& out) const
{
    if (columns == 0)
        return;
    // Each end is limited on one side only, so a rectangle beyond the grid gives an empty range:
    // columns 70 to 63 run no loop.
    const int c0 = std::max(0, ColumnOf(rect.x));
    const int c1 = std::min(columns - 1, ColumnOf(rect.Right()));
    const int r0 = std::max(0, RowOf(rect.y));
    const int r1 = std::min(rows - 1, RowOf(rect.Bottom()));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            out.unite(cells[r * side + c]);
}

// Shapes found through cells are candidates, not tested against the rectangle; only floaters are.
// Callers that need an exact answer must test the rest.
void ShapeGrid::QueryContaining(const Rect2& rect, QSet<Shape*>& out) const
{
    out.clear();
    QueryCells(rect, out);
    if (mode != Bounds)
        return;
    for (Shape* s : floaters)
        if (s->GetBounds().ContainsRect(rect))
            out.insert(s);
}

void ShapeGrid::QueryOverlapping(const Rect2& rect, QSet<Shape*>& out) const
{
    out.clear();
    QueryCells(rect, out);
    if (mode != Bounds)
        return;
    for (Shape* s : floaters)
        if (s->GetBounds().Intersects(rect))
            out.insert(s);
}

void ShapeGrid::QueryNear(const Point2& point, float radius, QSet<Shape*>& out) const
{
    out.clear();
    QueryCells(Rect2(point.x - radius, point.y - radius, 2.0f * radius, 2.0f * radius), out);
    if (mode != Bounds)
        return;
    for (Shape* s : floaters) {
        Rect2 b = s->GetBounds();
        // The grown bounds keep square corners: with a radius of 1, a point 0.9 off a corner along
        // both axes passes although it is about 1.27 away.
        b.Inflate(radius);
        if (b.ContainsPoint(point))
            out.insert(s);
    }
}

// The point must be the world position used at entry. Two vertices in one cell share an entry, so
// removing one removes it for both.
void ShapeGrid::RemoveShapeAt(Shape* shape, const Point2& point)
{
    if (!shape || columns == 0)
        return;
    cells[GridCells::Clamp(RowOf(point.y), rows) * side + GridCells::Clamp(ColumnOf(point.x), columns)].remove(shape);
}

void ShapeGrid::RemoveShape(Shape* shape)
{
    if (!shape)
        return;
    if (columns > 0) {
        const Rect2 b = shape->GetBounds();
        const int c0 = GridCells::Clamp(ColumnOf(b.x), columns);
        const int c1 = GridCells::Clamp(ColumnOf(b.Right()), columns);
        const int r0 = GridCells::Clamp(RowOf(b.y), rows);
        const int r1 = GridCells::Clamp(RowOf(b.Bottom()), rows);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                cells[r * side + c].remove(shape);
    }
    // Removing a shape that a set does not hold does nothing, so floaters and shapes in cells can
    // take the same path.
    floaters.remove(shape);
}
