/*
 * Finds the live item of least score without scoring all of them. The constructor assigns each
 * item a fixed cell, or the list of large boxes, but makes none live; Insert and Remove then
 * change only which items are live. Best scores the large list first and walks the cells in rings
 * around the head, using box distances as lower bounds to skip items and to stop early.
 */
#include "planning/scoreboundgrid.h"

#include <algorithm>
#include <cmath>

// The grid spans the weighted centres of the items that are not empty, with room for about two
// items per cell. For example, 100 small boxes with centres over 100 by 50 give a cell of
// sqrt(5000 * 2 / 100) = 10, hence 11 columns and 6 rows.
ScoreBoundGrid::ScoreBoundGrid(const std::vector<Rect2>& itemBoxes, const std::vector<char>& emptyItems,
                               float weightX, float weightY)
    : boxes(itemBoxes)
    , empty(emptyItems)
    , wx(weightX)
    , wy(weightY)
{
    const size_t n = boxes.size();
    // Items without a flag count as not empty.
    empty.resize(n, 0);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    double halfSum = 0.0;
    int counted = 0;
    for (size_t i = 0; i < n; ++i) {
        if (empty[i])
            continue;
        const Point2 c = Weighted(boxes[i].Center());
        if (first) {
            x0 = x1 = c.x;
            y0 = y1 = c.y;
            first = false;
        }
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
        halfSum += 0.5 * (double(boxes[i].w) * wx + double(boxes[i].h) * wy);
        ++counted;
    }
    origin = Point2(x0, y0);
    // The floor keeps the cell size above zero when there is one centre or all lie on a horizontal
    // or vertical line.
    const double area = std::max(1e-6, double(x1 - x0) * double(y1 - y0));
    cell = float(std::sqrt(area * 2.0 / double(std::max(1, counted))));
    // Cells no smaller than the typical box, so that most boxes fit one.
    if (counted > 0)
        cell = std::max(cell, float(2.0 * halfSum / counted));
    // Limits the grid to about 1025 cells each way however far apart the items lie, and keeps the
    // divisions below away from zero.
    cell = std::max({cell, (x1 - x0) / 1024.0f, (y1 - y0) / 1024.0f, 1e-3f});
    cols = int((x1 - x0) / cell) + 1;
    rows = int((y1 - y0) / cell) + 1;
    cells.resize(size_t(cols) * size_t(rows));
    // Empty items keep -1 as well, so they land on the large list and are considered in every
    // search, wherever the head is.
    cellOf.assign(n, -1);
    slot.assign(n, -1);
    liveSlot.assign(n, -1);
    float hx = 0.0f, hy = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        if (empty[i])
            continue;
        const float bx = boxes[i].w * wx * 0.5f;
        const float by = boxes[i].h * wy * 0.5f;
        if (bx > cell || by > cell)
            continue; // large: looked at on every search
        hx = std::max(hx, bx);
        hy = std::max(hy, by);
        const Point2 c = Weighted(boxes[i].Center());
        const int cx = std::min(cols - 1, std::max(0, int((c.x - origin.x) / cell)));
        const int cy = std::min(rows - 1, std::max(0, int((c.y - origin.y) / cell)));
        cellOf[i] = cy * cols + cx;
    }
    // Taken over all items in cells, live or not, so it stays a valid upper bound without updates
    // from Insert and Remove.
    reach = std::sqrt(hx * hx + hy * hy);
}

bool ScoreBoundGrid::Insert(int item)
{
    const size_t i = size_t(item);
    if (slot[i] >= 0)
        return false;
    auto& list = cellOf[i] >= 0 ? cells[size_t(cellOf[i])] : large;
    slot[i] = int(list.size());
    list.push_back(item);
    liveSlot[i] = int(liveList.size());
    liveList.push_back(item);
    return true;
}

// Removes in constant time by moving the last entry into the gap: taking 4 out of 4, 7, 9 leaves
// 9, 7 and sets the slot of 9 to 0. The item's own slot is cleared last, because it may itself be
// the entry that was moved.
bool ScoreBoundGrid::Remove(int item)
{
    const size_t i = size_t(item);
    const int at = slot[i];
    if (at < 0)
        return false;
    auto& list = cellOf[i] >= 0 ? cells[size_t(cellOf[i])] : large;
    const int last = list.back();
    list[size_t(at)] = last;
    slot[size_t(last)] = at;
    list.pop_back();
    slot[i] = -1;
    const int liveAt = liveSlot[i];
    const int liveLast = liveList.back();
    liveList[size_t(liveAt)] = liveLast;
    liveSlot[size_t(liveLast)] = liveAt;
    liveList.pop_back();
    liveSlot[i] = -1;
    return true;
}

// Zero when the point is inside the box. With a box from x = 10 to 15 and a point at 18, the
// horizontal part is 3 times the weight.
float ScoreBoundGrid::BoxDistance(int item, const Point2& from) const
{
    if (empty[size_t(item)])
        return 0.0f;
    const Rect2& b = boxes[size_t(item)];
    const float dx = std::max({0.0f, b.x - from.x, from.x - (b.x + b.w)}) * wx;
    const float dy = std::max({0.0f, b.y - from.y, from.y - (b.y + b.h)}) * wy;
    return std::sqrt(dx * dx + dy * dy);
}

int ScoreBoundGrid::Best(const Point2& from, float offsetMin, float offsetMinAway, const Offset& offset,
                         const Scorer& score, bool& refused) const
{
    refused = false;
    if (liveList.empty())
        return -1;
    int best = -1;
    float bestScore = 0.0f;
    // Rounding in the scorer's own sums must never let a bound pass over
    // a path that ties.
    auto slack = [&]() { return 1e-3f + std::fabs(bestScore) * 1e-5f; };
    auto consider = [&](int item) {
        if (refused)
            return;
        if (best >= 0) {
            const float travel = BoxDistance(item, from);
            // The shared minimum is tested first, which spares the call to offset for items that
            // are clearly too far.
            if (travel + offsetMin > bestScore + slack() || travel + offset(item, from) > bestScore + slack())
                return;
        }
        float s = 0.0f;
        if (!score(item, s)) {
            refused = true;
            return;
        }
        // The tie rule makes the result independent of the order in which the cells are visited.
        if (best < 0 || s < bestScore || (s == bestScore && item < best)) {
            best = item;
            bestScore = s;
        }
    };
    for (int item : large)
        consider(item);

    const Point2 w = Weighted(from);
    const float fx = (w.x - origin.x) / cell;
    const float fy = (w.y - origin.y) / cell;
    const int cx = std::min(cols - 1, std::max(0, int(std::floor(fx))));
    const int cy = std::min(rows - 1, std::max(0, int(std::floor(fy))));
    // How far the point lies outside its (clamped) cell.
    const float ox = std::max({0.0f, float(cx) - fx, fx - float(cx + 1)}) * cell;
    const float oy = std::max({0.0f, float(cy) - fy, fy - float(cy + 1)}) * cell;
    // A head off the grid is clamped to a border cell, so distances counted in rings from that
    // cell can be too long by up to this much; the ring bound subtracts it.
    const float outside = std::sqrt(ox * ox + oy * oy);
    const int maxRing = std::max({cx, cols - 1 - cx, cy, rows - 1 - cy});
    long visited = 0;
    const long budget = 4L * long(liveList.size()) + 64;
    for (int r = 0; r <= maxRing && !refused; ++r) {
        // Every box of an item in ring r lies at least (r - 1) cells less
        // its reach from the point.
        const float ring = (float(r - 1) * cell - outside - reach) * 0.9999f;
        // A positive ring bound means the point is in none of the remaining boxes, so the tighter
        // offsetMinAway applies. With cell 10, reach 6 and the head on the grid, ring 1 gives
        // about -6 and ring 2 about 4. The bound grows with r, so no later ring can do better
        // either.
        if (best >= 0 && ring + (ring > 0.0f ? offsetMinAway : offsetMin) > bestScore + slack())
            break;
        // With 10 live items the budget is 104 cells. Items already scored may come up again here,
        // which does not change the choice.
        if (visited > budget) {
            // Few items left far apart: looking at each is cheaper.
            for (int item : liveList)
                consider(item);
            break;
        }
        const int y0 = cy - r, y1 = cy + r, x0 = cx - r, x1 = cx + r;
        auto visit = [&](int x, int y) {
            ++visited;
            for (int item : cells[size_t(y) * size_t(cols) + size_t(x)])
                consider(item);
        };
        for (int y = std::max(0, y0); y <= std::min(rows - 1, y1); ++y) {
            // Only the border of the square is walked: full top and bottom rows, and the two end
            // cells of the rows between. Inner cells belong to earlier rings.
            if (y == y0 || y == y1) {
                for (int x = std::max(0, x0); x <= std::min(cols - 1, x1); ++x)
                    visit(x, y);
            } else {
                if (x0 >= 0)
                    visit(x0, y);
                if (x1 < cols)
                    visit(x1, y);
            }
        }
    }
    // After a refusal the best so far is discarded, since not every candidate was compared.
    return refused ? -1 : best;
}
