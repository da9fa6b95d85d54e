#include "planning/scoreboundtree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kLeafSize = 8;
constexpr float kNone = std::numeric_limits<float>::infinity();
// A node keeps at most this many ranges per axis; beyond, the narrowest
// gaps are closed (a head in a closed gap counts as within a range, which
// only loosens that node's bound).
constexpr size_t kMaxSpans = 32;

} // namespace

ScoreBoundTree::ScoreBoundTree(const std::vector<Rect2>& itemBoxes, const std::vector<char>& emptyItemFlags,
                               const std::vector<int>& itemKinds, int kindCount,
                               const std::vector<Penalties>& itemPenalties, float weightX, float weightY)
    : boxes(itemBoxes)
    , empty(emptyItemFlags)
    , kindOf(itemKinds)
    , penalties(itemPenalties)
    , wx(weightX)
    , wy(weightY)
{
    const size_t n = boxes.size();
    const int kinds = std::max(1, kindCount);
    empty.resize(n, 0);
    kindOf.resize(n, 0);
    penalties.resize(n, Penalties{});
    for (const Penalties& p : penalties)
        for (float v : p)
            if (v != 0.0f)
                sided = true;
    isLive.assign(n, 0);
    leafOf.assign(n, -1);
    roots.assign(size_t(kinds), -1);
    for (int& k : kindOf)
        k = std::min(kinds - 1, std::max(0, k));
    // Items grouped by kind, each kind's run becoming one tree.
    std::vector<int> start(size_t(kinds) + 1, 0);
    for (size_t i = 0; i < n; ++i)
        if (!empty[i])
            ++start[size_t(kindOf[i]) + 1];
    for (int k = 0; k < kinds; ++k)
        start[size_t(k) + 1] += start[size_t(k)];
    order.assign(size_t(start[size_t(kinds)]), 0);
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        if (empty[i])
            emptyItems.push_back(int(i));
        else
            order[size_t(fill[size_t(kindOf[i])]++)] = int(i);
    }
    const size_t nodeCount = order.size() / (kLeafSize / 2) + size_t(kinds) + 1;
    nodes.reserve(nodeCount);
    parentOf.reserve(nodeCount);
    liveBelow.reserve(nodeCount);
    if (sided)
        leastBelow.reserve(nodeCount);
    for (int k = 0; k < kinds; ++k)
        if (start[size_t(k)] < start[size_t(k) + 1])
            roots[size_t(k)] = Build(start[size_t(k)], start[size_t(k) + 1], -1, k);
}

int ScoreBoundTree::Build(int first, int last, int parent, int kind)
{
    const int index = int(nodes.size());
    nodes.emplace_back();
    parentOf.push_back(parent);
    liveBelow.push_back(0);
    if (sided) {
        leastBelow.emplace_back();
        leastBelow.back().fill(kNone);
    }
    {
        Node& node = nodes.back();
        node.first = first;
        node.last = last;
        node.kind = kind;
        node.box = boxes[size_t(order[size_t(first)])];
        for (int j = first + 1; j < last; ++j) {
            const Rect2& b = boxes[size_t(order[size_t(j)])];
            node.box.IncludePoint(Point2(b.x, b.y));
            node.box.IncludePoint(Point2(b.x + b.w, b.y + b.h));
        }
    }
    if (last - first <= kLeafSize) {
        for (int j = first; j < last; ++j)
            leafOf[size_t(order[size_t(j)])] = index;
        if (sided)
            MakeCoverage(index);
        return index;
    }
    // Split at the median centre along the longer (weighted) side.
    const Rect2 box = nodes[size_t(index)].box;
    const bool alongX = box.w * wx >= box.h * wy;
    const int mid = first + (last - first) / 2;
    auto centre = [&](int item) {
        const Rect2& b = boxes[size_t(item)];
        return alongX ? b.x + 0.5f * b.w : b.y + 0.5f * b.h;
    };
    std::nth_element(order.begin() + first, order.begin() + mid, order.begin() + last, [&](int a, int b) {
        const float ca = centre(a), cb = centre(b);
        return ca < cb || (ca == cb && a < b);
    });
    const int low = Build(first, mid, index, kind);
    const int high = Build(mid, last, index, kind);
    nodes[size_t(index)].low = low;
    nodes[size_t(index)].high = high;
    if (sided)
        MakeCoverage(index);
    return index;
}

void ScoreBoundTree::MakeCoverage(int index)
{
    Node& node = nodes[size_t(index)];
    for (int axis = 0; axis < 2; ++axis) {
        std::vector<Span> ranges;
        Coverage& cover = node.cover[axis];
        if (node.low < 0) {
            cover.lastLow = -kNone;
            cover.firstHigh = kNone;
            for (int j = node.first; j < node.last; ++j) {
                const Rect2& b = boxes[size_t(order[size_t(j)])];
                // The same sums BoxDistance makes, so that a head on an
                // edge is within the range here as there.
                const Span r = axis == 0 ? Span{b.x, b.x + b.w} : Span{b.y, b.y + b.h};
                ranges.push_back(r);
                cover.lastLow = std::max(cover.lastLow, r.low);
                cover.firstHigh = std::min(cover.firstHigh, r.high);
            }
        } else {
            const Coverage& a = nodes[size_t(node.low)].cover[axis];
            const Coverage& b = nodes[size_t(node.high)].cover[axis];
            ranges.assign(spans.begin() + a.first, spans.begin() + a.first + a.count);
            ranges.insert(ranges.end(), spans.begin() + b.first, spans.begin() + b.first + b.count);
            cover.lastLow = std::max(a.lastLow, b.lastLow);
            cover.firstHigh = std::min(a.firstHigh, b.firstHigh);
        }
        std::sort(ranges.begin(), ranges.end(), [](const Span& p, const Span& q) { return p.low < q.low; });
        std::vector<Span> merged;
        for (const Span& r : ranges) {
            if (!merged.empty() && r.low <= merged.back().high)
                merged.back().high = std::max(merged.back().high, r.high);
            else
                merged.push_back(r);
        }
        if (merged.size() > kMaxSpans) {
            // Keep the widest gaps (the earlier of equal ones).
            std::vector<size_t> gaps(merged.size() - 1);
            for (size_t k = 0; k < gaps.size(); ++k)
                gaps[k] = k;
            std::stable_sort(gaps.begin(), gaps.end(), [&](size_t p, size_t q) {
                return merged[p + 1].low - merged[p].high > merged[q + 1].low - merged[q].high;
            });
            std::vector<char> kept(gaps.size(), 0);
            for (size_t k = 0; k + 1 < kMaxSpans; ++k)
                kept[gaps[k]] = 1;
            std::vector<Span> fewer{merged.front()};
            for (size_t k = 0; k < gaps.size(); ++k) {
                if (kept[k])
                    fewer.push_back(merged[k + 1]);
                else
                    fewer.back().high = std::max(fewer.back().high, merged[k + 1].high);
            }
            merged.swap(fewer);
        }
        cover.first = int(spans.size());
        cover.count = int(merged.size());
        spans.insert(spans.end(), merged.begin(), merged.end());
    }
}

ScoreBoundTree::AxisSides ScoreBoundTree::Sides(const Coverage& cover, float at) const
{
    AxisSides sides;
    const Span* begin = spans.data() + cover.first;
    const Span* end = begin + cover.count;
    const Span* next = std::lower_bound(begin, end, at, [](const Span& s, float v) { return s.high < v; });
    if (next != end && next->low <= at) {
        // Within a range: some item may have the head within its own range,
        // others on either side, all at no distance along this axis.
        sides.possible[1] = true;
        sides.possible[2] = cover.lastLow > at;
        sides.possible[0] = cover.firstHigh < at;
        return sides;
    }
    // In a gap (or outside them all): every item lies wholly on one side,
    // at least as far as the range next to the head on that side.
    if (next != end) {
        sides.possible[2] = true;
        sides.distance[2] = next->low - at;
    }
    if (next != begin) {
        sides.possible[0] = true;
        sides.distance[0] = at - (next - 1)->high;
    }
    return sides;
}

void ScoreBoundTree::RefreshLeast(int index, const Penalties* added)
{
    // A min over the live items below is the same whichever way it is
    // formed: an item that comes lowers what it undercuts, one that goes
    // makes its nodes look at what is left. Once a node's least stays as
    // it was, so do its ancestors'.
    while (index >= 0) {
        Penalties& least = leastBelow[size_t(index)];
        Penalties next = least;
        if (added) {
            for (size_t s = 0; s < next.size(); ++s)
                next[s] = std::min(next[s], (*added)[s]);
        } else {
            next.fill(kNone);
            const Node& node = nodes[size_t(index)];
            if (node.low < 0) {
                for (int j = node.first; j < node.last; ++j) {
                    const int item = order[size_t(j)];
                    if (!isLive[size_t(item)])
                        continue;
                    const Penalties& p = penalties[size_t(item)];
                    for (size_t s = 0; s < next.size(); ++s)
                        next[s] = std::min(next[s], p[s]);
                }
            } else {
                for (int c : {node.low, node.high}) {
                    if (liveBelow[size_t(c)] == 0)
                        continue;
                    const Penalties& p = leastBelow[size_t(c)];
                    for (size_t s = 0; s < next.size(); ++s)
                        next[s] = std::min(next[s], p[s]);
                }
            }
        }
        if (next == least)
            return;
        least = next;
        index = parentOf[size_t(index)];
    }
}

bool ScoreBoundTree::Insert(int item)
{
    const size_t i = size_t(item);
    if (isLive[i])
        return false;
    isLive[i] = 1;
    ++live;
    for (int n = leafOf[i]; n >= 0; n = parentOf[size_t(n)])
        ++liveBelow[size_t(n)];
    if (sided && leafOf[i] >= 0)
        RefreshLeast(leafOf[i], &penalties[i]);
    return true;
}

bool ScoreBoundTree::Remove(int item)
{
    const size_t i = size_t(item);
    if (!isLive[i])
        return false;
    isLive[i] = 0;
    --live;
    for (int n = leafOf[i]; n >= 0; n = parentOf[size_t(n)])
        --liveBelow[size_t(n)];
    if (sided && leafOf[i] >= 0)
        RefreshLeast(leafOf[i], nullptr);
    return true;
}

float ScoreBoundTree::BoxDistance(const Rect2& b, const Point2& from) const
{
    const float dx = std::max({0.0f, b.x - from.x, from.x - (b.x + b.w)}) * wx;
    const float dy = std::max({0.0f, b.y - from.y, from.y - (b.y + b.h)}) * wy;
    return std::sqrt(dx * dx + dy * dy);
}

float ScoreBoundTree::Bound(int index, const Point2& from, float kindOffset) const
{
    const Node& node = nodes[size_t(index)];
    // Without penalties only the distance counts, and the box's is near
    // enough to what the ranges would give.
    if (!sided)
        return BoxDistance(node.box, from) + kindOffset;
    // Each side the head can be on, with the distance and the least
    // penalty of the items it is on that side of.
    const AxisSides sx = Sides(node.cover[0], from.x);
    const AxisSides sy = Sides(node.cover[1], from.y);
    float least = kNone;
    for (int ix = 0; ix < 3; ++ix) {
        if (!sx.possible[ix])
            continue;
        for (int iy = 0; iy < 3; ++iy) {
            if (!sy.possible[iy])
                continue;
            const float penalty = leastBelow[size_t(index)][size_t(ix * 3 + iy)];
            if (penalty == kNone)
                continue;
            const float dx = sx.distance[ix] * wx;
            const float dy = sy.distance[iy] * wy;
            least = std::min(least, std::sqrt(dx * dx + dy * dy) + penalty);
        }
    }
    return least + kindOffset;
}

int ScoreBoundTree::Best(const Point2& from, const std::vector<float>& kindOffset, const Offset& offset,
                         const Scorer& score, bool& refused) const
{
    refused = false;
    ++stats.searches;
    if (live == 0)
        return -1;
    int best = -1;
    float bestScore = 0.0f;
    // Rounding in the scorer's own sums must never let a bound pass over
    // a path that ties.
    auto slack = [&]() { return 1e-3f + std::fabs(bestScore) * 1e-5f; };
    auto beaten = [&](float bound) { return best >= 0 && bound > bestScore + slack(); };
    auto consider = [&](int item) {
        if (refused)
            return;
        ++stats.items;
        if (best >= 0) {
            const float travel = empty[size_t(item)] ? 0.0f : BoxDistance(boxes[size_t(item)], from);
            if (beaten(travel + offset(item, from)))
                return;
        }
        float s = 0.0f;
        ++stats.scored;
        if (!score(item, s)) {
            refused = true;
            return;
        }
        if (best < 0 || s < bestScore || (s == bestScore && item < best)) {
            best = item;
            bestScore = s;
        }
    };
    for (int item : emptyItems)
        if (isLive[size_t(item)])
            consider(item);

    // Nodes by their bounds, least first (a heap of negated bounds).
    heap.clear();
    auto push = [&](int index) {
        if (liveBelow[size_t(index)] == 0)
            return;
        const float bound = Bound(index, from, kindOffset[size_t(nodes[size_t(index)].kind)]);
        if (beaten(bound))
            return;
        heap.emplace_back(-bound, index);
        std::push_heap(heap.begin(), heap.end());
    };
    for (int root : roots)
        if (root >= 0)
            push(root);
    while (!heap.empty() && !refused) {
        std::pop_heap(heap.begin(), heap.end());
        const auto [negBound, index] = heap.back();
        heap.pop_back();
        if (beaten(-negBound))
            break;
        ++stats.nodes;
        const Node& node = nodes[size_t(index)];
        if (node.low >= 0) {
            push(node.low);
            push(node.high);
            continue;
        }
        for (int j = node.first; j < node.last && !refused; ++j) {
            const int item = order[size_t(j)];
            if (isLive[size_t(item)])
                consider(item);
        }
    }
    return refused ? -1 : best;
}
