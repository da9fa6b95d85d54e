#pragma once

#include "document/pathshape.h"
#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

// Bakes a path's transform into its vertices ("Bake transform"). A path
// whose transform is the identity records a step that changes nothing.
class UndoBakeTransform : public UndoNode
{
public:
    explicit UndoBakeTransform(PathShape* path);
    ~UndoBakeTransform() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    PathShape* path;
    Matrix2x3 savedTransform;
    bool baked = false;
    PooledList<PathVertex> savedVertices;
};
