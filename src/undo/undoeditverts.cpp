/*
 * Exchanges stored vertices with those in the paths, and lets a newer record take over the
 * starting state of an earlier one.
 */
#include "undo/undoeditverts.h"

#include "document/pathshape.h"
#include "foundation/laserevent.h"

UndoEditVerts::UndoEditVerts(const QVector<Entry>& list)
{
    for (const Entry& e : list)
        if (e.path && e.index >= 0 && e.index < e.path->verts.Size())
            entries.append(e);
    Apply();
}

UndoEditVerts::~UndoEditVerts() = default;

QString UndoEditVerts::GetName() const
{
    return QStringLiteral("Edit Vertices");
}

void UndoEditVerts::Apply()
{
    for (Entry& e : entries) {
        std::swap(e.vertex, e.path->verts.Edit(e.index));
        e.path->MarkGeometryDirty();
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}

bool UndoEditVerts::MergeWith(UndoNode* previous)
{
    if (!previous || previous->GetMergeKind() != UndoMergeKind::EditVerts)
        return false;
    auto* before = static_cast<UndoEditVerts*>(previous);
    if (!FollowsWithinMergeWindow(*before) || before->entries.size() != entries.size())
        return false;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].path != before->entries[i].path || entries[i].index != before->entries[i].index)
            return false;
    // This record's entries hold the state between the two edits, the previous ones the state
    // before both. For a vertex moved from 0 to 1 to 2, the stored value changes here from 1 to 0;
    // undo then swaps 0 in and keeps 2 for redo.
    entries = before->entries;
    return true;
}
