#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Shape;

// A set of shape addresses in one open-addressed array: a look-up reads
// one slot or a few neighbours, where a set of nodes walks from its bucket
// to nodes anywhere in the heap (a miss of the cache for each on a drawing
// of hundreds of thousands of lines, at every step of every chain).
class ShapeSet
{
public:
    bool Contains(const Shape* shape) const
    {
        if (cells.empty())
            return false;
        for (size_t i = Home(shape);; i = (i + 1) & mask) {
            if (cells[i] == shape)
                return true;
            if (!cells[i])
                return false;
        }
    }
    void Insert(Shape* shape)
    {
        if ((count + 1) * 2 > cells.size())
            Grow();
        size_t i = Home(shape);
        for (; cells[i]; i = (i + 1) & mask)
            if (cells[i] == shape)
                return;
        cells[i] = shape;
        ++count;
    }
    void Remove(const Shape* shape)
    {
        if (cells.empty())
            return;
        size_t i = Home(shape);
        for (; cells[i] != shape; i = (i + 1) & mask)
            if (!cells[i])
                return;
        // Later entries of the same run move back into the hole when their
        // home lies at or before it, so that no search stops short of them.
        for (size_t j = (i + 1) & mask; cells[j]; j = (j + 1) & mask) {
            const size_t home = Home(cells[j]);
            const bool reachesHole = i <= j ? (home <= i || home > j) : (home <= i && home > j);
            if (reachesHole) {
                cells[i] = cells[j];
                i = j;
            }
        }
        cells[i] = nullptr;
        --count;
    }
    size_t Size() const { return count; }
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (Shape* s : cells)
            if (s)
                visit(s);
    }

private:
    size_t Home(const Shape* shape) const
    {
        return size_t((uint64_t(reinterpret_cast<std::uintptr_t>(shape)) * 0x9E3779B97F4A7C15ull) >> shift);
    }
    void Grow()
    {
        std::vector<Shape*> old = std::move(cells);
        cells.assign(old.empty() ? 64 : old.size() * 2, nullptr);
        mask = cells.size() - 1;
        shift = 64;
        for (size_t n = cells.size(); n > 1; n >>= 1)
            --shift;
        count = 0;
        for (Shape* s : old)
            if (s)
                Insert(s);
    }

    std::vector<Shape*> cells;
    size_t mask = 0;
    int shift = 64;
    size_t count = 0;
};
