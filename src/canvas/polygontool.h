#pragma once

#include "canvas/boxtool.h"

// The polygon tool (id 5): a six-sided polygon spanned by a box drag, with
// flat top and bottom edges and corners at the left and right.
class PolygonTool : public BoxTool
{
public:
    explicit PolygonTool(EditWindow* canvas);
    const char* GetName() const override { return "Polygon"; }

protected:
    std::unique_ptr<UndoNode> CreateRecord(int layerIndex) const override;
    void PaintOutline(QPainter& painter, const QPointF& a, const QPointF& b) const override;
};
