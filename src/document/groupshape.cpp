/*
 * Implements a shape that is a container: it answers questions about bounds, layers and state by
 * asking its children, and nested groups are searched recursively. Children sit in an intrusive
 * list that owns them, and InsertChildAfter and RemoveChild keep that list and the parent pointers
 * in step. Changes to the transform or the list end in MarkGeometryDirty, which reaches the
 * members through Invalidate; callers that pass notify as false take over that step themselves.
 */
#include "document/groupshape.h"

GroupShape::GroupShape() = default;

// The owning child list deletes every child.
GroupShape::~GroupShape() = default;

// One open child makes the group open; a group without children counts as closed.
bool GroupShape::IsClosed()
{
    for (Shape* c = FirstChild(); c; c = c->Next())
        if (!c->IsClosed())
            return false;
    return true;
}

std::unique_ptr<Shape> GroupShape::Clone() const
{
    auto copy = std::make_unique<GroupShape>();
    copy->CopyBaseFrom(*this);
    for (Shape* c = FirstChild(); c; c = c->Next())
        copy->AddChild(c->Clone(), false);
    // Once for all members: marking after each one walked every member
    // added so far, which made copying a wide group cost the square of it.
    if (copy->FirstChild())
        copy->MarkGeometryDirty();
    return copy;
}

void GroupShape::UpdateBounds()
{
    bounds = Rect2();
    pathBounds = Rect2();
    Shape* first = FirstChild();
    if (!first)
        return;
    // The union starts from the first child's boxes, so the default rectangle set above does not
    // take part in it.
    bounds = first->GetBounds();
    pathBounds = first->GetPathBounds();
    for (Shape* c = first->Next(); c; c = c->Next()) {
        bounds.IncludeRect(c->GetBounds());
        pathBounds.IncludeRect(c->GetPathBounds());
    }
}

// A group wholly inside is appended as one entry and not searched. For a group that is not, its
// members are judged one by one: with one leaf inside, one across the edge and one far outside,
// the first is appended, the second adds 1 to crossing and the third leaves no trace. Both results
// are added to, so the caller must start them off.
void GroupShape::CollectMembersInArea(const Rect2& area, QList<Shape*>& inside, int& crossing) const
{
    constexpr float tolerance = 0.0002f;
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        const Rect2 b = c->GetBounds();
        if (area.ContainsRectWithMargin(b, tolerance))
            inside.append(c);
        else if (c->GetType() == ShapeType::Group)
            static_cast<GroupShape*>(c)->CollectMembersInArea(area, inside, crossing);
        else if (area.Intersects(b))
            ++crossing;
    }
}

// The extra matrix is passed down unchanged, because the children's world matrix already includes
// this group's transform.
void GroupShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                  bool includeNonOutput, bool includeUnframed)
{
    for (Shape* c = FirstChild(); c; c = c->Next())
        c->AccumulateBounds(extra, out, outputValid, includeNonOutput, includeUnframed);
}

// One visible child is enough to show the group. An empty group counts as hidden, and
// IsLayerOutput gives false for it.
bool GroupShape::IsLayerHidden() const
{
    for (Shape* c = FirstChild(); c; c = c->Next())
        if (!c->IsLayerHidden())
            return false;
    return true;
}

bool GroupShape::IsLayerOutput() const
{
    for (Shape* c = FirstChild(); c; c = c->Next())
        if (c->IsLayerOutput())
            return true;
    return false;
}

// Child groups pass the call on through their own Invalidate, so it reaches the leaves at any
// depth. Geometry and content changes are reported one after the other, each with its own
// notification.
void GroupShape::Invalidate()
{
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        c->SetCacheBits(GeometryChangeBits);
        c->MarkChanged();
        c->Invalidate();
        c->NotifyParents();
        c->SetCacheBits(ContentChangeBits);
        c->MarkChanged();
        c->NotifyParents();
    }
}

void GroupShape::SetTransform(const Matrix2x3& m)
{
    transform = m;
    // Reaches every child: MarkGeometryDirty runs this group's Invalidate,
    // and a second walk over a large import's children would only repeat it.
    MarkGeometryDirty();
}

void GroupShape::Translate(const Point2& v)
{
    transform.dx += v.x;
    transform.dy += v.y;
    bounds.x += v.x;
    bounds.y += v.y;
    // The children are invalidated by MarkGeometryDirty (see SetTransform).
    MarkGeometryDirty();
}

// Nested groups are entered with the same onLayer instead of through their MarkChanged, which
// would switch to the nested group's own layer and miss leaves on this one.
void GroupShape::MarkMembers(const CutSetting* onLayer, bool set)
{
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        if (c->GetType() == ShapeType::Group) {
            static_cast<GroupShape*>(c)->MarkMembers(onLayer, set);
        } else if (c->layer == onLayer) {
            if (set)
                c->MarkChanged();
            else
                c->ClearChanged();
        }
    }
}

// A group without a layer marks nothing.
void GroupShape::MarkChanged()
{
    if (layer)
        MarkMembers(layer, true);
}

void GroupShape::ClearChanged()
{
    if (layer)
        MarkMembers(layer, false);
}

bool GroupShape::IsFillable()
{
    for (Shape* c = FirstChild(); c; c = c->Next())
        if (!c->IsFillable())
            return false;
    return true;
}

void GroupShape::AddChild(std::unique_ptr<Shape> child, bool notify)
{
    InsertChildAfter(std::move(child), LastChild(), notify);
}

void GroupShape::InsertChildAfter(std::unique_ptr<Shape> child, Shape* after, bool notify)
{
    if (!child)
        return;
    if (after && after->parent != this)
        after = LastChild(); // a node of another list would corrupt both lists
    // From here the list owns the shape, and the parent must be set before anything is notified.
    Shape* c = child.release();
    children.InsertAfter(after, c);
    c->parent = this;
    if (notify)
        MarkGeometryDirty();
}

// Dropping the result deletes the child. The parent is cleared before the child's notifications,
// so they no longer climb to this group, which learns of the change from its own MarkGeometryDirty
// when notify is set.
std::unique_ptr<Shape> GroupShape::RemoveChild(Shape* child, bool notify)
{
    if (!child || child->parent != this)
        return nullptr;
    children.Remove(child);
    std::unique_ptr<Shape> taken(child);
    child->SetCacheBits(GeometryChangeBits);
    child->parent = nullptr;
    child->MarkChanged();
    child->Invalidate();
    child->NotifyParents();
    if (notify)
        MarkGeometryDirty();
    return taken;
}

QVector<Shape*> GroupShape::GetLeafShapes() const
{
    QVector<Shape*> leaves;
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        if (c->GetType() == ShapeType::Group)
            leaves += static_cast<GroupShape*>(c)->GetLeafShapes();
        else
            leaves.append(c);
    }
    return leaves;
}

// Groups count as well as their contents: two leaves and a child group of three leaves give 6,
// where GetLeafShapes returns 5 shapes.
int GroupShape::CountDescendants() const
{
    int n = 0;
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        ++n;
        if (c->GetType() == ShapeType::Group)
            n += static_cast<GroupShape*>(c)->CountDescendants();
    }
    return n;
}

// Compares addresses and does not look into the shape; the group is not its own descendant.
bool GroupShape::ContainsDescendant(const Shape* shape) const
{
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        if (c == shape)
            return true;
        if (c->GetType() == ShapeType::Group && static_cast<GroupShape*>(c)->ContainsDescendant(shape))
            return true;
    }
    return false;
}

// For a child group the shared layer of its members replaces its own layer in the comparison.
// Leaves on A, on no layer and in a group wholly on A give A; one more leaf on B gives false, and
// setting is then left untouched.
bool GroupShape::GetCommonCutSetting(CutSetting*& setting) const
{
    CutSetting* common = nullptr;
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        CutSetting* layer = c->layer;
        if (c->GetType() == ShapeType::Group && !static_cast<GroupShape*>(c)->GetCommonCutSetting(layer))
            return false;
        if (!layer)
            continue;
        if (common && common != layer)
            return false;
        common = layer;
    }
    setting = common;
    return true;
}

// Adds to the set without clearing it; the layers of the groups themselves are left out.
void GroupShape::CollectCutSettings(QSet<CutSetting*>& layers) const
{
    for (Shape* c = FirstChild(); c; c = c->Next()) {
        if (c->GetType() == ShapeType::Group)
            static_cast<GroupShape*>(c)->CollectCutSettings(layers);
        else
            layers.insert(c->layer);
    }
}
