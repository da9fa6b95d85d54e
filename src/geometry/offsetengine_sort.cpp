/*
 * Rearranges the rings of a repeated offset into cutting order. PostSort empties the group into a
 * flat list, builds a nesting tree over it, and takes nodes off the tree from the inside out,
 * putting each ring back into the group as it goes. Ownership passes from the list to the group
 * ring by ring.
 */
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <cmath>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "geometry/offsetengine.h"
#include "geometry/pathtree.h"

namespace {

// Moves every path below the group into `out`, opening nested groups.
void TakeLeaves(GroupShape& group, std::vector<std::unique_ptr<Shape>>& out)
{
    // Asks for the first child each time, since the one before has been taken out; the loop ends
    // when the group is empty.
    while (Shape* c = group.FirstChild()) {
        std::unique_ptr<Shape> child = group.RemoveChild(c, false);
        if (child->GetType() == ShapeType::Group)
            TakeLeaves(static_cast<GroupShape&>(*child), out);
        else
            out.push_back(std::move(child));
    }
}

} // namespace

// Orders rings for cutting: innermost first, each containing ring as soon as
// everything inside it is done, each starting near where the last one ended.
void OffsetEngine::PostSort(GroupShape& group)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<Shape>> leaves;
    TakeLeaves(group, leaves);
    // Points at the elements of the list of leaves, which must not grow or be reordered from here
    // on.
    QHash<Shape*, std::unique_ptr<Shape>*> owners;
    QVector<Shape*> list;
    for (auto& leaf : leaves) {
        owners.insert(leaf.get(), &leaf);
        list.append(leaf.get());
    }

    PathTree rings;
    rings.Build(list, false, false, true, progress, progressBase, progressBase + 3);

    Point2 lastPoint;
    Point2 lastDirection;
    bool havePrevious = false;
    PathTreeNode* next = nullptr;
    while (!rings.nodes.empty()) {
        PathTreeNode* node = next;
        // With no parent just freed, start at the deepest node left; the first found wins a tie.
        if (!node) {
            for (const auto& n : rings.nodes)
                if (!node || n->depth > node->depth)
                    node = n.get();
        }
        next = nullptr;
        Shape* shape = node->shape ? node->shape : list.value(node->index, nullptr);
        PathShape* path = shape ? shape->GetPath() : nullptr;
        std::unique_ptr<Shape>* owner = owners.value(shape, nullptr);
        if (path && !path->prims.IsEmpty()) {
            if (havePrevious) {
                int best = 0;
                float bestWeight = 0.0f;
                for (int i = 0; i < path->prims.Size(); ++i) {
                    const Point2 v = path->verts[path->prims[i].p0].Pos();
                    const Point2 delta = v - lastPoint;
                    const float d = delta.Length();
                    float w = d;
                    // Weighs distance by turn: 10 units straight ahead cost 0.25, sideways 10.25,
                    // straight back 20.25. A start on the last point keeps its tiny distance,
                    // which avoids dividing by zero.
                    if (d > 0.00001f)
                        w = d * (1.025f - lastDirection.Dot(delta / d));
                    if (i == 0 || w < bestWeight) {
                        best = i;
                        bestWeight = w;
                    }
                }
                if (best != 0)
                    path->RotatePrims(best);
            }
            // Read after the rotation, which changes which line comes last and so where the next
            // ring should start.
            const PathPrim& last = path->prims[path->prims.Size() - 1];
            const Point2 a = path->verts[last.p0].Pos();
            const Point2 b = path->verts[last.p1].Pos();
            lastPoint = b;
            lastDirection = (b - a).Normalized();
            havePrevious = true;
            if (owner && *owner)
                group.AddChild(std::move(*owner), false);
        } else if (owner) {
            // Drops a ring without lines, so the closing loop does not add it back.
            owner->reset();
        }
        // Fetched before the node is removed. The parent is next only once its last child is gone.
        PathTreeNode* parent = node->parent;
        rings.RemoveNode(node);
        if (parent && parent->children.isEmpty())
            next = parent;
    }
    // Entries the tree did not hold (none are expected) are kept, not lost.
    for (auto& leaf : leaves)
        if (leaf)
            group.AddChild(std::move(leaf), false);
    if (AppState::DebugLogging)
        qDebug().noquote() << "Offset post-sort took:" << timer.elapsed();
}
