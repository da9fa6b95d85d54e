#pragma once

#include "canvas/boxtool.h"

// The ellipse tool (id 4): an ellipse inscribed in a box drag.
class EllipseTool : public BoxTool
{
public:
    explicit EllipseTool(EditWindow* canvas);
    const char* GetName() const override { return "Ellipse"; }

protected:
    std::unique_ptr<UndoNode> CreateRecord(int layerIndex) const override;
    void PaintOutline(QPainter& painter, const QPointF& a, const QPointF& b) const override;
    QString StatusText(bool inches) const override;
    bool MidpointShowsLineCursor() const override { return true; }
    bool RedrawsByEvent() const override { return true; }
};
