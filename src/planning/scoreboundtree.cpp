#include "planning/scoreboundtree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kLeafSize = 8;
constexpr float kNone = std::numeric_limits<float>::infinity();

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
    nodes.reserve(order.size() / (kLeafSize / 2) + size_t(kinds) + 1);
    for (int k = 0; k < kinds; ++k)
        if (start[size_t(k)] < start[size_t(k) + 1])
            roots[size_t(k)] = Build(start[size_t(k)], start[size_t(k) + 1], -1, k);
}

int ScoreBoundTree::Build(int first, int last, int parent, int kind)
{
    const int index = int(nodes.size());
    nodes.emplace_back();
    {
        Node& node = nodes.back();
        node.first = first;
        node.last = last;
        node.parent = parent;
        node.kind = kind;
        node.least.fill(kNone);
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
    return index;
}

void ScoreBoundTree::Refresh(int index)
{
    while (index >= 0) {
        Node& node = nodes[size_t(index)];
        node.live = 0;
        node.least.fill(kNone);
        if (node.low < 0) {
            for (int j = node.first; j < node.last; ++j) {
                const int item = order[size_t(j)];
                if (!isLive[size_t(item)])
                    continue;
                ++node.live;
                const Penalties& p = penalties[size_t(item)];
                for (size_t s = 0; s < node.least.size(); ++s)
                    node.least[s] = std::min(node.least[s], p[s]);
            }
        } else {
            for (int c : {node.low, node.high}) {
                const Node& child = nodes[size_t(c)];
                if (child.live == 0)
                    continue;
                node.live += child.live;
                for (size_t s = 0; s < node.least.size(); ++s)
                    node.least[s] = std::min(node.least[s], child.least[s]);
            }
        }
        index = node.parent;
    }
}

bool ScoreBoundTree::Insert(int item)
{
    const size_t i = size_t(item);
    if (isLive[i])
        return false;
    isLive[i] = 1;
    ++live;
    Refresh(leafOf[i]);
    return true;
}

bool ScoreBoundTree::Remove(int item)
{
    const size_t i = size_t(item);
    if (!isLive[i])
        return false;
    isLive[i] = 0;
    --live;
    Refresh(leafOf[i]);
    return true;
}

float ScoreBoundTree::BoxDistance(const Rect2& b, const Point2& from) const
{
    const float dx = std::max({0.0f, b.x - from.x, from.x - (b.x + b.w)}) * wx;
    const float dy = std::max({0.0f, b.y - from.y, from.y - (b.y + b.h)}) * wy;
    return std::sqrt(dx * dx + dy * dy);
}

float ScoreBoundTree::Bound(const Node& node, const Point2& from, float kindOffset) const
{
    // The sides of the boxes below that the head can be on: one when the
    // head lies outside the node's box on that axis.
    const Rect2& b = node.box;
    const bool before = from.x < b.x, beyond = from.x > b.x + b.w;
    const bool below = from.y < b.y, above = from.y > b.y + b.h;
    const int x0 = before ? 2 : 0, x1 = beyond ? 0 : 2;
    const int y0 = below ? 2 : 0, y1 = above ? 0 : 2;
    float least = kNone;
    for (int ix = x0; ix <= x1; ++ix)
        for (int iy = y0; iy <= y1; ++iy)
            least = std::min(least, node.least[size_t(ix * 3 + iy)]);
    return BoxDistance(b, from) + kindOffset + least;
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
        const Node& node = nodes[size_t(index)];
        if (node.live == 0)
            return;
        const float bound = Bound(node, from, kindOffset[size_t(node.kind)]);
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
