#pragma once

#include <algorithm>
#include <cmath>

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

} // namespace GridCells
