/*
 * Supplies the defaults under which a record neither merges nor cancels out.
 */
#include "undo/undonode.h"

UndoNode::~UndoNode() = default;

int UndoNode::GetMergeKind() const
{
    return UndoMergeKind::None;
}

bool UndoNode::CancelsOut(UndoNode*)
{
    return false;
}

bool UndoNode::MergeWith(UndoNode*)
{
    return false;
}
