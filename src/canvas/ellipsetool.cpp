/*
 * Supplies what is specific to ellipses in a box drag: the undo record built from centre and size,
 * the preview outline and the radii in the status text.
 */
#include "canvas/ellipsetool.h"

#include "canvas/selectiontoolshared.h"
#include "undo/undocreateellipse.h"

#include <QPainter>

EllipseTool::EllipseTool(EditWindow* canvasWindow) : BoxTool(canvasWindow) {}

std::unique_ptr<UndoNode> EllipseTool::CreateRecord(int layerIndex) const
{
    return std::make_unique<UndoCreateEllipse>(center, size, layerIndex);
}

void EllipseTool::PaintOutline(QPainter& painter, const QPointF& a, const QPointF& b) const
{
    // Dragging up or left gives the corners in reverse order, hence normalized().
    painter.drawEllipse(QRectF(a, b).normalized());
}

QString EllipseTool::StatusText(bool inches) const
{
    using SelectionToolShared::Number;
    // Radii: half the box, in inches three decimals.
    const double k = inches ? 1.0 / 50.8 : 0.5;
    // A box 50.8 wide has radius 1 in inches and 25.4 otherwise.
    const int n = inches ? 3 : 2;
    if (square)
        return QStringLiteral("r: %1").arg(Number(size.x * k, n));
    return QStringLiteral("rx: %1,  ry: %2").arg(Number(size.x * k, n), Number(size.y * k, n));
}
