#pragma once

#include "undo/undonode.h"

class Shape;

// Sets where a shape's outline starts cutting and in which direction (the
// start vertex, -1 for the default, and the direction flag of the outline
// path), so that the change is undone like any edit and marks the document
// modified.
class UndoSetStartPoint : public UndoNode
{
public:
    UndoSetStartPoint(Shape* shape, qint32 startVertex, qint32 direction);
    ~UndoSetStartPoint() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Apply(qint32 start, qint32 direction);

    Shape* shape;
    qint32 newStart;
    qint32 newDirection;
    qint32 oldStart = -1;
    qint32 oldDirection = 0;
};
