#pragma once

#include <memory>
#include <vector>

#include "foundation/point2.h"

// One straight edge of an outline, or the work area's wall, facing `side`
// (0 +X, 1 -X, 2 +Y, 3 -Y: the direction its outside looks to). The ends
// are ordered along the span: by y for sides 0 and 1 (edges met when moving
// along X), by x for sides 2 and 3.
//
// An edge is also a node of the edge tree that holds the obstacles of a
// docking run: a search tree ordered by the key (the far end of the span,
// equal keys to the left), kept balanced by AVL rotations, every node also
// linked into a prev/next chain in key order. All edges of one tree face
// the same side. A tree owns its nodes; DeleteTree frees them.
class DockEdge {
public:
    DockEdge(const Point2& p, const Point2& q, int side, bool isWall = false);

    // Inserts `edge` (a new node without links) below this node and returns
    // the root of this subtree after rebalancing.
    DockEdge* Insert(DockEdge* edge);
    // Whether the spans overlap with a positive length; when this edge is
    // the wall, spans that only touch count too.
    bool SpansOverlap(const DockEdge& other) const;
    // The first node in key order, at or below this one, whose span
    // overlaps `moving`; null when none does.
    DockEdge* FindFirstOverlapping(const DockEdge& moving);
    // The smallest gap along the movement from `moving` to an edge of this
    // tree ahead of it; false when it meets none.
    bool GapToEdge(const DockEdge& moving, float& gap) const;
    // The smallest gap over all moving edges; false when none meets an edge.
    bool GapToEdges(const std::vector<DockEdge>& moving, float& gap) const;
    // The gap from `moving` to this one edge alone (the tree's side being
    // this edge's side); false when the spans do not overlap, when this
    // edge lies behind the moving one, or when it is farther behind than
    // the contact tolerance.
    bool GapFrom(const DockEdge& moving, float& gap) const;
    // Moves both ends; for the edges of a moving shape, which sit in no tree.
    void Translate(const Point2& offset);
    // Deletes this node and both subtrees.
    void DeleteTree();

    float Key() const { return side < 2 ? y1 : x1; }
    float SpanLo() const { return side < 2 ? y0 : x0; }
    float SpanHi() const { return Key(); }
    int Height() const { return height; }
    // Height of the left subtree minus that of the right.
    int Balance() const;
    // The smallest span start in the subtree below and including this node.
    float SubtreeSpanLo() const { return subtreeLo; }

    // A moving edge whose far side lies this little beyond an obstacle
    // touches it: a shape moved by a gap measured in single precision can
    // end a few 1e-7 mm past what it was measured against.
    static constexpr float ContactTolerance = 1e-4f;

    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    DockEdge* left = nullptr;  // owned by the tree
    DockEdge* right = nullptr; // owned by the tree
    DockEdge* prev = nullptr;  // neighbours in key order, not owned
    DockEdge* next = nullptr;
    int side = 0;
    bool isWall = false;

private:
    void Update();
    DockEdge* RotateLeft();
    DockEdge* RotateRight();
    void GapBelow(const DockEdge& moving, float& gap, bool& found) const;

    int height = 1;
    float subtreeLo = 0.0f;
};

// Frees a whole edge tree through its root.
struct DockEdgeTreeDeleter {
    void operator()(DockEdge* root) const
    {
        if (root)
            root->DeleteTree();
    }
};
using DockEdgeTree = std::unique_ptr<DockEdge, DockEdgeTreeDeleter>;

// The gap search done end to end over a plain list of obstacle edges: the
// reference the tree search is checked and timed against.
bool DockGapLinear(const std::vector<const DockEdge*>& obstacles, const std::vector<DockEdge>& moving,
                   float& gap);
