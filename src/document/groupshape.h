#pragma once

#include <QList>
#include <QSet>
#include <QVector>

#include "document/shape.h"
#include "foundation/minlist.h"

// A group owns its children; they move with the group's transform because
// their world matrix includes it.
class GroupShape : public Shape {
public:
    GroupShape();
    ~GroupShape() override;

    int GetType() const override { return ShapeType::Group; }
    PathShape* GetPath() override { return nullptr; }
    bool IsClosed() override;
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool IsLayerHidden() const override;
    bool IsLayerOutput() const override;
    void Invalidate() override;
    void SetTransform(const Matrix2x3& m) override;
    void Translate(const Point2& v) override;
    void MarkChanged() override;
    void ClearChanged() override;
    bool IsFillable() override;
    // The children answer, in list order; the group adds no hidden-layer rule.
    bool HitTestRect(const Rect2& rect, bool includeHidden) override;
    bool HitTest(const Point2& point, float tolerance, Shape** hit, bool includeHidden) override;
    void FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                          qint32 options) override;

    // Links the child after the last one and makes this group its parent.
    void AddChild(std::unique_ptr<Shape> child, bool notify);
    // Links the child after `after` (a child of this group), or first for null.
    void InsertChildAfter(std::unique_ptr<Shape> child, Shape* after, bool notify);
    // Unlinks the child without deleting it; the caller takes it. Null when
    // the shape is not a child of this group.
    [[nodiscard]] std::unique_ptr<Shape> RemoveChild(Shape* child, bool notify);

    Shape* FirstChild() const { return static_cast<Shape*>(children.head); }
    Shape* LastChild() const { return static_cast<Shape*>(children.tail); }
    int ChildCount() const { return children.count; }

    // Re-orders the children nearest-first, starting from a corner of the
    // group's bounds: the right edge when fromRight is above 0, else the
    // left; the bottom (y + height) when fromBottom is above 0, else the top.
    static void SortChildrenByProximity(GroupShape& group, float fromRight, float fromBottom);

    // For leaving out what lies outside the machine: appends every member
    // whose bounds lie wholly inside `area` (within 0.0002 mm), searches
    // member groups that do not, and counts the other members that touch
    // the area in `crossing`.
    void CollectMembersInArea(const Rect2& area, QList<Shape*>& inside, int& crossing) const;

    // Every non-group shape below the group, depth first in child order.
    QVector<Shape*> GetLeafShapes() const;
    // Children plus, for child groups, their own descendants.
    int CountDescendants() const;
    bool ContainsDescendant(const Shape* shape) const;
    // Adds the layer of every leaf below the group (null for a leaf without one).
    void CollectCutSettings(QSet<CutSetting*>& layers) const;
    // The layer every member with a layer shares (groups looked into):
    // false as soon as two members differ; else true with that layer, null
    // when no member has one.
    bool GetCommonCutSetting(CutSetting*& setting) const;

    // Set on a group made to hold derived output paths (ShapeToPath); such a
    // group is never part of a document.
    bool derivedCutPath = false;

protected:
    void UpdateBounds() override;

private:
    // Marks every shape below the group that is on `onLayer`.
    void MarkMembers(const CutSetting* onLayer, bool set);

    MinList children{true};
};
