#pragma once

#include "undo/undonode.h"

class PathShape;

// Reverses the direction of a path ("Reverse path"). One step serves as undo
// and redo: reversing twice gives the path back.
class UndoReversePath : public UndoNode
{
public:
    explicit UndoReversePath(PathShape* path);
    ~UndoReversePath() override;

    QString GetName() const override;
    void Undo() override { Reverse(); }
    void Redo() override { Reverse(); }

private:
    void Reverse();

    PathShape* path;
};
