/*
 * Measures how far moving outline edges can travel before they meet obstacle edges facing them.
 * Obstacles sit in a balanced tree ordered by span end, and nodes also carry the smallest span
 * start beneath them, so a search can drop subtrees lying wholly before or after the moving span.
 * Insertion refreshes those summaries on the way back up and may change the root, so callers must
 * keep the returned pointer. Tree and list searches share one pairwise test and therefore agree on
 * the gap.
 */
#include "geometry/dockedge.h"

#include <algorithm>
#include <cfloat>
#include <utility>

#include "foundation/intersections.h"

// The ends are put in span order here because the searches rely on it: for side 1, (5,8) and (5,2)
// become a span from 2 to 8 with key 8.
DockEdge::DockEdge(const Point2& p, const Point2& q, int s, bool wall) : side(s), isWall(wall)
{
    Point2 a = p;
    Point2 b = q;
    if (side < 2 ? a.y > b.y : a.x > b.x)
        std::swap(a, b);
    x0 = a.x;
    y0 = a.y;
    x1 = b.x;
    y1 = b.y;
    subtreeLo = SpanLo();
}

int DockEdge::Balance() const
{
    return (left ? left->height : 0) - (right ? right->height : 0);
}

// Both children must already be up to date. The smallest start can sit anywhere, since order
// follows the ends: 4..5 sorts before 0..9.
void DockEdge::Update()
{
    height = 1 + std::max(left ? left->height : 0, right ? right->height : 0);
    subtreeLo = SpanLo();
    if (left)
        subtreeLo = std::min(subtreeLo, left->subtreeLo);
    if (right)
        subtreeLo = std::min(subtreeLo, right->subtreeLo);
}

// Needs a right child. This node is updated before r, which now has it as a child; the prev/next
// chain stays valid because rotation keeps the key order.
DockEdge* DockEdge::RotateLeft()
{
    DockEdge* r = right;
    right = r->left;
    r->left = this;
    Update();
    r->Update();
    return r;
}

DockEdge* DockEdge::RotateRight()
{
    DockEdge* l = left;
    left = l->right;
    l->right = this;
    Update();
    l->Update();
    return l;
}

DockEdge* DockEdge::Insert(DockEdge* edge)
{
    if (edge->Key() <= Key()) {
        if (left) {
            left = left->Insert(edge);
        } else {
            // A new left leaf directly precedes this node, so it is linked between the old prev
            // and this one. Among equal keys the newest comes first.
            left = edge;
            edge->next = this;
            edge->prev = prev;
            if (prev)
                prev->next = edge;
            prev = edge;
        }
    } else {
        if (right) {
            right = right->Insert(edge);
        } else {
            right = edge;
            edge->prev = this;
            edge->next = next;
            if (next)
                next->prev = edge;
            next = edge;
        }
    }
    Update();
    // The kind of rotation follows the heavy child's own balance rather
    // than the new key: an equal key that went left of the right child
    // needs the double rotation although it does not compare below it.
    const int balance = Balance();
    // With keys 1, 3, 3 the second 3 goes left of the first: the balance is -2 here and +1 in the
    // right child, so both rotations run and the newer 3 becomes the root.
    if (balance < -1) {
        if (right->Balance() > 0)
            right = right->RotateRight();
        return RotateLeft();
    }
    if (balance >= 2) {
        if (left->Balance() < 0)
            left = left->RotateLeft();
        return RotateRight();
    }
    return this;
}

// A mover spanning 10..15 meets a wall spanning 0..10 but slides past an ordinary edge with that
// span.
bool DockEdge::SpansOverlap(const DockEdge& other) const
{
    if (isWall)
        return SpanLo() <= other.SpanHi() && other.SpanLo() <= SpanHi();
    return SpanLo() < other.SpanHi() && other.SpanLo() < SpanHi();
}

DockEdge* DockEdge::FindFirstOverlapping(const DockEdge& moving)
{
    // Nothing below starts before the moving span ends.
    if (subtreeLo > moving.SpanHi())
        return nullptr;
    // Keys on the left are at most this key: below the moving span's start
    // they end before it.
    if (left && Key() >= moving.SpanLo())
        if (DockEdge* found = left->FindFirstOverlapping(moving))
            return found;
    if (SpansOverlap(moving))
        return this;
    return right ? right->FindFirstOverlapping(moving) : nullptr;
}

bool DockEdge::GapFrom(const DockEdge& m, float& gap) const
{
    if (!SpansOverlap(m))
        return false;
    const float tol = ContactTolerance;
    bool behind = false;
    switch (side) {
    case 1: behind = std::max(x0, x1) < std::min(m.x0, m.x1) - tol; break;
    case 0: behind = std::min(x0, x1) > std::max(m.x0, m.x1) + tol; break;
    case 3: behind = std::max(y0, y1) < std::min(m.y0, m.y1) - tol; break;
    default: behind = std::min(y0, y1) > std::max(m.y0, m.y1) + tol; break;
    }
    if (behind)
        return false;
    const Point2 e0(x0, y0), e1(x1, y1), m0(m.x0, m.y0), m1(m.x1, m.y1);
    float g = 0.0f;
    bool measured = false;
    switch (side) {
    case 1: measured = SegmentDistanceAlongX(e0, e1, m0, m1, g); break;
    case 0: measured = SegmentDistanceAlongX(m0, m1, e0, e1, g); break;
    case 3: measured = SegmentDistanceAlongY(e0, e1, m0, m1, g); break;
    default: measured = SegmentDistanceAlongY(m0, m1, e0, e1, g); break;
    }
    // The negated comparison also rejects a gap that is not a number. A slight overlap, such as
    // -0.00005, passes and is reported as 0, so the mover is never sent backwards.
    if (!measured || !(g > -tol))
        return false;
    gap = std::max(g, 0.0f);
    return true;
}

void DockEdge::GapBelow(const DockEdge& moving, float& gap, bool& found) const
{
    if (subtreeLo > moving.SpanHi())
        return;
    if (left && Key() >= moving.SpanLo())
        left->GapBelow(moving, gap, found);
    float g = 0.0f;
    if (GapFrom(moving, g)) {
        found = true;
        gap = std::min(gap, g);
    }
    // No key test is needed on this side: the right child's own subtreeLo check ends the descent
    // when its spans start too late.
    if (right)
        right->GapBelow(moving, gap, found);
}

bool DockEdge::GapToEdge(const DockEdge& moving, float& gap) const
{
    // Every edge whose span overlaps the moving one is measured, in key
    // order, skipping the subtrees that end before the moving span starts
    // or begin after it ends.
    gap = FLT_MAX;
    bool found = false;
    GapBelow(moving, gap, found);
    return found;
}

bool DockEdge::GapToEdges(const std::vector<DockEdge>& moving, float& gap) const
{
    gap = FLT_MAX;
    bool found = false;
    for (const DockEdge& m : moving) {
        float g = 0.0f;
        if (GapToEdge(m, g)) {
            found = true;
            gap = std::min(gap, g);
        }
    }
    return found;
}

// Resetting subtreeLo to the own span is right only for an edge without children; moving a linked
// node would also break the key order.
void DockEdge::Translate(const Point2& offset)
{
    x0 += offset.x;
    x1 += offset.x;
    y0 += offset.y;
    y1 += offset.y;
    subtreeLo = SpanLo();
}

// Children go first, as their pointers are unreadable once this node is deleted. Nodes must come
// from new.
void DockEdge::DeleteTree()
{
    if (left)
        left->DeleteTree();
    if (right)
        right->DeleteTree();
    delete this;
}

// Needs no links or order among the obstacles. When nothing is met, gap stays at FLT_MAX and the
// result is false.
bool DockGapLinear(const std::vector<const DockEdge*>& obstacles, const std::vector<DockEdge>& moving,
                   float& gap)
{
    gap = FLT_MAX;
    bool found = false;
    for (const DockEdge& m : moving) {
        for (const DockEdge* e : obstacles) {
            float g = 0.0f;
            if (e->GapFrom(m, g)) {
                found = true;
                gap = std::min(gap, g);
            }
        }
    }
    return found;
}
