#pragma once

#include <QVector>

#include "document/pathshape.h"
#include "undo/undonode.h"

// Closes the gaps of a path ("Close path"): a gap between the end of one
// prim and the start of the next, or back to its piece's start, that is at
// most the distance wide (world millimetres) gets a line prim; an end that
// lies almost on the next start, or on its piece's start, is merged into it,
// which ends the scan.
class UndoClosePath : public UndoNode
{
public:
    // Ends closer than this (world millimetres, exclusive) are merged.
    static constexpr double MergeDistance = 0.001;

    UndoClosePath(PathShape* path, float distance);
    ~UndoClosePath() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    int JoinCount() const { return joins.size(); }
    bool Merged() const { return merged; }

private:
    struct Join
    {
        PathPrim prim;
        int index;
    };

    void Scan();
    void ApplyMerge();
    double WorldDistance(int a, int b) const;

    bool merged = false;
    PathVertex mergedVertex;
    PathVertex targetVertex;
    PathPrim oldPrim;
    PathPrim newPrim;
    int targetIndex = -1;
    int mergedIndex = -1;
    int changedPrim = -1;
    PathShape* path;
    float distance;
    QVector<Join> joins;
    qint32 savedStartVertex = -1;
};
