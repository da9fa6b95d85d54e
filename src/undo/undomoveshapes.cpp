/*
 * Applies one offset to a list of shapes in the constructor, saving each placement just before it
 * changes. Undo captures the moved placement and restores the earlier one; Redo restores that
 * capture, or translates when there is none. MergeWith lets the newer record take over the older
 * one's starting placements.
 */
#include "undo/undomoveshapes.h"

#include <QHash>

#include "document/shape.h"
#include "foundation/laserevent.h"

UndoMoveShapes::UndoMoveShapes(const QVector<Shape*>& shapes, const Point2& moveBy)
    : offset(moveBy)
{
    entries.reserve(shapes.size());
    for (Shape* s : shapes)
        entries.append({s, false, {}, {}});
    for (Entry& e : entries) {
        // A skipped shape keeps its entry with `moved` false, so MergeWith still compares the
        // whole list that was given.
        if (Skipped(e.shape))
            continue;
        e.moved = true;
        // Saved right before this entry's own move: a shape at x = 0 listed twice with offset 5
        // gets 0 and then 5 as its two starts.
        e.before = UndoShapePlacement::Save(e.shape);
        e.shape->Translate(offset);
    }
    SendEvents();
}

UndoMoveShapes::UndoMoveShapes(Shape* shape, const Point2& moveBy)
    : UndoMoveShapes(QVector<Shape*>{shape}, moveBy)
{
}

UndoMoveShapes::~UndoMoveShapes() = default;

QString UndoMoveShapes::GetName() const
{
    return QStringLiteral("Move selection");
}

bool UndoMoveShapes::Skipped(const Shape* shape)
{
    return !shape || shape->locked || (shape->GetType() == ShapeType::Text && shape->usesOther);
}

void UndoMoveShapes::SendEvents()
{
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoMoveShapes::Undo()
{
    // Latest first, so that a shape listed twice ends as it was before both.
    for (int i = entries.size() - 1; i >= 0; --i) {
        Entry& e = entries[i];
        if (!e.moved)
            continue;
        e.after = UndoShapePlacement::Save(e.shape);
        e.before.Restore(e.shape);
    }
    haveAfter = true;
    SendEvents();
}

void UndoMoveShapes::Redo()
{
    for (Entry& e : entries) {
        if (!e.moved)
            continue;
        if (haveAfter)
            e.after.Restore(e.shape);
        else
            e.shape->Translate(offset);
    }
    SendEvents();
}

bool UndoMoveShapes::MergeWith(UndoNode* previous)
{
    if (!previous || previous->GetMergeKind() != UndoMergeKind::MoveShapes)
        return false;
    auto* before = static_cast<UndoMoveShapes*>(previous);
    if (!FollowsWithinMergeWindow(*before) || before->entries.size() != entries.size())
        return false;
    // One look-up per shape: a nudge of thousands of shapes stays linear.
    QHash<Shape*, int> earlier;
    earlier.reserve(before->entries.size());
    for (int i = 0; i < before->entries.size(); ++i)
        earlier.insert(before->entries[i].shape, i);
    // Checked in full before any entry changes, because a refused merge must leave both records as
    // they were.
    for (const Entry& e : entries)
        if (!earlier.contains(e.shape))
            return false;

    for (Entry& e : entries) {
        const Entry& old = before->entries[earlier.value(e.shape)];
        if (old.moved) {
            // A move from x = 0 to 3 followed by one from 3 to 5 ends with start 0 and offset 5,
            // so a single Undo returns to 0.
            e.before = old.before;
            e.moved = true;
        }
    }
    offset.x += before->offset.x;
    offset.y += before->offset.y;
    haveAfter = false;
    return true;
}
