#pragma once

#include <QVector>

#include "foundation/point2.h"
#include "undo/undonode.h"
#include "undo/undoshapeplacement.h"

class Shape;

// Moves each shape by its own offset ("Set selection positions": the
// distribute commands), locked or not. Undo puts back exactly what the moves
// changed. Lists of unequal length are a caller's error: the shorter count is
// used, with a debug warning.
class UndoSetShapePositions : public UndoNode
{
public:
    UndoSetShapePositions(const QVector<Shape*>& shapes, const QVector<Point2>& offsets);
    ~UndoSetShapePositions() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    struct Entry
    {
        Shape* shape;
        Point2 offset;
        UndoShapePlacement before;
        UndoShapePlacement after;
    };
    QVector<Entry> entries;
    bool haveAfter = false;
};
