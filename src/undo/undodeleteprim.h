#pragma once

#include "document/pathshape.h"
#include "undo/undonode.h"

// Deletes one prim of a path ("Delete Line"). A closed loop opens into a
// chain that starts at the deleted prim's end vertex; an end prim of an open
// chain takes its loose vertex along; an interior prim leaves two pieces, the
// one after the gap first. Paths of any other form are compacted, and their
// undo puts back both saved lists.
class UndoDeletePrim : public UndoNode
{
public:
    UndoDeletePrim(PathShape* path, int prim, int startVertex);
    ~UndoDeletePrim() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void SendEvents();

    PathShape* path;
    int prim;
    int primRotation = 0;
    int vertexRotation = 0;
    int looseVertex = -1;
    int callerStartVertex;
    bool fast = false;
    PathPrim savedPrim;
    PathVertex savedLoose;
    bool wasClosed = false;
    PooledList<PathPrim> savedPrims;
    PooledList<PathVertex> savedVertices;
};
