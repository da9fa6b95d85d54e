/*
 * Keeps a design's top-level shape list together with the records that depend on it: layer use
 * counts, changed flags, shape links and the pools of shared path data. A shape enters through
 * InsertShapeAfter, which takes ownership and stamps the shape with this document, and leaves
 * through RemoveShape, which clears the stamp and hands ownership back. ContainsShape relies on
 * that stamp instead of walking the list, so code that links a shape in by another route must set
 * it too.
 */
#include "document/document.h"

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerrefcounts.h"
#include "document/pathshape.h"
#include "document/shapeiterator.h"
#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "foundation/preferencevalues.h"

Document::Document()
{
    // Without a running application state the settings come from default-constructed preferences,
    // so a document can be built either way.
    if (AppState* state = AppState::Current(); state && state->preferences) {
        optimizeSettings.LoadFrom(*state->preferences.Values());
    } else {
        PreferenceValues defaults;
        optimizeSettings.LoadFrom(defaults);
    }
    sourceVersion = ProductInfo::Version();
}

Document::~Document()
{
    DeleteAllShapes();
    vertListPool.Clear();
    primListPool.Clear();
}

void Document::DeleteAllShapes()
{
    // The head is read afresh each round, and the node is unlinked before it is deleted so that
    // the list never points at freed memory.
    while (MinNode* node = shapes.head) {
        shapes.Remove(node);
        delete node;
    }
}

// Only the shape's own layer is flagged here; layers used by the members of a group are not.
void Document::AfterInsert(Shape* shape, bool addCounts)
{
    if (addCounts)
        AdjustLayerRefCounts(shape, +1);
    modified = true;
    if (shape->layer)
        shape->layer->changed = true;
}

void Document::AddShape(std::unique_ptr<Shape> shape, bool addCounts)
{
    InsertShapeAfter(std::move(shape), addCounts, GetLastShape());
}

// An `after` from elsewhere is not an error: the shape then goes to the top of the drawing order.
void Document::InsertShapeAfter(std::unique_ptr<Shape> shape, bool addCounts, Shape* after)
{
    if (!shape)
        return;
    // A node of another list would corrupt both lists.
    if (after && after != shapes.tail && !ContainsShape(after))
        after = GetLastShape();
    Shape* s = shape.release();
    s->parent = nullptr;
    // Without this, ContainsShape would deny the shape and RemoveShape would refuse to take it
    // out.
    s->topLevelOf = this;
    shapes.InsertAfter(after, s);
    AfterInsert(s, addCounts);
}

std::unique_ptr<Shape> Document::RemoveShape(Shape* shape, bool dropCounts)
{
    if (!ContainsShape(shape))
        return nullptr;
    shapes.Remove(shape);
    shape->topLevelOf = nullptr;
    // Once unlinked the shape has no other owner here, so it is wrapped before the bookkeeping
    // that still uses the raw pointer.
    std::unique_ptr<Shape> taken(shape);
    if (dropCounts)
        AdjustLayerRefCounts(shape, -1);
    modified = true;
    if (shape->layer)
        shape->layer->changed = true;
    return taken;
}

bool Document::ContainsShape(const Shape* shape) const
{
    // Shapes of a second document or of a group must not pass as ours.
    return shape && !shape->parent && shape->topLevelOf == this;
}

Shape* Document::GetFirstShape() const
{
    return static_cast<Shape*>(shapes.head);
}

Shape* Document::GetLastShape() const
{
    return static_cast<Shape*>(shapes.tail);
}

int Document::CountShapes() const
{
    int n = 0;
    for (Shape* s = GetFirstShape(); s; s = s->Next()) {
        ++n;
        // A path beside a group with three nodes below it counts as 2 + 3 = 5.
        if (s->GetType() == ShapeType::Group)
            n += static_cast<GroupShape*>(s)->CountDescendants();
    }
    return n;
}

bool Document::IsPristine() const
{
    // Adding a shape and removing it again does not bring this state back, because both steps set
    // `modified`.
    return CountShapes() == 0 && !modified && projectPath.isEmpty();
}

QVector<Shape*> Document::CollectShapes(bool includeTopGroups) const
{
    QVector<Shape*> out;
    ShapeIterator it(GetFirstShape());
    for (Shape* s = it.Current(); s; s = it.Next(false) ? it.Current() : nullptr) {
        if (s->GetType() == ShapeType::Group) {
            if (includeTopGroups)
                out.append(s);
            // Members come from the group itself, so the iterator must step over them or they
            // would be listed twice.
            out += static_cast<GroupShape*>(s)->GetLeafShapes();
        } else {
            out.append(s);
        }
    }
    return out;
}

void Document::LinkShapes(Shape* a, Shape* b)
{
    // One pair takes two entries, so LinkCount gives 2 for a single link.
    linkMap.insert(a, b);
    linkMap.insert(b, a);
}

void Document::RemoveShapeLink(Shape* shape)
{
    // Read before the removal, since the shape's own entry is the way to the partner's.
    Shape* partner = linkMap.value(shape, nullptr);
    if (!partner)
        return;
    linkMap.remove(shape);
    linkMap.remove(partner);
}

void Document::RemoveShapeLinksRecursive(Shape* shape)
{
    if (!shape)
        return;
    if (shape->usedByOther)
        RemoveShapeLink(shape);
    if (shape->GetType() == ShapeType::Group)
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            RemoveShapeLinksRecursive(c);
}

Shape* Document::GetLinkedShape(const Shape* shape) const
{
    return linkMap.value(shape, nullptr);
}

void Document::SetPathDataSharing(bool on)
{
    // Set first, because RegisterAllPathData returns at once while the flag is off.
    pathDataSharing = on;
    if (on) {
        RegisterAllPathData();
    } else {
        vertListPool.Clear();
        primListPool.Clear();
    }
}

void Document::RegisterAllPathData()
{
    if (!pathDataSharing)
        return;
    for (Shape* s : CollectShapes(false))
        if (s->GetType() == ShapeType::Path)
            RegisterPathInPools(*static_cast<PathShape*>(s), vertListPool, primListPool);
}

void Document::ClearShapeIdMaps()
{
    // The maps hold bare pointers, so clearing them deletes no shape.
    shapeIds.clear();
    shapesById.clear();
    shapeRefs.clear();
}

void Document::ClearVArrayMaps()
{
    arrayIds.clear();
    arraySourcesById.clear();
}
