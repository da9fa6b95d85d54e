/*
 * Supplies what a box drag needs to make a rectangle: the undo record that creates it and the
 * outline painted while dragging.
 */
#include "canvas/recttool.h"

#include "undo/undocreaterect.h"

#include <QPainter>

RectTool::RectTool(EditWindow* canvasWindow) : BoxTool(canvasWindow) {}

std::unique_ptr<UndoNode> RectTool::CreateRecord(int layerIndex) const
{
    return std::make_unique<UndoCreateRect>(center, size, layerIndex, 0.0f);
}

void RectTool::PaintOutline(QPainter& painter, const QPointF& a, const QPointF& b) const
{
    // Normalizing gives a drag towards the left or top a positive width and height.
    painter.drawRect(QRectF(a, b).normalized());
}
