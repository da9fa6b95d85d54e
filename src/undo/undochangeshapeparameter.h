#pragma once

#include "undo/undonode.h"

class Shape;

// Base of the handle records of the selection tool (polygon sides, corner
// radius): one value of one shape. The drag updates of one handle fold into
// one step; a record folds only into an earlier one of its own class and
// shape, so that a side count never lands in a corner radius.
class UndoChangeShapeParameter : public UndoNode
{
public:
    ~UndoChangeShapeParameter() override;

    int GetMergeKind() const override { return UndoMergeKind::ShapeParameter; }
    bool MergeWith(UndoNode* previous) override;

    Shape* GetShape() const { return shape; }

protected:
    explicit UndoChangeShapeParameter(Shape* target) : shape(target) {}
    // Takes the former value of an earlier record of the same class.
    virtual void TakeOldValue(const UndoChangeShapeParameter& previous) = 0;

    Shape* shape;
};
