#pragma once

#include "document/pathshape.h"
#include "undo/undonode.h"

// Inserts a vertex into a prim at a parameter t in 0..1 ("Insert shape
// vertex"). A curve is split by de Casteljau and keeps its shape; a line
// gets the point on its chord.
class UndoSplitPrimitive : public UndoNode
{
public:
    UndoSplitPrimitive(PathShape* path, int prim, double t);
    ~UndoSplitPrimitive() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    PathShape* path;
    int prim;
    int newVertex = -1;
    double t;
    PathPrim savedPrim;
    PathVertex savedStart;
    PathVertex savedEnd;
    qint32 savedStartVertex = -1;
    bool valid = false;
};
