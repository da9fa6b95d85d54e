#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "planning/cutordergraph.h"

namespace {

// Keys are addresses of objects the graph never touches.
int k[8];

// The nodes of a list or a node set, as a set: neither keeps an order, and
// both must hold each node once.
template <typename List>
std::set<const CutOrderGraphNode*> Nodes(const List& list)
{
    std::set<const CutOrderGraphNode*> out;
    for (const CutOrderGraphNode* n : list)
        EXPECT_TRUE(out.insert(n).second) << "a node is listed twice";
    return out;
}

std::set<const CutOrderGraphNode*> Nodes(std::initializer_list<const CutOrderGraphNode*> list)
{
    return std::set<const CutOrderGraphNode*>(list);
}

// The mirror invariant: B is a prerequisite of A exactly when A is a
// dependent of B, each once, and no node is its own neighbour; every node
// reached through the graph is one it still holds.
void ExpectConsistent(const CutOrderGraph& g)
{
    int count = 0;
    g.ForEachNode([&](CutOrderGraphNode* n) {
        ++count;
        EXPECT_EQ(g.FindNode(n->key), n) << "a listed node is not found under its key";
        EXPECT_FALSE(n->prerequisites.contains(n));
        EXPECT_FALSE(n->dependents.contains(n));
        EXPECT_EQ(int(Nodes(n->prerequisites).size()), n->prerequisites.size());
        EXPECT_EQ(int(Nodes(n->dependents).size()), n->dependents.size());
        for (CutOrderGraphNode* p : n->prerequisites) {
            ASSERT_EQ(g.FindNode(p->key), p) << "prerequisite not in the graph";
            EXPECT_TRUE(p->dependents.contains(n));
        }
        for (CutOrderGraphNode* d : n->dependents) {
            ASSERT_EQ(g.FindNode(d->key), d) << "dependent not in the graph";
            EXPECT_TRUE(d->prerequisites.contains(n));
        }
    });
    EXPECT_EQ(count, g.NodeCount());
    EXPECT_EQ(Nodes(g.roots).size(), g.roots.size()) << "a root is listed twice";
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
    EXPECT_EQ(Nodes(g.roots), Nodes({g.FindNode(&k[0]), g.FindNode(&k[1]), g.FindNode(&k[4])}));

    CutOrderGraphNode* n2 = g.FindNode(&k[2]);
    CutOrderGraphNode* n3 = g.FindNode(&k[3]);
    CutOrderGraph::NodeSet free;
    g.CompleteNode(&k[0], free);
    EXPECT_EQ(Nodes(free), Nodes({n3}));
    EXPECT_EQ(g.FindNode(&k[0]), nullptr);
    ExpectConsistent(g);

    free.clear();
    g.CompleteNode(&k[1], free);
    EXPECT_EQ(Nodes(free), Nodes({n2}));
    EXPECT_EQ(Nodes(g.roots), Nodes({n2, n3, g.FindNode(&k[4])}));
    ExpectConsistent(g);

    // A key without a node changes nothing.
    free.clear();
    g.CompleteNode(&k[7], free);
    EXPECT_TRUE(free.empty());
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
    EXPECT_EQ(Nodes(g.roots).count(g.FindNode(&k[1])), 0u);
    EXPECT_TRUE(g.roots.empty()) << "the removed root is still listed";
    ExpectConsistent(g);
    g.CollectRoots();
    EXPECT_EQ(Nodes(g.roots), Nodes({g.FindNode(&k[1])}));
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
    EXPECT_EQ(Nodes(n->prerequisites), Nodes({g.FindNode(&k[1]), g.FindNode(&k[4])}));
    EXPECT_EQ(Nodes(n->dependents), Nodes({g.FindNode(&k[2])}));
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
        EXPECT_EQ(Nodes(n->prerequisites), Nodes({g.FindNode(&k[2])}));
        // The node can still be completed and is then gone for good.
        CutOrderGraph::NodeSet free;
        g.CompleteNode(&k[2], free);
        EXPECT_EQ(Nodes(free), Nodes({n}));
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
    EXPECT_TRUE(g.roots.empty());
    g.Clear();
}

// How the builder links a layer: every item waits for the previous layer's
// ordering node, and the layer's ordering node waits for every item. Items
// are then completed one by one, some dropped and some replaced, in an order
// unrelated to the order they were linked in.
TEST(CutOrderGraphTest, LargeGroupBecomesFreeExactlyWithItsLastMember)
{
    const int count = 3000;
    std::vector<char> items(count);
    char layer = 0, previous = 0, slot = 0;
    CutOrderGraph g;
    g.Reserve(100); // fewer than will be made: the pool grows past it
    g.CreateNode(&layer, CutOrderGraphNode::OrderingNode);
    g.AddEdge(&layer, CutOrderGraphNode::OrderingNode, &previous, CutOrderGraphNode::OrderingNode);
    for (char& item : items) {
        g.CreateNode(&item, CutOrderGraphNode::CutItem);
        g.AddEdge(&item, CutOrderGraphNode::CutItem, &previous, CutOrderGraphNode::OrderingNode);
        g.AddEdge(&layer, CutOrderGraphNode::OrderingNode, &item, CutOrderGraphNode::CutItem);
    }
    // An enclosing item waits for the one inside it (and the edge is made once).
    g.AddEdge(&items[1], 0, &items[0], 0);
    g.AddEdge(&items[1], 0, &items[0], 0);
    CutOrderGraphNode* layerNode = g.FindNode(&layer);
    ASSERT_EQ(layerNode->prerequisites.size(), count + 1);
    ASSERT_EQ(g.FindNode(&items[0])->dependents.size(), 2);
    g.CollectRoots();
    EXPECT_EQ(Nodes(g.roots), Nodes({g.FindNode(&previous)}));
    ExpectConsistent(g);

    std::set<const void*> open;
    for (char& item : items)
        open.insert(&item);
    CutOrderGraph::NodeSet free;
    g.CompleteNode(&previous, free);
    EXPECT_EQ(int(free.size()), count - 1) << "all but the enclosing item are free";
    EXPECT_EQ(Nodes(free).count(g.FindNode(&items[1])), 0u);
    EXPECT_EQ(Nodes(g.roots), Nodes(free));

    // A path made for some items takes over their places (as a scanned
    // group's children pass to the path that burns them).
    g.CreateNode(&slot, CutOrderGraphNode::CutItem);
    for (int i = 10; i < 20; ++i) {
        g.ReplaceNode(&items[size_t(i)], &slot);
        open.erase(&items[size_t(i)]);
    }
    open.insert(&slot);
    // Some items are dropped, one replaced by another member.
    for (int i = 100; i < count; i += 7) {
        g.RemoveNode(&items[size_t(i)]);
        open.erase(&items[size_t(i)]);
    }
    g.ReplaceNode(&items[50], &items[51]);
    open.erase(&items[50]);
    EXPECT_EQ(layerNode->prerequisites.size(), int(open.size()));
    ExpectConsistent(g);

    std::vector<const void*> order(open.begin(), open.end());
    std::shuffle(order.begin(), order.end(), std::mt19937(26));
    // Items that are not free yet wait until what they wait for is done.
    std::stable_partition(order.begin(), order.end(), [&](const void* key) { return key != &items[1]; });
    for (size_t i = 0; i < order.size(); ++i) {
        free.clear();
        g.CompleteNode(order[i], free);
        open.erase(order[i]);
        ASSERT_EQ(g.FindNode(order[i]), nullptr);
        const bool last = i + 1 == order.size();
        if (last) {
            EXPECT_EQ(Nodes(free), Nodes({layerNode}));
        } else {
            ASSERT_EQ(Nodes(free).count(layerNode), 0u) << "the group is free before its last member";
            ASSERT_EQ(layerNode->prerequisites.size(), int(open.size()));
        }
        if (i % 251 == 0) {
            std::set<const CutOrderGraphNode*> expected;
            for (const void* key : open)
                expected.insert(g.FindNode(key));
            EXPECT_EQ(Nodes(layerNode->prerequisites), expected);
        }
    }
    EXPECT_EQ(Nodes(g.roots), Nodes({layerNode}));
    EXPECT_EQ(g.NodeCount(), 1);
    ExpectConsistent(g);
}

// A key is an address: once its object is gone, a new object may come to
// live there, and its node must know nothing of the old one.
TEST(CutOrderGraphTest, AReusedKeyStartsAFreshNode)
{
    struct Case {
        const char* name;
        bool completed; // the old node was completed rather than removed
    };
    for (const Case& c : {Case{"removed", false}, Case{"completed", true}}) {
        SCOPED_TRACE(c.name);
        CutOrderGraph g;
        g.AddEdge(&k[1], 0, &k[0], 0); // the old k0 comes before k1
        g.AddEdge(&k[0], 0, &k[2], 0); // and after k2
        g.AddEdge(&k[3], 1, &k[0], 0);
        g.CollectRoots();
        CutOrderGraph::NodeSet free;
        if (c.completed) {
            g.CompleteNode(&k[2], free);
            free.clear();
            g.CompleteNode(&k[0], free);
            EXPECT_EQ(Nodes(free), Nodes({g.FindNode(&k[1]), g.FindNode(&k[3])}));
        } else {
            g.RemoveNode(&k[0]);
        }
        EXPECT_EQ(g.FindNode(&k[0]), nullptr);

        CutOrderGraphNode* fresh = g.CreateNode(&k[0], CutOrderGraphNode::OrderingNode);
        ASSERT_EQ(g.FindNode(&k[0]), fresh);
        EXPECT_EQ(fresh->kind, quint32(CutOrderGraphNode::OrderingNode));
        EXPECT_TRUE(fresh->prerequisites.isEmpty());
        EXPECT_TRUE(fresh->dependents.isEmpty());
        EXPECT_FALSE(g.FindNode(&k[1])->prerequisites.contains(fresh));
        EXPECT_EQ(Nodes(g.roots).count(fresh), 0u) << "a new node is no root before roots are collected";
        ExpectConsistent(g);

        // Completing what the old node waited for or what waited for it
        // leaves the new node alone.
        free.clear();
        g.CompleteNode(&k[2], free);
        g.CompleteNode(&k[1], free);
        EXPECT_EQ(Nodes(free).count(fresh), 0u);
        EXPECT_EQ(g.FindNode(&k[0]), fresh);
        g.CollectRoots();
        EXPECT_EQ(Nodes(g.roots).count(fresh), 1u);
        ExpectConsistent(g);
    }
}

namespace {

// A plain model of the graph by keys, to hold the flat graph against.
struct ModelGraph {
    struct Entry {
        quint32 kind = 0;
        std::set<const void*> prerequisites, dependents;
    };
    std::map<const void*, Entry> nodes;
    std::set<const void*> roots;

    void Detach(const void* key)
    {
        Entry& e = nodes.at(key);
        for (const void* p : e.prerequisites)
            nodes.at(p).dependents.erase(key);
        for (const void* d : e.dependents)
            nodes.at(d).prerequisites.erase(key);
        e.prerequisites.clear();
        e.dependents.clear();
        roots.erase(key);
    }
    void Create(const void* key, quint32 kind)
    {
        if (nodes.count(key))
            Detach(key);
        nodes[key] = Entry{kind, {}, {}};
    }
    void Link(const void* a, const void* b)
    {
        nodes.at(a).prerequisites.insert(b);
        nodes.at(b).dependents.insert(a);
    }
    void AddEdge(const void* a, quint32 kindA, const void* b, quint32 kindB)
    {
        if (a == b)
            return;
        if (!nodes.count(a))
            Create(a, kindA);
        if (!nodes.count(b))
            Create(b, kindB);
        Link(a, b);
    }
    void Remove(const void* key)
    {
        if (!nodes.count(key))
            return;
        Detach(key);
        nodes.erase(key);
    }
    std::set<const void*> Complete(const void* key)
    {
        std::set<const void*> free;
        if (!nodes.count(key))
            return free;
        for (const void* d : nodes.at(key).dependents) {
            nodes.at(d).prerequisites.erase(key);
            if (nodes.at(d).prerequisites.empty()) {
                roots.insert(d);
                free.insert(d);
            }
        }
        nodes.at(key).dependents.clear();
        Remove(key);
        return free;
    }
    void Replace(const void* o, const void* n)
    {
        if (!nodes.count(o) || !nodes.count(n) || o == n)
            return;
        const Entry old = nodes.at(o);
        for (const void* p : old.prerequisites)
            if (p != n)
                Link(n, p);
        for (const void* d : old.dependents)
            if (d != n)
                Link(d, n);
        Remove(o);
    }
    void Rekey(const void* o, const void* n)
    {
        if (o == n || !nodes.count(o))
            return;
        Remove(n);
        Entry e = nodes.at(o);
        nodes.erase(o);
        for (const void* p : e.prerequisites) {
            nodes.at(p).dependents.erase(o);
            nodes.at(p).dependents.insert(n);
        }
        for (const void* d : e.dependents) {
            nodes.at(d).prerequisites.erase(o);
            nodes.at(d).prerequisites.insert(n);
        }
        if (roots.erase(o))
            roots.insert(n);
        nodes[n] = e;
    }
    void CollectRoots()
    {
        roots.clear();
        for (const auto& e : nodes)
            if (e.second.prerequisites.empty())
                roots.insert(e.first);
    }
};

template <typename List>
std::set<const void*> Keys(const List& list)
{
    std::set<const void*> out;
    for (const CutOrderGraphNode* n : list)
        EXPECT_TRUE(out.insert(n->key).second) << "a node is listed twice";
    return out;
}

void ExpectSameAsModel(const CutOrderGraph& g, const ModelGraph& m)
{
    ASSERT_EQ(g.NodeCount(), int(m.nodes.size()));
    for (const auto& e : m.nodes) {
        const CutOrderGraphNode* n = g.FindNode(e.first);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->key, e.first);
        EXPECT_EQ(n->kind, e.second.kind);
        ASSERT_EQ(Keys(n->prerequisites), e.second.prerequisites);
        ASSERT_EQ(Keys(n->dependents), e.second.dependents);
    }
    ASSERT_EQ(Keys(g.roots), m.roots);
}

} // namespace

// Random operations on a few keys, one of which many nodes link to (as to a
// layer's ordering node), so that lists grow past what a node holds inline,
// shrink again and have links moved about by every drop.
TEST(CutOrderGraphTest, AgreesWithAPlainModelUnderRandomOperations)
{
    static char keys[40];
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto key = [&]() -> const void* {
            const unsigned r = random() % 100;
            return r < 25 ? &keys[0] : r < 35 ? &keys[1] : &keys[2 + random() % 38];
        };
        CutOrderGraph g;
        ModelGraph m;
        for (int step = 0; step < 4000; ++step) {
            const void* a = key();
            const void* b = key();
            const quint32 kind = random() % 2;
            switch (random() % 16) {
            case 0:
                g.CreateNode(a, kind);
                m.Create(a, kind);
                break;
            case 1:
            case 2:
                g.RemoveNode(a);
                m.Remove(a);
                break;
            case 3:
            case 4: {
                CutOrderGraph::NodeSet free;
                g.CompleteNode(a, free);
                ASSERT_EQ(Keys(free), m.Complete(a)) << "step " << step;
                break;
            }
            case 5:
                g.ReplaceNode(a, b);
                m.Replace(a, b);
                break;
            case 6:
                g.RekeyNode(a, b);
                m.Rekey(a, b);
                break;
            case 7:
                g.CollectRoots();
                m.CollectRoots();
                break;
            default:
                g.AddEdge(a, kind, b, 1 - kind);
                m.AddEdge(a, kind, b, 1 - kind);
                break;
            }
            ExpectSameAsModel(g, m);
            if (HasFatalFailure())
                return;
        }
        ExpectConsistent(g);
    }
}

TEST(CutOrderGraphTest, TheNullKeyNeverHasANode)
{
    CutOrderGraph g;
    EXPECT_EQ(g.CreateNode(nullptr, 0), nullptr);
    g.AddEdge(&k[0], 0, nullptr, 0);
    g.AddEdge(nullptr, 0, &k[0], 0);
    EXPECT_EQ(g.NodeCount(), 0);
    g.CreateNode(&k[0], 0);
    g.RekeyNode(&k[0], nullptr);
    EXPECT_NE(g.FindNode(&k[0]), nullptr);
    EXPECT_EQ(g.FindNode(nullptr), nullptr);
}
