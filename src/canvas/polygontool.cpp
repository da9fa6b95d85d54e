/*
 * Gives BoxTool the undo record and the drag outline of a six-sided polygon, both worked out from
 * center and size.
 */
#include "canvas/polygontool.h"

#include "canvas/editwindow.h"
#include "undo/undocreatepolygon.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

PolygonTool::PolygonTool(EditWindow* canvasWindow) : BoxTool(canvasWindow) {}

std::unique_ptr<UndoNode> PolygonTool::CreateRecord(int layerIndex) const
{
    return std::make_unique<UndoCreatePolygon>(center, size, layerIndex, 6);
}

void PolygonTool::PaintOutline(QPainter& painter, const QPointF&, const QPointF&) const
{
    QPolygonF outline;
    for (int i = 0; i < 6; ++i) {
        // The half step starts at 30 degrees, where the corner lies size.x / 4 right of the center
        // and about 0.433 * size.y above it. The next one, at 90 degrees, is the right-hand
        // corner.
        const double a = (i + 0.5) * 2.0 * M_PI / 6.0;
        outline << canvas->WorldToWidget(
            QPointF(center.x + std::sin(a) * size.x / 2, center.y - std::cos(a) * size.y / 2));
    }
    painter.drawPolygon(outline);
}
