#pragma once

#include "undo/undocreateshape.h"

// The polygon tool's new shape: a regular polygon of the given width and
// height (size) with the given number of sides, centred on a point.
class UndoCreatePolygon : public UndoCreateShape
{
public:
    UndoCreatePolygon(const Point2& centre, const Point2& size, int layerIndex, int sides);
    ~UndoCreatePolygon() override;

    QString GetName() const override;
};
