#include "geometry/openendindex.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell numbers stay within this, so that a neighbour's number never wraps.
constexpr double MaxCellNumber = double(1 << 28);

}  // namespace

OpenEndIndex::OpenEndIndex(float radius, float extent)
{
    // A quarter more than the radius: an end whose distance, rounded to a
    // float, is just within the radius lies in a neighbouring cell even
    // when one of its coordinates alone is a rounding step beyond it.
    const double r = std::isfinite(radius) ? std::max(0.0, double(radius)) * 1.25 : 0.0;
    const double e = std::isfinite(extent) ? std::fabs(double(extent)) / MaxCellNumber : 0.0;
    cell = std::max({r, e, 1e-30});
}

bool OpenEndIndex::CellOf(const Point2& p, int& column, int& row) const
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    // An end beyond the extent given still lands in a cell of its own edge;
    // a query there finds it, as the cells around it are searched too.
    column = int(std::clamp(std::floor(double(p.x) / cell), -MaxCellNumber, MaxCellNumber));
    row = int(std::clamp(std::floor(double(p.y) / cell), -MaxCellNumber, MaxCellNumber));
    return true;
}

void OpenEndIndex::Insert(const End& end)
{
    int column = 0, row = 0;
    if (!CellOf(end.point, column, row))
        return;
    cells[KeyOf(column, row)].push_back(end);
    ++count;
}

void OpenEndIndex::Remove(const Shape* shape, const Point2& point)
{
    int column = 0, row = 0;
    if (!CellOf(point, column, row))
        return;
    const auto found = cells.find(KeyOf(column, row));
    if (found == cells.end())
        return;
    std::vector<End>& list = found->second;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].shape == shape && list[i].point.x == point.x && list[i].point.y == point.y) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            --count;
            if (list.empty())
                cells.erase(found);
            return;
        }
    }
}
