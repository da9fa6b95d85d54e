#pragma once

#include "document/pathshape.h"
#include "undo/undonode.h"

// Deletes a vertex of a path ("Delete Vertex"); the prims on both sides of it
// become one. Undo puts back the vertex, its prims and the start vertex the
// caller passed (callers pass the path's current one).
class UndoDeleteVertex : public UndoNode
{
public:
    UndoDeleteVertex(PathShape* path, int vertex, int startVertex);
    ~UndoDeleteVertex() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    PathShape* path;
    int vertex;
    int callerStartVertex;
    PathShape::DeletedVertex saved;
    bool deleted = false;
};
