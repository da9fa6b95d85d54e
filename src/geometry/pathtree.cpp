#include "geometry/pathtree.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/cutsetting.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "geometry/shapegrid.h"
#include "foundation/appstate.h"

namespace {

bool IsTreeShape(const Shape* s)
{
    return s && (s->GetType() == ShapeType::Path || s->GetType() == ShapeType::Bitmap);
}

int LayerIndexOf(const Shape* s)
{
    const LayerEntry* e = s->GetLayerEntry();
    return e ? e->index : -1;
}

CutSetting* SettingOf(const PathTreeNode* n)
{
    return n->path && n->path->layer ? n->path->layer : n->shape->layer;
}

// Equal areas go by list position, so that of two equal outlines around a
// shape the same one becomes its parent on every run (the candidates come
// out of a hash set in no fixed order).
bool ByAbsArea(const PathTreeNode* a, const PathTreeNode* b)
{
    const float x = std::fabs(a->area);
    const float y = std::fabs(b->area);
    if (x != y)
        return x < y;
    return a->index < b->index;
}

// Sorts as ByAbsArea does, with the keys read once and kept beside the
// nodes: a large tree's nodes lie far apart in memory, and reading them in
// each comparison cost more than the sort. The keys order every node
// apart, so the order is the same.
void SortByAbsArea(QVector<PathTreeNode*>& order)
{
    struct Keyed {
        float area;
        int index;
        PathTreeNode* node;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(order.size()));
    for (PathTreeNode* n : std::as_const(order))
        keyed.push_back({std::fabs(n->area), n->index, n});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.area != b.area)
            return a.area < b.area;
        return a.index < b.index;
    });
    for (int i = 0; i < order.size(); ++i)
        order[i] = keyed[size_t(i)].node;
}

} // namespace

PathTree::PathTree() = default;

PathTree::~PathTree()
{
    Clear();
}

void PathTree::OrientByDepth()
{
    for (const auto& node : nodes) {
        if (!node->path)
            continue;
        const bool odd = (node->depth & 1) != 0;
        if ((node->area >= 0.0f && odd) || (node->area < 0.0f && !odd))
            node->path->Reverse();
    }
}

void PathTree::Clear()
{
    nodes.clear();
    shapeNodes.Clear();
    unmappedShapes = false;
    indexSpan = 0;
}

void PathTree::Build(const QVector<Shape*>& shapes, bool sameLayerOnly, bool skipRasterContainers,
                     bool allowSameSetting, QProgressDialog* progress, int progressFrom, int progressTo)
{
    QElapsedTimer timer;
    timer.start();

    QVector<Shape*> candidates;
    for (Shape* s : shapes) {
        if (!IsTreeShape(s))
            continue;
        PathShape* outline = s->GetPath();
        if (outline && outline->verts.Size() >= 3 && (includeOpen || outline->IsClosed()))
            candidates.append(s);
    }
    // Every container of a shape has bounds around the shape's bounds, so
    // a finer grid finds the same ones; with a fixed grid each cell of a
    // large job would hold so many shapes that the search grew with the
    // square of their number.
    ShapeGrid grid(ShapeGrid::SideFor(candidates.size()));
    grid.logFloaters = logTiming;
    grid.Build(candidates, ShapeGrid::Bounds);

    QVector<PathTreeNode*> order;
    indexSpan = std::max(indexSpan, int(shapes.size()));
    nodes.reserve(nodes.size() + size_t(shapes.size()));
    shapeNodes.Reserve(shapeNodes.Size() + shapes.size());
    for (int i = 0; i < shapes.size(); ++i) {
        auto node = std::make_unique<PathTreeNode>();
        node->index = i;
        Shape* s = shapes[i];
        PathShape* outline = IsTreeShape(s) ? s->GetPath() : nullptr;
        if (outline) {
            node->shape = s;
            node->path = outline;
            outline->planIndex = i;
            node->closed = outline->IsClosed();
            node->linesOnly = s->GetType() != ShapeType::Bitmap && outline->HasOnlyLines();
            node->area = outline->GetSignedArea();
            if (!shapeNodes.Insert(s, node.get()))
                unmappedShapes = true;
            order.append(node.get());
        }
        nodes.push_back(std::move(node));
    }
    SortByAbsArea(order);

    QElapsedTimer sinceUpdate;
    QSet<Shape*> found;
    QVector<PathTreeNode*> containers;
    const int n = order.size();
    for (int k = 0; k < n; ++k) {
        PathTreeNode* s = order[k];
        if (progress && (!sinceUpdate.isValid() || sinceUpdate.elapsed() > 250)) {
            sinceUpdate.start();
            progress->setValue(progressFrom + int(double(k) / double(n) * (progressTo - progressFrom)));
            if (progress->wasCanceled())
                return;
        }
        grid.QueryContaining(s->shape->GetBounds(), found);
        found.remove(s->shape);
        containers.clear();
        for (Shape* c : found) {
            PathTreeNode* v = shapeNodes.Value(c);
            if (v)
                containers.append(v);
        }
        std::sort(containers.begin(), containers.end(), ByAbsArea);

        const int layerS = LayerIndexOf(s->shape);
        CutSetting* settingS = SettingOf(s);
        const int subS = settingS ? settingS->subLayerIndex : 0;
        for (PathTreeNode* v : containers) {
            if (!(std::fabs(v->area) > std::fabs(s->area)))
                continue;
            const int layerV = LayerIndexOf(v->shape);
            CutSetting* settingV = SettingOf(v);
            const int subV = settingV ? settingV->subLayerIndex : 0;
            if (sameLayerOnly && !allowSameSetting) {
                if (layerV != layerS || subV != subS)
                    continue;
            } else if (!(layerV != layerS || subV == subS)) {
                continue;
            }
            if (skipRasterContainers && v->path->HasOutputFlag(PathShape::IsRasterOutput))
                continue;
            if (!allowSameSetting && settingV && settingV == settingS && !settingV->needsNesting)
                continue;
            const bool inside = (v->linesOnly && s->linesOnly) ? v->path->ContainsPolygon(s->path)
                                                               : v->path->ContainsShape(s->path);
            if (!inside)
                continue;
            v->children.append(s);
            s->parent = v;
            grid.RemoveShape(s->shape);
            break;
        }
    }

    WriteDepths();
    // A detail line of the debug log: written only while debug logging is on.
    if (logTiming && AppState::DebugLogging.load())
        qDebug().noquote() << QStringLiteral("PathTree build:") << timer.elapsed();
}

void PathTree::WriteDepths()
{
    struct Item {
        PathTreeNode* node;
        int openAncestors;
    };
    QVector<Item> stack;
    for (const auto& root : nodes) {
        if (root->parent)
            continue;
        root->depth = 0;
        if (root->path && markNesting) {
            root->path->SetOutputFlag(PathShape::OddDepth, false);
            root->path->SetOutputFlag(PathShape::IsInner, false);
        }
        stack.append(Item{root.get(), 0});
        while (!stack.isEmpty()) {
            const Item item = stack.takeLast();
            const int open = item.openAncestors + (item.node->closed ? 0 : 1);
            for (PathTreeNode* child : item.node->children) {
                child->depth = item.node->depth + 1;
                if (child->path && markNesting) {
                    const bool odd = (child->depth & 1) != 0;
                    child->path->SetOutputFlag(PathShape::OddDepth, odd);
                    child->path->SetOutputFlag(PathShape::IsInner, odd != ((open & 1) != 0));
                }
                stack.append(Item{child, open});
            }
        }
    }
}

void PathTree::Unlink(PathTreeNode* node)
{
    PathTreeNode* parent = node->parent;
    if (parent)
        parent->children.removeAll(node);
    for (PathTreeNode* child : node->children) {
        child->parent = parent;
        if (parent)
            parent->children.append(child);
    }
    if (node->shape)
        shapeNodes.Remove(node->shape);
}

bool PathTree::RemoveNode(PathTreeNode* node)
{
    if (!node)
        return false;
    // The nodes are kept in input order, so the node is found by its index
    // (a linear search only for a list someone put out of order).
    auto it = std::lower_bound(nodes.begin(), nodes.end(), node->index,
                               [](const std::unique_ptr<PathTreeNode>& p, int index) { return p->index < index; });
    if (it == nodes.end() || it->get() != node)
        it = std::find_if(nodes.begin(), nodes.end(),
                          [node](const std::unique_ptr<PathTreeNode>& p) { return p.get() == node; });
    if (it == nodes.end())
        return false;
    Unlink(node);
    nodes.erase(it);
    return true;
}

bool PathTree::RemoveShape(Shape* shape)
{
    // The lookup finds the node at once; the walk is for a shape that was
    // never looked up (a node added without its entry in the map).
    if (PathTreeNode* n = shapeNodes.Value(shape); n && n->shape == shape)
        return RemoveNode(n);
    if (!unmappedShapes)
        return false;
    for (const auto& n : nodes)
        if (n->shape == shape && shape)
            return RemoveNode(n.get());
    return false;
}

int PathTree::RemoveShapes(const QVector<Shape*>& shapes)
{
    // Unlinked one after another exactly as RemoveShape would, but the node
    // list is compacted once at the end instead of after every removal.
    PointerMap<char> gone; // a set: the value is unused
    for (Shape* shape : shapes) {
        if (!shape)
            continue;
        PathTreeNode* node = shapeNodes.Value(shape);
        if (!node || node->shape != shape) {
            node = nullptr;
            for (const auto& n : nodes) {
                if (!unmappedShapes)
                    break;
                if (n->shape == shape && !gone.Contains(n.get())) {
                    node = n.get();
                    break;
                }
            }
        }
        if (!node)
            continue;
        Unlink(node);
        gone.Insert(node, 1);
    }
    if (gone.IsEmpty())
        return 0;
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [&gone](const std::unique_ptr<PathTreeNode>& p) { return gone.Contains(p.get()); }),
                nodes.end());
    return gone.Size();
}

bool PathTree::ReplaceShape(Shape* oldShape, Shape* newShape)
{
    PathTreeNode* node = shapeNodes.Value(oldShape);
    if (!node)
        return false;
    if (newShape && shapeNodes.Contains(newShape) && newShape != oldShape)
        unmappedShapes = true;
    shapeNodes.Remove(oldShape);
    // A node replaced by nothing keeps no key: no shape leads to it.
    if (newShape)
        shapeNodes.Insert(newShape, node);
    node->shape = newShape;
    node->path = newShape ? newShape->GetPath() : nullptr;
    return true;
}

void PathTree::CopyFrom(const PathTree& other)
{
    Clear();
    logTiming = other.logTiming;
    markNesting = other.markNesting;
    includeOpen = other.includeOpen;
    unmappedShapes = other.unmappedShapes;
    indexSpan = other.indexSpan;
    // The copies are made in the other tree's node order, so a node's copy
    // is found by its position there.
    PointerMap<int> positionOf;
    positionOf.Reserve(int(other.nodes.size()));
    nodes.reserve(other.nodes.size());
    for (const auto& n : other.nodes) {
        positionOf.Insert(n.get(), int(nodes.size()));
        nodes.push_back(std::make_unique<PathTreeNode>(*n));
    }
    auto copyOf = [&](const PathTreeNode* n) -> PathTreeNode* {
        const int* at = positionOf.Find(n);
        return at ? nodes[size_t(*at)].get() : nullptr;
    };
    shapeNodes.Reserve(int(nodes.size()));
    for (const auto& c : nodes) {
        c->parent = c->parent ? copyOf(c->parent) : nullptr;
        for (PathTreeNode*& child : c->children)
            child = copyOf(child);
        if (c->shape)
            shapeNodes.Insert(c->shape, c.get());
    }
}
