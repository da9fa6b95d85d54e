/*
 * Lays out the grid and files piece ids in it as linked lists, one per cell: head holds the first
 * entry of each list and entries holds the links. Reset comes before Add, because it fixes the
 * cell size and empties the lists. Add and the queries in the header both use CellRange, so the
 * two sides agree on which cells some bounds cover.
 */
#include "canvas/offsetcrossingindex.h"

#include <algorithm>
#include <cmath>

namespace {
// Cells along the longer side at most, and the cells one piece may cover
// before it is offered to every query instead.
constexpr int kIndexMaxSide = 256;
constexpr int kIndexMaxCellsPerPiece = 64;

bool IndexFinite(float v)
{
    return std::isfinite(v);
}
}  // namespace

void OffsetCrossingIndex::Reset(const Rect2& area, int pieces)
{
    originX = area.x;
    originY = area.y;
    columns = rows = 1;
    cellWidth = cellHeight = 1.0f;
    const float w = area.w, h = area.h;
    if (IndexFinite(area.x) && IndexFinite(area.y) && IndexFinite(w) && IndexFinite(h) && w > 0.0f && h > 0.0f) {
        // About one cell per piece, square cells.
        const double side = std::sqrt(double(w) * double(h) / std::max(1, pieces));
        columns = int(std::min<double>(kIndexMaxSide, std::max(1.0, std::ceil(w / side))));
        rows = int(std::min<double>(kIndexMaxSide, std::max(1.0, std::ceil(h / side))));
        cellWidth = w / float(columns);
        cellHeight = h / float(rows);
        // Dividing a tiny extent can underflow to zero, which Column and Row would then divide by;
        // a single cell avoids that.
        if (!(cellWidth > 0.0f) || !(cellHeight > 0.0f)) {
            columns = rows = 1;
            cellWidth = cellHeight = 1.0f;
        }
    } else if (!IndexFinite(area.x) || !IndexFinite(area.y)) {
        originX = originY = 0.0f;
    }
    head.assign(size_t(columns) * size_t(rows), -1);
    entries.clear();
    everywhere.clear();
    stamp.clear();
    query = 0;
}

int OffsetCrossingIndex::Column(float x) const
{
    const double q = std::floor(double(x - originX) / double(cellWidth));
    // Clamped while still a double, since converting a value outside int's range is undefined.
    return int(std::max(0.0, std::min(double(columns - 1), q)));
}

int OffsetCrossingIndex::Row(float y) const
{
    const double q = std::floor(double(y - originY) / double(cellHeight));
    return int(std::max(0.0, std::min(double(rows - 1), q)));
}

bool OffsetCrossingIndex::CellRange(const Rect2& b, int& c0, int& c1, int& r0, int& r1) const
{
    // The edges exactly as Rect2::Intersects forms them.
    const float x0 = b.x, x1 = b.x + b.w, y0 = b.y, y1 = b.y + b.h;
    // Bounds with a negative width or height are refused too. Add then files the piece under
    // everywhere, and a query goes through all filed ids.
    if (!IndexFinite(x0) || !IndexFinite(x1) || !IndexFinite(y0) || !IndexFinite(y1) || x1 < x0 || y1 < y0)
        return false;
    c0 = Column(x0);
    c1 = Column(x1);
    r0 = Row(y0);
    r1 = Row(y1);
    return true;
}

void OffsetCrossingIndex::Add(int id, const Rect2& bounds)
{
    if (id < 0)
        return;
    // Ids may arrive in any order; the gaps stay kNotFiled and are passed over by queries.
    if (int(stamp.size()) <= id)
        stamp.resize(size_t(id) + 1, kNotFiled);
    if (stamp[id] == kNotFiled)
        stamp[id] = 0;
    int c0, c1, r0, r1;
    // Bounds covering 8 by 8 cells are still filed in the grid; 9 by 8 makes 72 and goes to
    // everywhere.
    if (!CellRange(bounds, c0, c1, r0, r1) || (c1 - c0 + 1) * (r1 - r0 + 1) > kIndexMaxCellsPerPiece) {
        everywhere.push_back(id);
        return;
    }
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const int cell = r * columns + c;
            // The new entry links to the cell's old head, then becomes the head itself; the chain
            // ends at -1.
            entries.push_back(Entry{id, head[cell]});
            head[cell] = int(entries.size()) - 1;
        }
}
