/*
 * Replaces groups by their children at the top level and rebuilds them on undo. The constructor
 * records each child with its transform, group and array, then runs Redo, which takes every group
 * out before it moves the first child. Until the undo this record owns the emptied groups. Whether
 * ownedGroups is filled also tells which direction may run next, so a call out of turn does
 * nothing. The lists groups, previous and ownedGroups share their indices.
 */
#include "undo/undoungroupshapes.h"

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/keptbounds.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoUngroupShapes::UndoUngroupShapes(const QVector<Shape*>& shapes, bool selectAfter)
    : document(UndoContext::CurrentDocument())
    , select(selectAfter)
{
    for (Shape* s : shapes) {
        if (!s || s->locked || s->GetType() != ShapeType::Group
            || groups.contains(static_cast<GroupShape*>(s)))
            continue;
        if (!document || !document->ContainsShape(s))
            continue;
        auto* group = static_cast<GroupShape*>(s);
        groups.append(group);
        if (group->usedByOther && group->usedBy && group->usedBy->GetType() == ShapeType::Bitmap)
            cropUsers.insert(group, static_cast<BitmapShape*>(group->usedBy));
        // Only direct children are listed; a nested group moves out whole. The transform saved
        // here is still relative to the group.
        for (Shape* c = group->FirstChild(); c; c = c->Next())
            children.append({c, c->transform, group, group->arrayOwner});
    }
    Redo();
}

UndoUngroupShapes::~UndoUngroupShapes() = default;

QString UndoUngroupShapes::GetName() const
{
    return QStringLiteral("Ungroup shapes");
}

void UndoUngroupShapes::Redo()
{
    if (!document || !ownedGroups.empty())
        return;
    // The parts of a group at the top stay where they are: the bounds they
    // had hold after.
    KeptBounds kept;
    for (const ChildEntry& e : children)
        if (!e.groupArray && !e.group->parent)
            kept.Take(e.child);
    for (GroupShape* group : groups) {
        // The crop link is cut on both sides before the group leaves the document; cropUsers keeps
        // the pair for Undo.
        if (BitmapShape* bitmap = cropUsers.value(group, nullptr)) {
            bitmap->ClearCropShape();
            group->usedBy = nullptr;
            group->usedByOther = 0;
            document->RemoveShapeLink(group);
        }
        // The group's own arrayOwner is not reset here, because the last loop and Undo still read
        // it.
        if (group->arrayOwner)
            group->arrayOwner->RemoveSource(group, true);
        // Taken before the removal: the shape it stood after is still there
        // when undo puts the groups back in reverse order.
        previous.push_back(group->Prev());
        // With X, G1, G2 in a row, both groups record X, since G1 is gone when G2 is asked. Undo
        // inserts G2 after X and then G1 after X, which gives X, G1, G2 again.
        ownedGroups.push_back(document->RemoveShape(group, false));
    }

    for (const ChildEntry& e : children) {
        // The local pointer owns the child until AddShape takes it over. The child's transform
        // applies first and the group's second: a point the child puts at (2, 3) lands at (12, 3)
        // if the group shifts by (10, 0).
        std::unique_ptr<Shape> child = e.group->RemoveChild(e.child, false);
        // A text set along a path is placed by its path.
        if (!(e.child->GetType() == ShapeType::Text && e.child->usesOther))
            e.child->SetTransform(e.child->transform.Multiply(e.group->transform));
        // In the array, the children take over the role of the group that was its source.
        if (e.groupArray)
            e.groupArray->AddSource(e.child, true, false);
        document->AddShape(std::move(child), false);
    }

    for (GroupShape* group : groups) {
        group->MarkGeometryDirty();
        if (group->arrayOwner)
            group->arrayOwner->BindSources();
    }
    // Has to follow the transform changes, as it brings back bounds taken before them.
    kept.Restore();
    if (select)
        UndoContext::SetSelection(SelectableParts());
    SendLaserEvent(LaserEventId::ShapesModified);
}

QVector<Shape*> UndoUngroupShapes::SelectableParts() const
{
    QVector<Shape*> parts;
    parts.reserve(children.size());
    for (const ChildEntry& e : children)
        if (e.child->GetType() != ShapeType::Array)
            parts.append(e.child);
    return parts;
}

void UndoUngroupShapes::Undo()
{
    if (!document || ownedGroups.size() != size_t(groups.size()))
        return;
    for (const ChildEntry& e : children) {
        std::unique_ptr<Shape> child = document->RemoveShape(e.child, false);
        // Writes the recorded transform instead of multiplying by an inverse, so no rounding
        // creeps in and a group matrix without an inverse does no harm.
        e.child->SetTransform(e.transform);
        e.group->AddChild(std::move(child), false);
        if (e.groupArray) {
            e.child->arrayOwner = nullptr;
            e.groupArray->RemoveSource(e.child, true);
        }
    }

    // Back in reverse order of removal, each after the shape it followed,
    // so every group takes its old place in the drawing order.
    for (int i = groups.size() - 1; i >= 0; --i)
        document->InsertShapeAfter(std::move(ownedGroups[size_t(i)]), false, previous[size_t(i)]);
    QVector<Shape*> selection;
    for (GroupShape* group : groups) {
        group->MarkGeometryDirty();
        // Ties again what Redo cut: the fields of the image, those of the group and the document's
        // link must all agree.
        if (BitmapShape* bitmap = cropUsers.value(group, nullptr)) {
            bitmap->cropShape = group;
            bitmap->usesOther = 1;
            bitmap->MarkGeometryDirty();
            group->usedBy = bitmap;
            group->usedByOther = 1;
            document->LinkShapes(bitmap, group);
        }
        if (group->arrayOwner)
            group->arrayOwner->AddSource(group, true, false);
        selection.append(group);
    }
    // The entries are null after the moves, but Redo tests for an empty list and would refuse to
    // run without this.
    ownedGroups.clear();
    previous.clear();
    if (select)
        UndoContext::SetSelection(selection);
    SendLaserEvent(LaserEventId::ShapesModified);
}
