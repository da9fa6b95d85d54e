#pragma once

#include <QVector>

#include "foundation/shapelist.h"
#include "undo/undonode.h"

// Locks or unlocks the shapes of a list; only shapes whose state changes are
// recorded, so undo gives each its own former state.
class UndoChangeShapeLocks : public UndoNode
{
public:
    UndoChangeShapeLocks(const ShapeList& shapes, bool lock);
    ~UndoChangeShapeLocks() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    int GetShapeCount() const { return shapes.size(); }

private:
    QVector<Shape*> shapes;
    QVector<bool> oldLocked;
    bool lock;
};
