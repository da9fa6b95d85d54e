#include <QVector>
#include <set>
#include <utility>
#include <vector>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/pointermap.h"
#include "foundation/prefault.h"
#include "geometry/pathtree.h"
#include "planning/cutbuilder.h"

namespace {

bool HasPriority(const PathTreeNode* node, qint32 priority)
{
    return node && node->path && node->path->layer && node->path->layer->priority == priority;
}

bool IsPath(const Shape* s)
{
    return s && s->GetType() == ShapeType::Path;
}

Shape* TopMostAncestor(Shape* s)
{
    while (s && s->parent)
        s = s->parent;
    return s;
}

// The vertices and prims that each entry receives from the joins known
// before any is made.
using JoinSizes = PointerMap<std::pair<int, int>>;

JoinSizes SizesOfJoins(const QVector<QPair<Shape*, Shape*>>& joins)
{
    JoinSizes sizes;
    sizes.Reserve(joins.size());
    for (const auto& join : joins) {
        const auto* x = static_cast<const PathShape*>(join.first);
        std::pair<int, int>& e = sizes[join.second];
        e.first += x->verts.Size();
        e.second += x->prims.Size();
    }
    return sizes;
}

// Appends x to y, sizing y for all its known joins at its first one: grown
// join by join, every entry would leave its outgrown lists behind. Sized
// when its first join comes rather than all up front, so that the lists of
// the entries joined before are free to take.
void Join(PathShape* y, const PathShape* x, JoinSizes& sizes)
{
    if (const std::pair<int, int>* known = sizes.Find(y)) {
        const int verts = y->verts.Size() + known->first;
        const int prims = y->prims.Size() + known->second;
        sizes.Remove(y);
        if (y->verts.Items().capacity() < verts)
            ReserveForWriting(y->verts.Edit(), verts);
        if (y->prims.Items().capacity() < prims)
            ReserveForWriting(y->prims.Edit(), prims);
    }
    y->AppendPath(*x);
}

} // namespace

// The entries that leave here leave the layer's tree copy `t`. The shared
// tree lets go only of those that are its own shapes (entries of a layer's
// first output sub-layer), so that it keeps no node of a deleted entry; an
// entry of a later sub-layer is a copy whose base stays in the plan, and the
// groups handled after this one (the earlier sub-layers) must still find
// the base's holes in the tree.
void CutBuilder::MergeHoles(LayerGroup& g, PathTree& t, PathTree* tree, const CutSetting& s, bool flood)
{
    const qint32 priority = s.priority;
    auto nodeOf = [&](Shape* x) -> PathTreeNode* { return t.shapeNodes.Value(g.BaseOf(x)); };

    if (flood) {
        QVector<QPair<Shape*, Shape*>> pairs; // hole -> the entry it joins
        for (Shape* x : std::as_const(g.shapes)) {
            if (!IsPath(x))
                continue;
            PathTreeNode* n = nodeOf(x);
            if (!n)
                continue;
            int count = 0;
            if (options & ByLayer) {
                count = n->depth;
            } else {
                for (PathTreeNode* a = n->parent; a; a = a->parent)
                    if (HasPriority(a, priority))
                        ++count;
            }
            if ((count & 1) == 0)
                continue;
            PathTreeNode* target = n->parent;
            while (target && !HasPriority(target, priority))
                target = target->parent;
            Shape* targetEntry = target ? g.entryFor.Value(target->shape) : nullptr;
            if (targetEntry && targetEntry != x && IsPath(targetEntry))
                pairs.append(qMakePair(x, targetEntry));
        }
        JoinSizes sizes = SizesOfJoins(pairs);
        PointerMap<char> merged; // a set: the value is unused
        merged.Reserve(pairs.size());
        for (const auto& pair : std::as_const(pairs)) {
            Join(static_cast<PathShape*>(pair.second), static_cast<PathShape*>(pair.first), sizes);
            merged.Insert(pair.first, 1);
        }
        // The trees let go of the merged entries all at once: removing nodes
        // one by one would move the rest of the node list every time.
        QVector<Shape*> bases;
        QVector<Shape*> own;
        for (Shape*& x : g.shapes) {
            if (x && merged.Contains(x)) {
                bases.append(g.BaseOf(x));
                if (bases.back() == x)
                    own.append(x);
                ForgetEntry(x);
                DeleteEntry(x);
                x = nullptr;
            }
        }
        t.RemoveShapes(bases);
        if (tree)
            tree->RemoveShapes(own);
        g.shapes.removeAll(nullptr);
        return;
    }

    if (s.GetSubLayer().scanOpt == 2)
        return;

    // Holes join the entry around them, innermost first: each time the
    // earliest entry of the list that can join does so. Joining X into Y
    // changes only whether Y can join next (it may have lost its last inner
    // entry of this priority); every other entry keeps its parent and its
    // children. So the entries that can join wait in a queue by list
    // position, Y is looked at again after each join, and the trees drop
    // the joined nodes in one go at the end.
    //
    // Each entry's node and each node's entry are looked up once, into lists
    // by list position and by node index: a target is asked for again after
    // every join, and in a large group those lookups would each be a read far
    // away in memory.
    const int count = g.shapes.size();
    const size_t span = size_t(t.IndexSpan());
    std::vector<PathTreeNode*> nodeAt(size_t(count), nullptr);
    std::vector<int> positionAt(span, -1); // node index -> list position of its entry
    for (int i = 0; i < count; ++i) {
        Shape* x = g.shapes.at(i);
        PathTreeNode* n = x ? nodeOf(x) : nullptr;
        nodeAt[size_t(i)] = n;
        if (n)
            positionAt[size_t(n->index)] = i;
    }
    std::vector<int> innerAt(span, -1); // node index -> children of this priority, -1 until counted
    auto innerOf = [&](const PathTreeNode* n) {
        int& known = innerAt[size_t(n->index)];
        if (known < 0) {
            known = 0;
            for (const PathTreeNode* c : n->children)
                if (HasPriority(c, priority))
                    ++known;
        }
        return known;
    };
    // The position of the entry Y that the entry at position i joins, or -1.
    auto targetOf = [&](int i) -> int {
        Shape* x = g.shapes.at(i);
        if (!IsPath(x) || !x->layer || x->layer->priority != priority || !IsFillEntry(x))
            return -1;
        PathTreeNode* n = nodeAt[size_t(i)];
        if (!n || !n->parent || innerOf(n) > 0)
            return -1;
        const int j = positionAt[size_t(n->parent->index)];
        Shape* y = j < 0 ? nullptr : g.shapes.at(j);
        if (!IsPath(y) || y == x || !y->layer || y->layer->priority != priority)
            return -1;
        return j;
    };
    std::set<int> ready;
    QVector<QPair<Shape*, Shape*>> firstJoins; // the joins known before any is made
    for (int i = 0; i < count; ++i) {
        const int j = targetOf(i);
        if (j >= 0) {
            ready.insert(i);
            firstJoins.append(qMakePair(g.shapes.at(i), g.shapes.at(j)));
        }
    }
    JoinSizes sizes = SizesOfJoins(firstJoins);
    QVector<Shape*> bases;
    QVector<Shape*> own;
    while (!ready.empty()) {
        const int i = *ready.begin();
        ready.erase(ready.begin());
        const int j = targetOf(i);
        if (j < 0)
            continue;
        Shape* x = g.shapes.at(i);
        Shape* y = g.shapes.at(j);
        PathTreeNode* n = nodeAt[size_t(i)];
        PathTreeNode* parent = n->parent;
        Join(static_cast<PathShape*>(y), static_cast<PathShape*>(x), sizes);
        bases.append(g.BaseOf(x));
        if (bases.back() == x)
            own.append(x);
        // As the node's removal will: it leaves its parent, and its children
        // (none of this priority) go to the parent.
        innerAt[size_t(parent->index)] = innerOf(parent) - 1;
        g.shapes[i] = nullptr;
        positionAt[size_t(n->index)] = -1;
        ForgetEntry(x);
        DeleteEntry(x);
        if (targetOf(j) >= 0)
            ready.insert(j);
    }
    g.shapes.removeAll(nullptr);
    t.RemoveShapes(bases);
    if (tree)
        tree->RemoveShapes(own);
}

void CutBuilder::ForgetEntry(Shape* x)
{
    // Other groups of the same layer may still name the entry as their base;
    // they keep their own entries, only the lookups lose this one. Within a
    // group the two lookups are inverse to each other, so the pairs that
    // name the entry are found without walking the lookups.
    for (const auto& group : layerGroupOrder) {
        if (Shape* const* forward = group->entryFor.Find(x)) {
            Shape* entry = *forward;
            group->entryFor.Remove(x);
            if (group->baseOf.Value(entry) == x)
                group->baseOf.Remove(entry);
        }
        if (Shape* const* back = group->baseOf.Find(x)) {
            Shape* base = *back;
            group->baseOf.Remove(x);
            if (group->entryFor.Value(base) == x)
                group->entryFor.Remove(base);
        }
    }
}

void CutBuilder::GroupFills(PathTree* tree, QSet<Shape*>& fillGroups)
{
    for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
        CutSetting* s = it->get();
        if (!s || s->subLayers.isEmpty())
            continue;
        const SubLayer& sub = s->GetSubLayer();
        if (sub.type != CutType::Fill && sub.type != CutType::OffsetFill && sub.type != CutType::ScanPlusCut)
            continue;
        if (!sub.suboutput)
            continue;
        LayerGroup* g = layerGroups.value(s, nullptr);
        if (!g)
            continue;

        PathTree t;
        if (tree)
            t.CopyFrom(*tree);
        const bool flood = sub.floodFill;
        const int scanOpt = sub.scanOpt;
        MergeHoles(*g, t, tree, *s, flood);

        const bool groups = flood && sub.type == CutType::Fill;
        auto isFillPath = [&](Shape* x) { return IsPath(x) && x->layer == s && IsFillEntry(x); };
        QVector<Shape*> mergedAway;

        auto makeGroup = [&](Shape* first) {
            auto group = std::make_unique<GroupShape>();
            group->layer = s;
            Shape* raw = AdoptEntry(std::move(group));
            SetListIndex(raw, ListIndex(first));
            fillGroups.insert(raw);
            return static_cast<GroupShape*>(raw);
        };
        QVector<Shape*> grouped; // bases whose entries became group children
        auto moveIntoGroup = [&](GroupShape* group, Shape* x) {
            // A group child stays alive: only this layer's tree copy lets go
            // (all at once, below).
            grouped.append(g->BaseOf(x));
            std::unique_ptr<Shape> owned = ReleaseEntry(x);
            orderGraph.RemoveNode(x);
            if (owned)
                group->AddChild(std::move(owned), false);
        };

        QVector<QPair<Shape*, Shape*>> joinLater; // (entry, the first) once the trees let go
        if (scanOpt == 2) {
            // Every fill entry joins the first. A plain fill is only ever
            // scanned, and the scanner reads the entries where they are:
            // copied into one path they would take as much memory again.
            // Ramped edges look for the entries' nesting in the one path,
            // so those fills (and curves, which the scanner would have to
            // flatten for the bounds) are still merged.
            bool later = !groups && sub.type == CutType::Fill && !(sub.rampLength > 0.0f);
            if (!groups) {
                int verts = 0, prims = 0;
                PathShape* first = nullptr;
                for (Shape* x : std::as_const(g->shapes)) {
                    if (!isFillPath(x))
                        continue;
                    auto* p = static_cast<PathShape*>(x);
                    first = first ? first : p;
                    verts += p->verts.Size();
                    prims += p->prims.Size();
                    later = later && p->HasOnlyLines();
                }
                // The first is sized for all of them at once instead of
                // growing by copies.
                if (first && !later) {
                    ReserveForWriting(first->verts.Edit(), verts);
                    ReserveForWriting(first->prims.Edit(), prims);
                }
            }
            Shape* base = nullptr;
            GroupShape* group = nullptr;
            for (int i = 0; i < g->shapes.size(); ++i) {
                Shape* x = g->shapes.at(i);
                if (!isFillPath(x))
                    continue;
                if (!groups) {
                    if (!base) {
                        base = x;
                        continue;
                    }
                    if (later) {
                        joinLater.append(qMakePair(x, base));
                    } else {
                        static_cast<PathShape*>(base)->AppendPath(*static_cast<PathShape*>(x));
                        mergedAway.append(x);
                    }
                    g->shapes[i] = nullptr;
                } else {
                    if (!group) {
                        group = makeGroup(x);
                        g->shapes[i] = group;
                    } else {
                        g->shapes[i] = nullptr;
                    }
                    moveIntoGroup(group, x);
                }
            }
        } else if (scanOpt == 1) {
            // The later entries of each group key, in list order, found
            // once instead of by a walk of the rest of the list per entry.
            PointerMap<QVector<int>> byKey;
            for (int i = 0; i < g->shapes.size(); ++i) {
                Shape* x = g->shapes.at(i);
                if (isFillPath(x) && x->sourceGroup)
                    byKey[TopMostAncestor(x->sourceGroup)].append(i);
            }
            for (int i = 0; i < g->shapes.size(); ++i) {
                Shape* x = g->shapes.at(i);
                if (!isFillPath(x) || !x->sourceGroup)
                    continue;
                Shape* key = TopMostAncestor(x->sourceGroup);
                // Every key was filed above; the map is not changed below.
                const QVector<int> sameKey = byKey.Value(key);
                GroupShape* group = nullptr;
                if (groups) {
                    group = makeGroup(x);
                    g->shapes[i] = group;
                    moveIntoGroup(group, x);
                } else {
                    // Sized for every later entry of its key at once, as
                    // the "mergeAll" fill above: grown join by join, each
                    // merged entry would leave its outgrown lists behind.
                    int verts = 0, prims = 0;
                    for (int j : sameKey) {
                        if (j <= i || !isFillPath(g->shapes.at(j)))
                            continue;
                        auto* y = static_cast<PathShape*>(g->shapes.at(j));
                        verts += y->verts.Size();
                        prims += y->prims.Size();
                    }
                    auto* p = static_cast<PathShape*>(x);
                    if (verts > 0) {
                        ReserveForWriting(p->verts.Edit(), p->verts.Size() + verts);
                        ReserveForWriting(p->prims.Edit(), p->prims.Size() + prims);
                    }
                }
                for (int j : sameKey) {
                    if (j <= i)
                        continue;
                    Shape* y = g->shapes.at(j);
                    if (!isFillPath(y) || !y->sourceGroup || TopMostAncestor(y->sourceGroup) != key)
                        continue;
                    g->shapes[j] = nullptr;
                    if (group) {
                        moveIntoGroup(group, y);
                    } else {
                        static_cast<PathShape*>(x)->AppendPath(*static_cast<PathShape*>(y));
                        mergedAway.append(y);
                    }
                }
            }
        }
        g->shapes.removeAll(nullptr);
        // All at once: removing the nodes one by one would move the rest of
        // the node list every time.
        QVector<Shape*> bases = grouped;
        QVector<Shape*> own;
        auto leave = [&](Shape* x) {
            bases.append(g->BaseOf(x));
            if (bases.back() == x)
                own.append(x);
        };
        for (Shape* x : std::as_const(mergedAway))
            leave(x);
        for (const auto& join : std::as_const(joinLater))
            leave(join.first);
        t.RemoveShapes(bases);
        if (tree)
            tree->RemoveShapes(own);
        for (const auto& join : std::as_const(joinLater)) {
            ForgetEntry(join.first);
            JoinFillLater(join.second, join.first);
        }
        for (Shape* x : std::as_const(mergedAway)) {
            ForgetEntry(x);
            DeleteEntry(x);
        }
    }
    // Merged entries are gone and group children belong to their groups: the
    // plan list must not point at either.
    for (Shape*& e : shapes)
        if (e && !OwnsEntry(e))
            e = nullptr;
}
