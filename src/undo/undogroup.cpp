/*
 * Runs its child records as one step, in reverse order on undo so that each child meets the state
 * it left behind.
 */
#include "undo/undogroup.h"

UndoGroup::UndoGroup(const QString& groupName)
    : name(groupName)
{
}

// The owning child list deletes the children.
UndoGroup::~UndoGroup() = default;

void UndoGroup::Undo()
{
    for (UndoNode* n = Newest(); n; n = n->Next())
        n->Undo();
}

void UndoGroup::Redo()
{
    for (UndoNode* n = Oldest(); n; n = n->Prev())
        n->Redo();
}

void UndoGroup::AddNewest(std::unique_ptr<UndoNode> record)
{
    // Inserting after null puts the record at the head, where Newest looks.
    children.InsertAfter(nullptr, record.release());
}

void UndoGroup::AddOldest(std::unique_ptr<UndoNode> record)
{
    children.Append(record.release());
}

std::unique_ptr<UndoNode> UndoGroup::TakeNewest()
{
    return std::unique_ptr<UndoNode>(static_cast<UndoNode*>(children.Remove(children.head)));
}
