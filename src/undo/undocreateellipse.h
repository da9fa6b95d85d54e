#pragma once

#include "undo/undocreateshape.h"

// The ellipse tool's new shape: an ellipse of the given width and height
// (size), centred on a point.
class UndoCreateEllipse : public UndoCreateShape
{
public:
    UndoCreateEllipse(const Point2& centre, const Point2& size, int layerIndex);
    ~UndoCreateEllipse() override;

    QString GetName() const override;
};
