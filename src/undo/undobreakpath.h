#pragma once

#include "document/pathshape.h"
#include "undo/undonode.h"

// Breaks a path at a vertex ("Break path"). A closed loop whose prim i runs
// from vertex i to vertex i + 1 opens into a chain that starts and ends at
// that vertex (one vertex more); any other path gets a copy of the vertex
// for the first prim that ends there, and its vertices are renumbered in the
// order the prims use them.
class UndoBreakPath : public UndoNode
{
public:
    UndoBreakPath(PathShape* path, int vertex);
    ~UndoBreakPath() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    PathShape* path;
    int vertex;
    bool canonicalLoop = false;
    PooledList<PathVertex> savedVertices;
    PooledList<PathPrim> savedPrims;
    qint32 savedStartVertex = -1;
    bool valid = false;
};
