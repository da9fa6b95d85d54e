#pragma once

#include "document/pathshape.h"
#include "undo/undonode.h"

// Squares a rounded corner again ("Remove Radiused Corner"): the prims
// between two prims go, and the first prim's end moves to where the lines
// through both prims cross. Parallel prims change nothing.
class UndoRemoveFillet : public UndoNode
{
public:
    UndoRemoveFillet(PathShape* path, int primBefore, int primAfter);
    ~UndoRemoveFillet() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Set(const PooledList<PathVertex>& verts, const PooledList<PathPrim>& prims, qint32 start);

    PathShape* path;
    PooledList<PathVertex> oldVertices;
    PooledList<PathPrim> oldPrims;
    PooledList<PathVertex> newVertices;
    PooledList<PathPrim> newPrims;
    qint32 oldStart = -1;
    qint32 newStart = -1;
};
