#pragma once

#include <memory>

#include "foundation/point2.h"
#include "undo/undonode.h"

class Shape;

// Base of the records of the rectangle, ellipse and polygon tools: one new
// shape centred on a point, on a vector layer, put on top of the drawing
// order. The record owns the shape while it is out of the document.
class UndoCreateShape : public UndoNode
{
public:
    ~UndoCreateShape() override;

    void Undo() override;
    void Redo() override;

    Shape* GetShape() const { return shape; }
    bool OwnsShape() const { return held != nullptr; }

protected:
    UndoCreateShape() = default;
    // Places the new shape (layer, centre) and puts it into the document.
    void Place(std::unique_ptr<Shape> created, const Point2& centre, int layerIndex);

private:
    Shape* shape = nullptr;
    std::unique_ptr<Shape> held;
};
