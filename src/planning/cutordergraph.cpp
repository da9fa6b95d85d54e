/*
 * Keeps a graph of cutting order in which a node waits for its prerequisites, and hands out nodes
 * as they come free. Nodes are found by key through an index and live in pooled chunks, so their
 * addresses hold until Clear. Each edge is stored twice, in the prerequisites of the waiting node
 * and the dependents of the other, and each entry records the position of its mirror, so an edge
 * can be dropped without a search. After the edges are added, CollectRoots gathers the nodes that
 * wait for nothing, and CompleteNode then extends that list.
 */
#include "planning/cutordergraph.h"

#include <algorithm>
#include <new>

namespace {

// The first chunk holds this many nodes; each later one as many as all
// before it, so a graph grown node by node takes few chunks.
constexpr int kFirstChunk = 256;

} // namespace

// Fills the gap with the last entry, so order is not kept. Dropping 1 from a list of 4 moves entry
// 3 to place 1, and that entry's mirror must then say 1 instead of 3.
void CutOrderGraph::DropAt(CutOrderLinks& list, quint32 i, CutOrderLinks CutOrderGraphNode::*mirrorSide)
{
    const quint32 last = quint32(list.size() - 1);
    if (i != last) {
        const CutOrderLinks::Link moved = list.At(last);
        (moved.node->*mirrorSide).At(moved.mirror).mirror = i;
    }
    list.TakeLastInto(i);
}

// Allocates raw memory only; NewNode constructs the nodes one by one, and `used` tells the
// destructor how many exist.
CutOrderGraph::Chunk::Chunk(int size)
    : nodes(static_cast<CutOrderGraphNode*>(::operator new(sizeof(CutOrderGraphNode) * size_t(size)))), size(size)
{
}

CutOrderGraph::Chunk::~Chunk()
{
    for (int i = 0; i < used; ++i)
        nodes[i].~CutOrderGraphNode();
    ::operator delete(nodes);
}

CutOrderGraph::~CutOrderGraph()
{
    Clear();
}

CutOrderGraphNode* CutOrderGraph::NewNode(const void* key, quint32 kind)
{
    if (pool.empty() || pool.back()->used == pool.back()->size) {
        const int size = std::max(kFirstChunk, pooled);
        pool.push_back(std::make_unique<Chunk>(size));
        pooled += size;
    }
    Chunk& chunk = *pool.back();
    CutOrderGraphNode* node = new (&chunk.nodes[chunk.used]) CutOrderGraphNode();
    ++chunk.used;
    node->key = key;
    node->kind = kind;
    node->live = true;
    return node;
}

// NewNode looks only at the last chunk, so its free places count only if they hold the whole
// `count`.
void CutOrderGraph::Reserve(int count)
{
    if (count <= 0)
        return;
    index.Reserve(NodeCount() + count);
    const int room = pool.empty() ? 0 : pool.back()->size - pool.back()->used;
    if (room < count) {
        pool.push_back(std::make_unique<Chunk>(count));
        pooled += count;
    }
}

void CutOrderGraph::AddRoot(CutOrderGraphNode* node)
{
    if (node->rootSlot >= 0)
        return;
    node->rootSlot = int(rootList.size());
    rootList.push_back(node);
}

void CutOrderGraph::DropRoot(CutOrderGraphNode* node)
{
    const int slot = node->rootSlot;
    if (slot < 0)
        return;
    CutOrderGraphNode* last = rootList.back();
    rootList[size_t(slot)] = last;
    last->rootSlot = slot;
    rootList.pop_back();
    // Must come last: when the node is itself the last root, the line that moves `last` has just
    // written its slot again.
    node->rootSlot = -1;
}

bool CutOrderGraph::HasEdge(const CutOrderGraphNode* a, const CutOrderGraphNode* b) const
{
    // The shorter list decides: an ordering node may wait for tens of
    // thousands of items, each of which has one or two dependents.
    if (a->prerequisites.size() <= b->dependents.size())
        return a->prerequisites.contains(b);
    return b->dependents.contains(a);
}

void CutOrderGraph::Link(CutOrderGraphNode* a, CutOrderGraphNode* b)
{
    if (HasEdge(a, b))
        return;
    // Both sizes are taken before appending, as the places the new entries will get. With 2
    // prerequisites in a and 5 dependents in b, a's entry 2 stores mirror 5 and b's entry 5 stores
    // 2.
    const quint32 atA = quint32(a->prerequisites.size());
    const quint32 atB = quint32(b->dependents.size());
    a->prerequisites.Append(b, atB);
    b->dependents.Append(a, atA);
}

void CutOrderGraph::Detach(CutOrderGraphNode* node)
{
    for (quint32 i = 0; i < quint32(node->prerequisites.size()); ++i) {
        const CutOrderLinks::Link& l = node->prerequisites.At(i);
        DropAt(l.node->dependents, l.mirror, &CutOrderGraphNode::prerequisites);
    }
    for (quint32 i = 0; i < quint32(node->dependents.size()); ++i) {
        const CutOrderLinks::Link& l = node->dependents.At(i);
        DropAt(l.node->prerequisites, l.mirror, &CutOrderGraphNode::dependents);
    }
    node->prerequisites.Release();
    node->dependents.Release();
    DropRoot(node);
}

// The node's memory stays in the pool until Clear, and the index is left to the caller.
void CutOrderGraph::Retire(CutOrderGraphNode* node)
{
    Detach(node);
    node->live = false;
}

CutOrderGraphNode* CutOrderGraph::CreateNode(const void* key, quint32 kind)
{
    if (!key)
        return nullptr;
    CutOrderGraphNode*& slot = index[key];
    // The node stored before is dropped cleanly, so that no neighbour keeps
    // a pointer to it.
    if (slot)
        Retire(slot);
    slot = NewNode(key, kind);
    return slot;
}

// Makes A wait for B. Existing nodes are looked up first, because CreateNode would replace them
// and lose their edges; their kind stays as it was.
void CutOrderGraph::AddEdge(const void* keyA, quint32 kindA, const void* keyB, quint32 kindB)
{
    if (!keyA || !keyB || keyA == keyB)
        return;
    CutOrderGraphNode* a = FindNode(keyA);
    if (!a)
        a = CreateNode(keyA, kindA);
    CutOrderGraphNode* b = FindNode(keyB);
    if (!b)
        b = CreateNode(keyB, kindB);
    Link(a, b);
}

CutOrderGraphNode* CutOrderGraph::FindNode(const void* key) const
{
    return index.Value(key, nullptr);
}

void CutOrderGraph::CollectRoots()
{
    // AddRoot skips a node that still has a slot, so old slots are reset first.
    for (CutOrderGraphNode* r : rootList)
        r->rootSlot = -1;
    rootList.clear();
    ForEachNode([this](CutOrderGraphNode* n) {
        if (n->prerequisites.isEmpty())
            AddRoot(n);
    });
}

void CutOrderGraph::CompleteNode(const void* key, NodeSet& newlyFree)
{
    CutOrderGraphNode* node = FindNode(key);
    if (!node)
        return;
    index.Remove(key);
    for (quint32 i = 0; i < quint32(node->dependents.size()); ++i) {
        const CutOrderLinks::Link& l = node->dependents.At(i);
        CutOrderGraphNode* d = l.node;
        DropAt(d->prerequisites, l.mirror, &CutOrderGraphNode::dependents);
        if (d->prerequisites.isEmpty()) {
            // Prerequisites only shrink here, so a dependent is freed by one
            // completion only and is appended once.
            AddRoot(d);
            newlyFree.push_back(d);
        }
    }
    // These edges are already gone from the other side, so the list is emptied before Retire,
    // which would otherwise drop them again through outdated mirrors.
    node->dependents.Release();
    Retire(node);
}

void CutOrderGraph::RemoveNode(const void* key)
{
    CutOrderGraphNode* node = FindNode(key);
    if (!node)
        return;
    index.Remove(key);
    // A root that is dropped must not stay behind as a dangling pointer.
    Retire(node);
}

// The new node takes over the old one's edges, merged with its own. An edge between the two is
// skipped, as it would make the new node wait for itself.
void CutOrderGraph::ReplaceNode(const void* oldKey, const void* newKey)
{
    CutOrderGraphNode* o = FindNode(oldKey);
    CutOrderGraphNode* n = FindNode(newKey);
    if (!o || !n || o == n)
        return;
    for (CutOrderGraphNode* p : o->prerequisites)
        if (p != n)
            Link(n, p);
    for (CutOrderGraphNode* d : o->dependents)
        if (d != n)
            Link(d, n);
    RemoveNode(oldKey);
}

// The node keeps its edges and root slot; one already stored under the new key is retired.
void CutOrderGraph::RekeyNode(const void* oldKey, const void* newKey)
{
    if (oldKey == newKey || !newKey)
        return;
    CutOrderGraphNode* node = FindNode(oldKey);
    if (!node)
        return;
    index.Remove(oldKey);
    CutOrderGraphNode*& slot = index[newKey];
    if (slot)
        Retire(slot);
    slot = node;
    node->key = newKey;
}

void CutOrderGraph::Clear()
{
    rootList.clear();
    rootList.shrink_to_fit();
    index.Clear();
    pool.clear();
    pooled = 0;
}
