#pragma once

#include <vector>

#include "foundation/rect2.h"

// Files the bounds of offset pieces in a grid of cells, so that a search
// for crossings meets only the pieces whose bounds may touch a given
// piece's bounds instead of every piece. The answer never misses one:
// bounds that meet (Rect2::Intersects) always share a cell, since a piece
// is filed under every cell its bounds cover (cell numbers clamped to the
// grid), and a piece whose bounds are not finite or cover too many cells
// is offered to every query.
class OffsetCrossingIndex
{
public:
    // Empties the index and lays about `pieces` cells over `area`; pieces
    // outside it land in the border cells.
    void Reset(const Rect2& area, int pieces);
    void Add(int id, const Rect2& bounds);
    // Calls f(id) once for every filed piece whose bounds may meet `bounds`
    // (a superset of those that do; ids in no particular order).
    template <class F>
    void ForEachNear(const Rect2& bounds, F&& f)
    {
        ++query;
        for (const int id : everywhere)
            Offer(id, f);
        int c0, c1, r0, r1;
        if (!CellRange(bounds, c0, c1, r0, r1)) {
            for (int id = 0; id < int(stamp.size()); ++id)
                if (filed(id))
                    Offer(id, f);
            return;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int e = head[r * columns + c]; e >= 0; e = entries[e].next)
                    Offer(entries[e].id, f);
    }

private:
    struct Entry {
        int id;
        int next;
    };
    // False when the bounds are not finite.
    bool CellRange(const Rect2& bounds, int& c0, int& c1, int& r0, int& r1) const;
    int Column(float x) const;
    int Row(float y) const;
    bool filed(int id) const { return id < int(stamp.size()) && stamp[id] != kNotFiled; }
    template <class F>
    void Offer(int id, F& f)
    {
        if (stamp[id] == query)
            return;
        stamp[id] = query;
        f(id);
    }

    static constexpr int kNotFiled = -1;
    float originX = 0.0f, originY = 0.0f;
    float cellWidth = 1.0f, cellHeight = 1.0f;
    int columns = 1, rows = 1;
    int query = 0;
    std::vector<int> head;      // first entry of each cell, -1 for none
    std::vector<Entry> entries; // chained per cell
    std::vector<int> everywhere; // pieces offered to every query
    std::vector<int> stamp;    // per id: the last query that offered it, kNotFiled before Add
};
