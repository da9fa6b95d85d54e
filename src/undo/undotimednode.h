#pragma once

#include <QtGlobal>

#include "undo/undonode.h"

// A record that folds into the previous record of its kind when the two were
// made in quick succession (a drag that moves shapes, or vertices, in many
// small steps). The stamp comes from a monotonic clock, so a change of the
// time of day, midnight or an invalid time never makes two separate edits
// look simultaneous.
class UndoTimedNode : public UndoNode
{
public:
    // Two records at most this many milliseconds apart may merge.
    static constexpr qint64 MergeWindowMs = 300;

    UndoTimedNode();
    ~UndoTimedNode() override;

    qint64 GetStamp() const { return stamp; }

    // True when this record was made no earlier than `previous` and at most
    // MergeWindowMs after it. A merged record keeps its own, newer stamp, so a
    // steady stream of steps keeps folding however long it lasts.
    bool FollowsWithinMergeWindow(const UndoTimedNode& previous) const;

protected:
    qint64 stamp;
};
