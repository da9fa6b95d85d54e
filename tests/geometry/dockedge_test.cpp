// The docking edge tree against a plain list: after every insert the tree
// is an AVL tree, its prev/next chain runs through all nodes in key order,
// and its searches answer as the end-to-end scan over the same edges does.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/dockedge.h"

namespace {

// Checks heights, balance, key order and the smallest span start below
// every node; appends the nodes in order.
int CheckSubtree(const DockEdge* node, std::vector<const DockEdge*>& inOrder, bool& ok)
{
    if (!node)
        return 0;
    const int lh = CheckSubtree(node->left, inOrder, ok);
    inOrder.push_back(node);
    const int rh = CheckSubtree(node->right, inOrder, ok);
    if (std::abs(lh - rh) > 1 || node->Height() != 1 + std::max(lh, rh))
        ok = false;
    if (node->left && node->left->Key() > node->Key())
        ok = false;
    // Rotations can carry an equal key to the right.
    if (node->right && node->right->Key() < node->Key())
        ok = false;
    float lo = node->SpanLo();
    if (node->left)
        lo = std::min(lo, node->left->SubtreeSpanLo());
    if (node->right)
        lo = std::min(lo, node->right->SubtreeSpanLo());
    if (lo != node->SubtreeSpanLo())
        ok = false;
    return 1 + std::max(lh, rh);
}

// An edge facing `side` across the span [lo, hi] at `at` along the movement,
// slanted by `slant`.
DockEdge MakeEdge(int side, float lo, float hi, float at, float slant, bool wall = false)
{
    if (side < 2)
        return DockEdge(Point2(at, lo), Point2(at + slant, hi), side, wall);
    return DockEdge(Point2(lo, at), Point2(hi, at + slant), side, wall);
}

TEST(DockEdgeTree, StaysBalancedChainedAndAnswersAsTheLinearScan)
{
    for (int treeSide = 0; treeSide < 4; ++treeSide) {
        std::mt19937 random(1234u + unsigned(treeSide));
        // Few distinct ends, so that many keys are equal.
        std::uniform_int_distribution<int> end(0, 40);
        std::uniform_int_distribution<int> at(0, 200);
        std::uniform_int_distribution<int> slant(-3, 3);
        DockEdgeTree tree(new DockEdge(MakeEdge(treeSide, 0.0f, 40.0f, treeSide == 0 || treeSide == 2 ? 0 : 200, 0, true)));
        std::vector<const DockEdge*> all = {tree.get()};
        const int movingSide = treeSide ^ 1;
        for (int k = 0; k < 300; ++k) {
            int a = end(random);
            int b = end(random);
            if (a == b)
                b = a + 1;
            auto* edge = new DockEdge(MakeEdge(treeSide, float(std::min(a, b)), float(std::max(a, b)),
                                               float(at(random)), float(slant(random)) * 0.5f));
            all.push_back(edge);
            DockEdge* root = tree.release();
            tree.reset(root->Insert(edge));

            std::vector<const DockEdge*> inOrder;
            bool ok = true;
            CheckSubtree(tree.get(), inOrder, ok);
            ASSERT_TRUE(ok) << "side " << treeSide << " insert " << k;
            ASSERT_EQ(inOrder.size(), all.size());
            const DockEdge* first = tree.get();
            while (first->prev)
                first = first->prev;
            size_t i = 0;
            for (const DockEdge* e = first; e; e = e->next, ++i) {
                ASSERT_LT(i, inOrder.size());
                ASSERT_EQ(e, inOrder[i]) << "side " << treeSide << " insert " << k << " node " << i;
                if (e->next) {
                    ASSERT_EQ(e->next->prev, e);
                }
            }
            ASSERT_EQ(i, inOrder.size());

            // Moving edges of every length, ends on and between the others'.
            for (int q = 0; q < 4; ++q) {
                const float lo = float(end(random)) - 0.5f * float(q % 2);
                const float hi = lo + float(q) * 3.0f + 0.5f;
                const std::vector<DockEdge> moving = {
                    MakeEdge(movingSide, lo, hi, float(at(random)), float(slant(random))),
                    MakeEdge(movingSide, hi, hi + 2.0f, float(at(random)), 0.0f)};

                const DockEdge* expectedFirst = nullptr;
                for (const DockEdge* e : inOrder)
                    if (e->SpansOverlap(moving[0])) {
                        expectedFirst = e;
                        break;
                    }
                EXPECT_EQ(tree->FindFirstOverlapping(moving[0]), expectedFirst);

                float treeGap = 0.0f;
                float linearGap = 0.0f;
                const bool treeFound = tree->GapToEdges(moving, treeGap);
                const bool linearFound = DockGapLinear(all, moving, linearGap);
                ASSERT_EQ(treeFound, linearFound) << "side " << treeSide << " insert " << k;
                if (linearFound) {
                    EXPECT_EQ(treeGap, linearGap) << "side " << treeSide << " insert " << k;
                }
            }
        }
    }
}

TEST(DockEdgeTree, AWallCountsTouchingSpansAndEdgesDoNot)
{
    const DockEdge wall = MakeEdge(0, 0.0f, 10.0f, 0.0f, 0.0f, true);
    const DockEdge edge = MakeEdge(0, 0.0f, 10.0f, 5.0f, 0.0f);
    const DockEdge above = MakeEdge(1, 10.0f, 12.0f, 20.0f, 0.0f);
    const DockEdge inside = MakeEdge(1, 9.0f, 12.0f, 20.0f, 0.0f);
    EXPECT_TRUE(wall.SpansOverlap(above));
    EXPECT_FALSE(edge.SpansOverlap(above));
    EXPECT_TRUE(edge.SpansOverlap(inside));
}

TEST(DockEdgeTree, AnEdgeJustPastAnObstacleTouchesItAndOneWellPastItDoesNot)
{
    // An obstacle facing +X at x = 3.3; a shape moving towards -X whose
    // leading edge lies at the given x.
    struct Case {
        float movingX;
        bool found;
        float gap;
    };
    const Case cases[] = {
        {3.3f - 3e-7f, true, 0.0f},   // a float translation's rounding beyond it: contact
        {3.3f - 5e-5f, true, 0.0f},
        {3.3f, true, 0.0f},
        {5.3f, true, 2.0f},
        {3.2f, false, 0.0f},           // clearly beyond: it lies behind
    };
    const DockEdge obstacle = MakeEdge(0, 0.0f, 10.0f, 3.3f, 0.0f);
    for (const Case& c : cases) {
        const DockEdge moving = MakeEdge(1, 2.0f, 8.0f, c.movingX, 0.0f);
        float gap = -1.0f;
        EXPECT_EQ(obstacle.GapFrom(moving, gap), c.found) << c.movingX;
        if (c.found) {
            EXPECT_NEAR(gap, c.gap, 1e-5f) << c.movingX;
        }
    }
}

} // namespace
