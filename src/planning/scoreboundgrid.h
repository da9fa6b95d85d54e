#pragma once

#include <functional>
#include <vector>

#include "foundation/point2.h"
#include "foundation/rect2.h"

// The paths that may be chosen next in a score run, by the boxes of their
// vertices, in a uniform grid over weighted coordinates. A path's score is
// never below the weighted distance from the head to its box plus a bound
// of the other terms (the most they can take off), so the best path is
// found by looking at the boxes near the head first and stopping once no
// farther box can beat the best score found. The choice is the one a look
// at every path makes: the least score, the earliest path on a tie.
class ScoreBoundGrid {
public:
    // One box per item (by its position in the run); an empty box stands
    // for a path without prims, which scores 0 wherever the head is.
    ScoreBoundGrid(const std::vector<Rect2>& boxes, const std::vector<char>& empty, float weightX, float weightY);

    const Rect2& Box(int item) const { return boxes[size_t(item)]; }
    // Both answer whether the item changed state.
    bool Insert(int item);
    bool Remove(int item);

    // Scores one item: false when the scorer passes it over (the caller
    // then stops trusting the grid).
    using Scorer = std::function<bool(int item, float& score)>;
    // The least the terms beside travel can add to one item's score, with
    // the head at a point.
    using Offset = std::function<float(int item, const Point2& from)>;
    // The live item of least score (ties to the smaller item), -1 when
    // there is none or the scorer passed an item over (`refused` set).
    // `offsetMin` is not above the offset of any live item; `offsetMinAway`
    // not above that of any live item whose box does not hold the point.
    int Best(const Point2& from, float offsetMin, float offsetMinAway, const Offset& offset, const Scorer& score,
             bool& refused) const;

private:
    float BoxDistance(int item, const Point2& from) const;
    Point2 Weighted(const Point2& p) const { return Point2(p.x * wx, p.y * wy); }

    std::vector<Rect2> boxes;
    std::vector<char> empty;
    float wx;
    float wy;
    Point2 origin;
    float cell = 1.0f;
    float reach = 0.0f; // how far (weighted) a box of a cell's item reaches beyond the cell
    int cols = 1;
    int rows = 1;
    std::vector<int> cellOf;   // -1: kept on the list of large boxes
    std::vector<std::vector<int>> cells;
    std::vector<int> slot;     // position in its cell's (or the large list's), -1 when not live
    std::vector<int> large;    // live items whose boxes are too big for a cell
    std::vector<int> liveList; // every live item, in no order
    std::vector<int> liveSlot;
};
