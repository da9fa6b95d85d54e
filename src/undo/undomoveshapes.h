#pragma once

#include <QVector>

#include "foundation/point2.h"
#include "undo/undoshapeplacement.h"
#include "undo/undotimednode.h"

class Shape;

// Moves shapes by an offset ("Move selection"): arrow keys and drags. Locked
// shapes and texts placed on a path are never moved. Moves of the same shapes
// made in quick succession fold into one step.
//
// Undo puts back exactly what the move changed (each transform, and a text's
// backup outline's), instead of moving back by the negated offset: in single
// precision x + d - d misses x now and then, and the selection tool takes its
// pending move back on every mouse move.
class UndoMoveShapes : public UndoTimedNode
{
public:
    UndoMoveShapes(const QVector<Shape*>& shapes, const Point2& offset);
    UndoMoveShapes(Shape* shape, const Point2& offset);
    ~UndoMoveShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;
    int GetMergeKind() const override { return UndoMergeKind::MoveShapes; }
    // Folds a previous move of the same shapes made within the merge window;
    // the offsets add up and the older record's saved state is kept.
    bool MergeWith(UndoNode* previous) override;

    Point2 GetOffset() const { return offset; }

private:
    struct Entry
    {
        Shape* shape = nullptr;
        bool moved = false;   // the first application moved it
        UndoShapePlacement before;     // as it was before the (first merged) move
        UndoShapePlacement after;     // as the last undo found it
    };

    static bool Skipped(const Shape* shape);
    static void SendEvents();

    QVector<Entry> entries;
    Point2 offset;
    bool haveAfter = false;
};
