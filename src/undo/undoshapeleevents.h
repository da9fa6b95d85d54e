#pragma once

#include "undo/undonode.h"

// Changes nothing: announces modified shapes when made, undone and redone.
// As the newest child of a group of property changes, it announces them once
// for the whole group.
class UndoShapeLEEvents : public UndoNode
{
public:
    UndoShapeLEEvents();
    ~UndoShapeLEEvents() override;

    QString GetName() const override { return QString(); }
    void Undo() override;
    void Redo() override;

private:
    static void Announce();
};
