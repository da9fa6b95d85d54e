#pragma once

#include <algorithm>
#include <cmath>

#include <QVector>

#include "foundation/rect2.h"
#include "geometry/shapegrid.h" // ShapeListBounds

// Cell arithmetic shared by the two grids.
namespace GridCells {

// Integer part of the quotient, truncated towards zero; quotients beyond
// the integer range (or not a number) are pinned so the cast stays defined.
inline int Truncate(double q)
{
    if (std::isnan(q))
        return 0;
    q = std::max(-1.0e9, std::min(1.0e9, q));
    return int(q);
}

inline int Clamp(int v, int count)
{
    return std::max(0, std::min(count - 1, v));
}

// Empties the grid's cells and lays `side` x `side` of them over the union
// of the shapes' bounds, one unit wider and taller than the union so that
// its far edges still fall inside the last cells. Without any shape the
// grid gets no columns or rows and the answer is false. Both grids keep
// their layout in the same public fields.
template <class Grid>
bool LayOut(Grid& grid, const QVector<Shape*>& shapes, int side)
{
    for (auto& c : grid.cells)
        c.clear();
    const bool any = std::any_of(shapes.begin(), shapes.end(), [](const Shape* s) { return s != nullptr; });
    if (!any) {
        grid.columns = 0;
        grid.rows = 0;
        return false;
    }
    const Rect2 b = ShapeListBounds(shapes);
    grid.originX = b.x;
    grid.originY = b.y;
    grid.columns = side;
    grid.rows = side;
    grid.cellWidth = (b.w + 1.0f) / side;
    grid.cellHeight = (b.h + 1.0f) / side;
    return true;
}

} // namespace GridCells
