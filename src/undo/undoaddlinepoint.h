#pragma once

#include "document/pathshape.h"
#include "undo/undonode.h"

// Adds a point to the line being drawn ("Add line"): the vertex and a prim
// from the former last vertex to it.
class UndoAddLinePoint : public UndoNode
{
public:
    UndoAddLinePoint(PathShape* path, const PathVertex& vertex, int primType);
    ~UndoAddLinePoint() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    PathVertex vertex;
    int primType;
    PathShape* path;
};
