/*
 * Supplies the warp itself to ControlGridTool: Build passes the bounds, the four corner points and
 * the source shapes to a ShapeWarper and hands back the new shapes with the sources they came
 * from.
 */
#include "canvas/warptool.h"

#include "document/shape.h"
#include "geometry/shapewarper.h"

#include <QCoreApplication>
#include <QPainter>

WarpTool::WarpTool(EditWindow* canvasWindow) : ControlGridTool(canvasWindow, 2) {}

WarpTool::~WarpTool() = default;

void WarpTool::GetStatusText(QString& text)
{
    text = Refusal().isEmpty()
               ? QCoreApplication::translate("QObject", "Drag corners to warp.  Hold Shift or Ctrl for symmetry")
               : Refusal();
}

QString WarpTool::StepName() const { return QCoreApplication::translate("QObject", "Warp shapes"); }

bool WarpTool::Build(const QVector<Point2>& points, bool final, std::vector<std::unique_ptr<Shape>>& out,
                     QVector<Shape*>& used, QString& reason)
{
    ShapeWarper warper;
    warper.rect = bounds;
    for (int k = 0; k < 4 && k < points.size(); ++k)
        warper.corners[k] = points[k];
    warper.sources = sources;
    // On failure out and used stay untouched, and reason is available to the warper for an
    // explanation.
    if (!warper.WarpShapes(final, &reason))
        return false;
    out = std::move(warper.results);
    used = warper.warpedSources;
    return true;
}

void WarpTool::PaintLines(QPainter& painter, const QVector<QPointF>& w) const
{
    // Storage is per column: (x, y), (x, y + h), (x + w, y), (x + w, y + h).
    painter.drawPolygon(QPolygonF() << w[0] << w[2] << w[3] << w[1]);
}
