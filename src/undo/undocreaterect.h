#pragma once

#include "undo/undocreateshape.h"

// The rectangle tool's new shape: a rectangle of the given width and height
// (size) with the given corner radius, centred on a point.
class UndoCreateRect : public UndoCreateShape
{
public:
    UndoCreateRect(const Point2& centre, const Point2& size, int layerIndex, float cornerRadius);
    ~UndoCreateRect() override;

    QString GetName() const override;
};
