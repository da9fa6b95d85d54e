#pragma once

#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"

class Shape;

// What Shape::Translate changes on one shape: its transform, its cached
// bounds and, for a text, its backup outline's transform. Records that move
// shapes save it before and put it back on undo, so that undo restores the
// exact values (moving back by the negated offset would not, in single
// precision).
struct UndoShapePlacement
{
    Matrix2x3 transform;
    Rect2 bounds;
    Matrix2x3 backupTransform;

    static UndoShapePlacement Save(Shape* shape);
    // Puts the saved values back and marks the shape geometry-dirty.
    void Restore(Shape* shape) const;
};
