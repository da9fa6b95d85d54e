#pragma once

#include "canvas/boxtool.h"

// The rectangle tool (id 3): a rectangle spanned by a box drag.
class RectTool : public BoxTool
{
public:
    explicit RectTool(EditWindow* canvas);
    const char* GetName() const override { return "Rectangle"; }

protected:
    std::unique_ptr<UndoNode> CreateRecord(int layerIndex) const override;
    void PaintOutline(QPainter& painter, const QPointF& a, const QPointF& b) const override;
};
