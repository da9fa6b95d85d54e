#pragma once

#include <array>
#include <functional>
#include <vector>

#include "foundation/point2.h"
#include "foundation/rect2.h"

// The paths that may be chosen next in a score run, by the boxes of their
// vertices, in one tree of boxes per kind of path. A path's score is never
// below the weighted distance from the head to its box plus the least its
// other terms can add: a bound of its kind (corners, turns) and a backlash
// penalty that depends on which side of the box the head is. Every tree
// node keeps, for its live paths, the least penalty for each side, and on
// each axis the ranges its boxes cover (gaps between them kept): a head
// that lies between two rows of boxes is before the one and beyond the
// other, never within a box's range, and its distance to either row
// counts. So a whole region is passed over once its distance and the
// sides the head can be on rule it out, also where the head's side makes
// far paths cheaper than near ones. Nodes are looked at in the order of
// their bounds until no bound can beat the best score found. The choice is
// the one a look at every path makes: the least score, the earliest path
// on a tie.
class ScoreBoundTree {
public:
    // Least backlash penalty by the head's side of a box, [ix * 3 + iy]:
    // 0 the head beyond the box's far side, 1 within its range, 2 before it.
    using Penalties = std::array<float, 9>;

    // One box per item (by its position in the run); an empty box stands
    // for a path without prims, which scores 0 wherever the head is. Each
    // item has a kind below `kinds` and its penalties.
    ScoreBoundTree(const std::vector<Rect2>& boxes, const std::vector<char>& empty, const std::vector<int>& kindOf,
                   int kinds, const std::vector<Penalties>& penalties, float weightX, float weightY);

    // What the searches have cost so far, summed over the calls of Best.
    struct Stats {
        long long searches = 0; // calls of Best
        long long nodes = 0;    // nodes taken from the queue
        long long items = 0;    // items looked at
        long long scored = 0;   // items the scorer ran for
        Stats& operator+=(const Stats& o)
        {
            searches += o.searches;
            nodes += o.nodes;
            items += o.items;
            scored += o.scored;
            return *this;
        }
    };

    const Rect2& Box(int item) const { return boxes[size_t(item)]; }
    const Stats& SearchStats() const { return stats; }
    // Both answer whether the item changed state.
    bool Insert(int item);
    bool Remove(int item);

    // Scores one item: false when the scorer passes it over (the caller
    // then stops trusting the tree).
    using Scorer = std::function<bool(int item, float& score)>;
    // The least the terms beside travel can add to one item's score, with
    // the head at a point.
    using Offset = std::function<float(int item, const Point2& from)>;
    // The live item of least score (ties to the smaller item), -1 when
    // there is none or the scorer passed an item over (`refused` set).
    // `kindOffset[k]` is not above the offset of any item of kind k less
    // its penalty.
    int Best(const Point2& from, const std::vector<float>& kindOffset, const Offset& offset, const Scorer& score,
             bool& refused) const;

private:
    // One stretch of an axis covered by item boxes.
    struct Span {
        float low = 0.0f;
        float high = 0.0f;
    };
    // The ranges the boxes of a node's items cover on one axis, and the
    // last low edge and first high edge among them.
    struct Coverage {
        int first = 0; // spans[first, first + count), sorted, apart
        int count = 0;
        float lastLow = 0.0f;
        float firstHigh = 0.0f;
    };
    // For each side of the items' ranges the head can be on along one axis
    // ([0] beyond, [1] within, [2] before): whether some item has the head
    // on that side, and the least distance along the axis to such an item.
    struct AxisSides {
        bool possible[3] = {false, false, false};
        float distance[3] = {0.0f, 0.0f, 0.0f};
    };

    // What a search reads of a node. What changes as items come and go
    // (the live count, the least penalties) and the links a change climbs
    // lie in arrays of their own: an insert or a removal walks a leaf's
    // ancestors, and each step then reads a few bytes next to those of
    // the other nodes near the root rather than a record of its own.
    struct Node {
        Rect2 box;          // of every item below, live or not
        Coverage cover[2];  // x and y, of every item below
        int first = 0;      // the items below: order[first, last)
        int last = 0;
        int low = -1;       // children, -1 for a leaf
        int high = -1;
        int kind = 0;
    };

    int Build(int first, int last, int parent, int kind);
    void MakeCoverage(int node);
    // The leaf's least penalties and those of its ancestors after an item
    // below came (its penalties) or went (null), as far up as they change.
    void RefreshLeast(int leaf, const Penalties* added);
    AxisSides Sides(const Coverage& cover, float at) const;
    float Bound(int node, const Point2& from, float kindOffset) const;
    float BoxDistance(const Rect2& b, const Point2& from) const;

    std::vector<Rect2> boxes;
    std::vector<char> empty;
    std::vector<int> kindOf;
    std::vector<Penalties> penalties;
    float wx;
    float wy;
    bool sided = false; // some item has a penalty: the nodes keep their ranges
    std::vector<char> isLive;
    std::vector<int> order;  // items grouped by tree leaf
    std::vector<int> leafOf; // -1 for empty items
    std::vector<Node> nodes;
    std::vector<int> parentOf;      // by node, -1 for a root
    std::vector<int> liveBelow;     // by node: live items below
    std::vector<Penalties> leastBelow; // by node, kept when sided: least penalty by side among the live items below
    std::vector<Span> spans; // of every node's covers
    std::vector<int> roots;  // one per kind, -1 when the kind has no item
    std::vector<int> emptyItems;
    int live = 0;
    mutable std::vector<std::pair<float, int>> heap;
    mutable Stats stats;
};
