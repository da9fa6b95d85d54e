#include "document/keptbounds.h"

#include "document/groupshape.h"
#include "document/shape.h"

#include <algorithm>

void KeptBounds::Take(Shape* root)
{
    if (!root)
        return;
    // Room for the whole tree at once: grown one entry at a time, the list
    // of a large import was copied into fresh memory a dozen times. Room
    // made for exactly one more tree would copy the whole list again for
    // every group an ungrouping takes (thousands for a large drawing's
    // layers and groups), so it at least doubles.
    if (root->GetType() == ShapeType::Group) {
        const size_t needed = entries.size() + 1 + size_t(static_cast<GroupShape*>(root)->CountDescendants());
        if (needed > entries.capacity())
            entries.reserve(std::max(needed, 2 * entries.capacity()));
    }
    TakeTree(root);
}

void KeptBounds::TakeTree(Shape* root)
{
    if (root->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(root)->FirstChild(); c; c = c->Next())
            TakeTree(c);
    } else if (!root->IsPlainVectorShape()) {
        return;
    }
    // A shape tied to others (an array's source, a shape another uses) may
    // change with them; an empty one has no place to move.
    if (root->arrayOwner || root->usesOther || root->usedByOther)
        return;
    if (root->HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale))
        return;
    if (root->bounds == Rect2())
        return;
    entries.push_back(Entry{root, root->bounds, root->pathBounds});
}

void KeptBounds::Restore(const Point2& shift)
{
    for (Entry& e : entries) {
        e.bounds.x += shift.x;
        e.bounds.y += shift.y;
        e.pathBounds.x += shift.x;
        e.pathBounds.y += shift.y;
        e.shape->bounds = e.bounds;
        e.shape->pathBounds = e.pathBounds;
        e.shape->ClearCacheBits(Shape::BoundsStale | Shape::PathBoundsStale);
    }
    entries.clear();
}
