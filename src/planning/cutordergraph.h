#pragma once

#include <memory>
#include <vector>

#include "foundation/pointermap.h"
#include "planning/cutordergraphnode.h"

// The relations of one job that say which piece must be cut before which.
// Nodes are keyed by raw pointers to the objects they stand for; the graph
// owns its nodes, never the keys. A node must be rekeyed or replaced when its
// object is replaced, and removed before its object is deleted. The null
// pointer is never a key: an operation naming it does nothing.
//
// No operation reports an error: one on a key without a node does nothing.
//
// Everything is flat, because a large job completes tens of thousands of
// nodes one by one: the nodes sit in chunks the graph allocates together,
// the key lookup is an open-addressed table, and each node's relations are
// arrays in which an edge is dropped from both ends in constant time. A node
// that is completed or dropped leaves every lookup at once (FindNode, roots,
// its neighbours' lists) but keeps its place in the pool until Clear.
class CutOrderGraph {
public:
    // The roots and the nodes a completion frees, in no particular order
    // (each node once).
    using NodeSet = std::vector<CutOrderGraphNode*>;

    CutOrderGraph() : roots(rootList) {}
    ~CutOrderGraph();
    CutOrderGraph(const CutOrderGraph&) = delete;
    CutOrderGraph& operator=(const CutOrderGraph&) = delete;

    // A new node with empty lists under the key (replacing a node stored
    // there).
    CutOrderGraphNode* CreateNode(const void* key, quint32 kind);
    // Makes B a prerequisite of A (A is cut after B), creating missing nodes
    // with the given kinds. An edge from a key to itself is never made: a
    // node waiting for itself could never be completed. An edge is made once.
    void AddEdge(const void* keyA, quint32 kindA, const void* keyB, quint32 kindB);

    CutOrderGraphNode* FindNode(const void* key) const;
    // Roots become every node without prerequisites, whatever its kind.
    void CollectRoots();
    // Marks the key's node done: its dependents lose it as a prerequisite and
    // those left without any join roots and are appended to `newlyFree`.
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
    // grown again and again as it is built.
    void Reserve(int count);

    int NodeCount() const { return index.Size(); }
    // Calls f(node) for every node in the graph, in the order they were made.
    template <typename F>
    void ForEachNode(F&& f) const
    {
        for (const std::unique_ptr<Chunk>& chunk : pool)
            for (int i = 0; i < chunk->used; ++i)
                if (chunk->nodes[i].live)
                    f(&chunk->nodes[i]);
    }

    // Read only: the graph keeps each root's place in this list, so that
    // dropping a root needs no search.
    const NodeSet& roots;

private:
    // Nodes made together in one block. They are constructed as they are
    // handed out, so a chunk larger than needed costs no work.
    struct Chunk {
        explicit Chunk(int size);
        ~Chunk();
        Chunk(const Chunk&) = delete;
        Chunk& operator=(const Chunk&) = delete;
        CutOrderGraphNode* nodes;
        int size;
        int used = 0;
    };

    // Drops link i of a list by moving the last link into its place;
    // `mirrorSide` is the list of the linked nodes that holds the opposite
    // links, where the moved link's mirror learns its new place.
    static void DropAt(CutOrderLinks& list, quint32 i, CutOrderLinks CutOrderGraphNode::*mirrorSide);
    CutOrderGraphNode* NewNode(const void* key, quint32 kind);
    bool HasEdge(const CutOrderGraphNode* a, const CutOrderGraphNode* b) const;
    // Makes b a prerequisite of a, unless it already is one.
    void Link(CutOrderGraphNode* a, CutOrderGraphNode* b);
    // Unlinks the node from all its neighbours and from roots.
    void Detach(CutOrderGraphNode* node);
    // Detaches the node and takes it out of use; the caller updates the index.
    void Retire(CutOrderGraphNode* node);
    void AddRoot(CutOrderGraphNode* node);
    void DropRoot(CutOrderGraphNode* node);

    PointerMap<CutOrderGraphNode*> index;
    std::vector<std::unique_ptr<Chunk>> pool;
    int pooled = 0; // nodes the chunks can hold together
    NodeSet rootList;
};
