#include "planning/cutordergraph.h"

CutOrderGraph::~CutOrderGraph()
{
    Clear();
}

void CutOrderGraph::Detach(CutOrderGraphNode* node)
{
    for (CutOrderGraphNode* p : std::as_const(node->prerequisites))
        p->dependents.remove(node);
    for (CutOrderGraphNode* d : std::as_const(node->dependents))
        d->prerequisites.remove(node);
    node->prerequisites.clear();
    node->dependents.clear();
    roots.remove(node);
}

CutOrderGraphNode* CutOrderGraph::CreateNode(const void* key, quint32 kind)
{
    auto node = std::make_unique<CutOrderGraphNode>();
    node->key = key;
    node->kind = kind;
    CutOrderGraphNode* raw = node.get();
    auto it = nodes.find(key);
    if (it != nodes.end()) {
        // The node stored before is dropped cleanly, so that no neighbour
        // keeps a pointer to it.
        Detach(it->second.get());
        it->second = std::move(node);
    } else {
        nodes.emplace(key, std::move(node));
    }
    return raw;
}

void CutOrderGraph::AddEdge(const void* keyA, quint32 kindA, const void* keyB, quint32 kindB)
{
    CutOrderGraphNode* a = FindNode(keyA);
    if (!a)
        a = CreateNode(keyA, kindA);
    CutOrderGraphNode* b = FindNode(keyB);
    if (!b)
        b = CreateNode(keyB, kindB);
    if (a == b)
        return;
    a->prerequisites.insert(b);
    b->dependents.insert(a);
}

CutOrderGraphNode* CutOrderGraph::FindNode(const void* key) const
{
    auto it = nodes.find(key);
    return it == nodes.end() ? nullptr : it->second.get();
}

void CutOrderGraph::CollectRoots()
{
    roots.clear();
    for (const auto& entry : nodes)
        if (entry.second->prerequisites.isEmpty())
            roots.insert(entry.second.get());
}

void CutOrderGraph::CompleteNode(const void* key, NodeSet& newlyFree)
{
    auto it = nodes.find(key);
    if (it == nodes.end())
        return;
    std::unique_ptr<CutOrderGraphNode> node = std::move(it->second);
    nodes.erase(it);
    for (CutOrderGraphNode* d : std::as_const(node->dependents)) {
        d->prerequisites.remove(node.get());
        if (d->prerequisites.isEmpty()) {
            roots.insert(d);
            newlyFree.insert(d);
        }
    }
    for (CutOrderGraphNode* p : std::as_const(node->prerequisites))
        p->dependents.remove(node.get());
    roots.remove(node.get());
}

void CutOrderGraph::RemoveNode(const void* key)
{
    auto it = nodes.find(key);
    if (it == nodes.end())
        return;
    CutOrderGraphNode* node = it->second.get();
    for (CutOrderGraphNode* p : std::as_const(node->prerequisites))
        p->dependents.remove(node);
    for (CutOrderGraphNode* d : std::as_const(node->dependents))
        d->prerequisites.remove(node);
    // A root that is dropped must not stay behind as a dangling pointer.
    roots.remove(node);
    nodes.erase(it);
}

void CutOrderGraph::ReplaceNode(const void* oldKey, const void* newKey)
{
    CutOrderGraphNode* o = FindNode(oldKey);
    CutOrderGraphNode* n = FindNode(newKey);
    if (!o || !n || o == n)
        return;
    for (CutOrderGraphNode* p : std::as_const(o->prerequisites)) {
        if (p == n)
            continue;
        n->prerequisites.insert(p);
        p->dependents.insert(n);
    }
    for (CutOrderGraphNode* d : std::as_const(o->dependents)) {
        if (d == n)
            continue;
        n->dependents.insert(d);
        d->prerequisites.insert(n);
    }
    RemoveNode(oldKey);
}

void CutOrderGraph::RekeyNode(const void* oldKey, const void* newKey)
{
    if (oldKey == newKey)
        return;
    auto it = nodes.find(oldKey);
    if (it == nodes.end())
        return;
    std::unique_ptr<CutOrderGraphNode> node = std::move(it->second);
    nodes.erase(it);
    node->key = newKey;
    auto target = nodes.find(newKey);
    if (target != nodes.end()) {
        Detach(target->second.get());
        target->second = std::move(node);
    } else {
        nodes.emplace(newKey, std::move(node));
    }
}

void CutOrderGraph::Clear()
{
    roots.clear();
    nodes.clear();
}
