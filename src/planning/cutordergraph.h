#pragma once

#include <QSet>
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "planning/cutordergraphnode.h"

// The relations of one job that say which piece must be cut before which.
// Nodes are keyed by raw pointers to the objects they stand for; the graph
// owns its nodes, never the keys. A node must be rekeyed or replaced when its
// object is replaced, and removed before its object is deleted.
//
// No operation reports an error: one on a key without a node does nothing.
class CutOrderGraph {
public:
    using NodeSet = QSet<CutOrderGraphNode*>;

    CutOrderGraph() = default;
    ~CutOrderGraph();
    CutOrderGraph(const CutOrderGraph&) = delete;
    CutOrderGraph& operator=(const CutOrderGraph&) = delete;

    // A new node with empty sets under the key (replacing a node stored there).
    CutOrderGraphNode* CreateNode(const void* key, quint32 kind);
    // Makes B a prerequisite of A (A is cut after B), creating missing nodes
    // with the given kinds. An edge from a key to itself is never made: a
    // node waiting for itself could never be completed.
    void AddEdge(const void* keyA, quint32 kindA, const void* keyB, quint32 kindB);

    CutOrderGraphNode* FindNode(const void* key) const;
    // Roots become every node without prerequisites, whatever its kind.
    void CollectRoots();
    // Marks the key's node done: its dependents lose it as a prerequisite and
    // those left without any join roots and `newlyFree` (each at most once).
    void CompleteNode(const void* key, NodeSet& newlyFree);
    // Drops the key's node without completing it; roots are not touched.
    void RemoveNode(const void* key);
    // Hands the relations of the old node to the new one and drops the old
    // one. Needs both nodes; the new node never becomes its own neighbour.
    void ReplaceNode(const void* oldKey, const void* newKey);
    // The old key's node now stands for the new key (replacing a node stored
    // under the new key).
    void RekeyNode(const void* oldKey, const void* newKey);
    void Clear();
    // Makes room for this many nodes at once, so that a large graph is not
    // rehashed again and again as it is built.
    void Reserve(int count) { nodes.reserve(size_t(std::max(count, 0))); }

    int NodeCount() const { return int(nodes.size()); }

    NodeSet roots;
    // A hash rather than a search tree: the score run looks a node up and
    // drops it for every path it chooses, and on a large job each level of
    // a tree was another read far away in memory. Nothing depends on the
    // order of the nodes.
    std::unordered_map<const void*, std::unique_ptr<CutOrderGraphNode>> nodes;

private:
    // Unlinks the node from all its neighbours and from roots.
    void Detach(CutOrderGraphNode* node);
};
