/*
 * Moves chosen members from their groups to the top level and back. Redo lifts the members in list
 * order and then takes out the groups left empty; Undo runs the exact reverse, groups first and
 * both lists backwards. The saved predecessors fit only that order. The owns flag is set while the
 * members are out and makes a repeated Redo or Undo do nothing.
 */
#include "undo/undoungroupsingleshapes.h"

#include <algorithm>

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoUngroupSingleShapes::UndoUngroupSingleShapes(const QVector<Shape*>& shapes)
    : document(UndoContext::CurrentDocument())
{
    for (Shape* s : shapes) {
        // A shape already at the top level has no group to leave; a text set
        // along a path stays with its path.
        if (!s || !s->parent || s->locked || (s->GetType() == ShapeType::Text && s->usesOther))
            continue;
        if (std::any_of(members.cbegin(), members.cend(),
                        [s](const MemberEntry& m) { return m.shape == s; }))
            continue;
        GroupShape* group = s->parent;
        members.append({s, s->transform, group, nullptr, group->arrayOwner});
        // One entry per group however many members leave it, so an emptied group is taken out
        // once.
        if (std::none_of(groups.cbegin(), groups.cend(),
                         [group](const GroupEntry& g) { return g.group == group; }))
            groups.push_back({group, false, group->parent, nullptr, nullptr});
    }
    Redo();
}

UndoUngroupSingleShapes::~UndoUngroupSingleShapes() = default;

QString UndoUngroupSingleShapes::GetName() const
{
    return QStringLiteral("Ungroup shapes");
}

void UndoUngroupSingleShapes::Redo()
{
    if (!document || owns)
        return;
    for (MemberEntry& m : members) {
        // Read at the moment of removal, when earlier members are already gone. Lifting A and B
        // from A, B, C records null for both; Undo puts B back first and then A before it.
        m.previous = m.shape->Prev();
        std::unique_ptr<Shape> shape = m.group->RemoveChild(m.shape, false);
        // The world matrix covers the enclosing groups too, which a shape at the top level no
        // longer inherits. It is read while the group is still in its parent; emptied groups leave
        // only in the next loop.
        m.shape->SetTransform(m.shape->transform.Multiply(m.group->GetWorldMatrix()));
        if (m.groupArray) {
            m.shape->arrayOwner = m.groupArray;
            m.groupArray->AddSource(m.shape, true, false);
        }
        document->AddShape(std::move(shape), false);
    }
    for (GroupEntry& g : groups) {
        if (g.group->ChildCount() > 0) {
            g.group->MarkGeometryDirty();
            g.removed = false;
            continue;
        }
        g.removed = true;
        // Saved before the removal, which takes the group out of its sibling chain.
        g.previous = g.group->Prev();
        if (g.parent)
            g.owned = g.parent->RemoveChild(g.group, true);
        else
            g.owned = document->RemoveShape(g.group, true);
    }
    owns = true;
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoUngroupSingleShapes::Undo()
{
    if (!document || !owns)
        return;
    // Groups return before members. Going backwards, each finds its predecessor as it was when
    // Redo took the group out.
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        if (g->removed && g->owned) {
            if (g->parent)
                g->parent->InsertChildAfter(std::move(g->owned), g->previous, true);
            else
                document->InsertShapeAfter(std::move(g->owned), true, g->previous);
        }
        g->group->MarkGeometryDirty();
    }
    for (int i = members.size() - 1; i >= 0; --i) {
        MemberEntry& m = members[i];
        if (m.groupArray) {
            m.groupArray->RemoveSource(m.shape, true);
            m.shape->arrayOwner = nullptr;
        }
        std::unique_ptr<Shape> shape = document->RemoveShape(m.shape, false);
        // The transform recorded in the constructor is relative to the group, so it goes back
        // together with the membership.
        m.shape->SetTransform(m.transform);
        m.group->InsertChildAfter(std::move(shape), m.previous, false);
    }
    owns = false;
    SendLaserEvent(LaserEventId::ShapesModified);
}
