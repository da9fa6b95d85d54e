/*
 * Stamps each record at creation and compares stamps: 300 ms apart still merges, 301 does not.
 */
#include "undo/undotimednode.h"

#include "undo/undolist.h"

UndoTimedNode::UndoTimedNode()
    : stamp(UndoList::CurrentStamp())
{
}

UndoTimedNode::~UndoTimedNode() = default;

bool UndoTimedNode::FollowsWithinMergeWindow(const UndoTimedNode& previous) const
{
    const qint64 elapsed = stamp - previous.stamp;
    return elapsed >= 0 && elapsed <= MergeWindowMs;
}
