#include <gtest/gtest.h>

#include "planning/cutordergraph.h"

namespace {

// Keys are addresses of objects the graph never touches.
int k[8];

// The mirror invariant: B is a prerequisite of A exactly when A is a
// dependent of B, and no node is its own neighbour.
void ExpectConsistent(const CutOrderGraph& g)
{
    for (const auto& e : g.nodes) {
        CutOrderGraphNode* n = e.second.get();
        EXPECT_EQ(n->key, e.first);
        EXPECT_FALSE(n->prerequisites.contains(n));
        EXPECT_FALSE(n->dependents.contains(n));
        for (CutOrderGraphNode* p : n->prerequisites) {
            ASSERT_EQ(g.FindNode(p->key), p) << "prerequisite not in the graph";
            EXPECT_TRUE(p->dependents.contains(n));
        }
        for (CutOrderGraphNode* d : n->dependents) {
            ASSERT_EQ(g.FindNode(d->key), d) << "dependent not in the graph";
            EXPECT_TRUE(d->prerequisites.contains(n));
        }
    }
    for (CutOrderGraphNode* r : g.roots)
        EXPECT_EQ(g.FindNode(r->key), r) << "root not in the graph";
}

} // namespace

TEST(CutOrderGraphTest, AddEdgeCreatesMissingNodesWithTheirKinds)
{
    CutOrderGraph g;
    g.CreateNode(&k[0], CutOrderGraphNode::OrderingNode);
    g.AddEdge(&k[1], CutOrderGraphNode::CutItem, &k[0], CutOrderGraphNode::CutItem);
    ASSERT_EQ(g.NodeCount(), 2);
    // An existing node keeps its kind; a new one takes the given kind.
    EXPECT_EQ(g.FindNode(&k[0])->kind, quint32(CutOrderGraphNode::OrderingNode));
    EXPECT_EQ(g.FindNode(&k[1])->kind, quint32(CutOrderGraphNode::CutItem));
    EXPECT_TRUE(g.FindNode(&k[1])->prerequisites.contains(g.FindNode(&k[0])));
    EXPECT_EQ(g.FindNode(&k[7]), nullptr);
    ExpectConsistent(g);
}

TEST(CutOrderGraphTest, CompletingFreesDependentsOnlyWithTheirLastPrerequisite)
{
    // k2 waits for k0 and k1; k3 waits for k0 only.
    CutOrderGraph g;
    g.AddEdge(&k[2], 0, &k[0], 0);
    g.AddEdge(&k[2], 0, &k[1], 0);
    g.AddEdge(&k[3], 0, &k[0], 0);
    g.CreateNode(&k[4], 1); // no edges
    g.CollectRoots();
    EXPECT_EQ(g.roots, (CutOrderGraph::NodeSet{g.FindNode(&k[0]), g.FindNode(&k[1]), g.FindNode(&k[4])}));

    CutOrderGraphNode* n2 = g.FindNode(&k[2]);
    CutOrderGraphNode* n3 = g.FindNode(&k[3]);
    CutOrderGraph::NodeSet free;
    g.CompleteNode(&k[0], free);
    EXPECT_EQ(free, CutOrderGraph::NodeSet{n3});
    EXPECT_EQ(g.FindNode(&k[0]), nullptr);
    ExpectConsistent(g);

    free.clear();
    g.CompleteNode(&k[1], free);
    EXPECT_EQ(free, CutOrderGraph::NodeSet{n2});
    EXPECT_TRUE(g.roots.contains(n2));
    EXPECT_TRUE(g.roots.contains(n3));
    ExpectConsistent(g);

    // A key without a node changes nothing.
    free.clear();
    g.CompleteNode(&k[7], free);
    EXPECT_TRUE(free.isEmpty());
    EXPECT_EQ(g.NodeCount(), 3);
}

TEST(CutOrderGraphTest, RemoveNodeUnlinksWithoutFreeing)
{
    CutOrderGraph g;
    g.AddEdge(&k[1], 0, &k[0], 0);
    g.CollectRoots();
    g.RemoveNode(&k[0]);
    EXPECT_EQ(g.FindNode(&k[0]), nullptr);
    EXPECT_TRUE(g.FindNode(&k[1])->prerequisites.isEmpty());
    // Roots are rebuilt by CollectRoots, not by the removal.
    EXPECT_FALSE(g.roots.contains(g.FindNode(&k[1])));
    ExpectConsistent(g);
    g.CollectRoots();
    EXPECT_TRUE(g.roots.contains(g.FindNode(&k[1])));
}

TEST(CutOrderGraphTest, ReplaceNodeKeepsNewRelationsAndAddsOldOnes)
{
    // old k0: after k1, before k2. new k3: already after k4.
    CutOrderGraph g;
    g.AddEdge(&k[0], 0, &k[1], 0);
    g.AddEdge(&k[2], 0, &k[0], 0);
    g.AddEdge(&k[3], 0, &k[4], 0);
    g.ReplaceNode(&k[0], &k[3]);
    EXPECT_EQ(g.FindNode(&k[0]), nullptr);
    CutOrderGraphNode* n = g.FindNode(&k[3]);
    EXPECT_EQ(n->prerequisites, (CutOrderGraph::NodeSet{g.FindNode(&k[1]), g.FindNode(&k[4])}));
    EXPECT_EQ(n->dependents, CutOrderGraph::NodeSet{g.FindNode(&k[2])});
    ExpectConsistent(g);

    // Needs both nodes.
    g.ReplaceNode(&k[3], &k[7]);
    EXPECT_NE(g.FindNode(&k[3]), nullptr);
}

TEST(CutOrderGraphTest, ReplaceNodeNeverMakesTheNewNodeItsOwnNeighbour)
{
    struct Case {
        const char* name;
        bool oldAfterNew; // old waits for new
        bool newAfterOld; // new waits for old
    };
    const Case cases[] = {{"old after new", true, false}, {"new after old", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutOrderGraph g;
        g.CreateNode(&k[0], 0);
        g.CreateNode(&k[1], 0);
        if (c.oldAfterNew)
            g.AddEdge(&k[0], 0, &k[1], 0);
        if (c.newAfterOld)
            g.AddEdge(&k[1], 0, &k[0], 0);
        g.AddEdge(&k[0], 0, &k[2], 0);
        g.ReplaceNode(&k[0], &k[1]);
        CutOrderGraphNode* n = g.FindNode(&k[1]);
        ASSERT_NE(n, nullptr);
        ExpectConsistent(g);
        EXPECT_EQ(n->prerequisites, CutOrderGraph::NodeSet{g.FindNode(&k[2])});
        // The node can still be completed and is then gone for good.
        CutOrderGraph::NodeSet free;
        g.CompleteNode(&k[2], free);
        EXPECT_EQ(free, CutOrderGraph::NodeSet{n});
    }
    // Replacing a node by itself keeps it.
    CutOrderGraph g;
    g.CreateNode(&k[0], 0);
    g.ReplaceNode(&k[0], &k[0]);
    EXPECT_NE(g.FindNode(&k[0]), nullptr);
}

TEST(CutOrderGraphTest, RekeyAndRecreateLeaveNoDanglingNeighbours)
{
    CutOrderGraph g;
    g.AddEdge(&k[1], 0, &k[0], 0);
    g.RekeyNode(&k[0], &k[5]);
    EXPECT_EQ(g.FindNode(&k[0]), nullptr);
    ASSERT_NE(g.FindNode(&k[5]), nullptr);
    EXPECT_EQ(g.FindNode(&k[5])->key, &k[5]);
    EXPECT_TRUE(g.FindNode(&k[1])->prerequisites.contains(g.FindNode(&k[5])));
    ExpectConsistent(g);

    // Rekeying onto a key that has a node replaces that node.
    g.CreateNode(&k[6], 0);
    g.AddEdge(&k[6], 0, &k[2], 0);
    g.RekeyNode(&k[5], &k[6]);
    EXPECT_EQ(g.NodeCount(), 3);
    EXPECT_TRUE(g.FindNode(&k[2])->dependents.isEmpty());
    ExpectConsistent(g);

    // Creating a node under a used key drops the old node's links.
    g.CreateNode(&k[6], 1);
    EXPECT_TRUE(g.FindNode(&k[1])->prerequisites.isEmpty());
    ExpectConsistent(g);

    // A self edge is never made.
    g.AddEdge(&k[1], 0, &k[1], 0);
    EXPECT_TRUE(g.FindNode(&k[1])->prerequisites.isEmpty());

    g.CollectRoots();
    g.Clear();
    EXPECT_EQ(g.NodeCount(), 0);
    EXPECT_TRUE(g.roots.isEmpty());
    g.Clear();
}
