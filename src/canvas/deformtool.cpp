/*
 * Fits a 4 x 4 grid to the base class, which holds the control points. Each build reloads the one
 * map member, bends the sources and hands the copies out, leaving the map's results empty whether
 * it succeeds or fails.
 */
#include "canvas/deformtool.h"

#include "document/shape.h"

#include <QCoreApplication>
#include <QPainter>

DeformTool::DeformTool(EditWindow* canvasWindow) : ControlGridTool(canvasWindow, 4) {}

DeformTool::~DeformTool() = default;

void DeformTool::GetStatusText(QString& text)
{
    text = Refusal().isEmpty()
               ? QCoreApplication::translate("QObject", "Drag points to deform.  Hold Shift or Ctrl for symmetry")
               : Refusal();
}

QString DeformTool::StepName() const { return QCoreApplication::translate("QObject", "Deform shapes"); }

bool DeformTool::Build(const QVector<Point2>& points, bool final, std::vector<std::unique_ptr<Shape>>& out,
                       QVector<Shape*>& used, QString& reason)
{
    map.rect = bounds;
    for (int k = 0; k < 16 && k < points.size(); ++k)
        map.controlPoints[k] = points[k];
    map.sources = sources;
    if (!map.DeformShapes(final, &reason)) {
        map.results.clear();
        return false;
    }
    out = std::move(map.results);
    // The map outlives this call, and a move alone does not promise an empty list.
    map.results.clear();
    used = map.deformedSources;
    return true;
}

void DeformTool::PaintLines(QPainter& painter, const QVector<QPointF>& w) const
{
    auto curve = [&](const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3) {
        QPolygonF poly;
        for (int k = 0; k <= 16; ++k) {
            const double t = k / 16.0, u = 1.0 - t;
            // Cubic Bernstein weights, which sum to 1: at k = 8 they are 1/8, 3/8, 3/8 and 1/8.
            poly << p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
        }
        painter.drawPolyline(poly);
    };
    // Storage is by column, so a row's points lie 4 apart: row 1 takes 1, 5, 9 and 13.
    for (int r = 0; r < 4; ++r)
        curve(w[0 * 4 + r], w[1 * 4 + r], w[2 * 4 + r], w[3 * 4 + r]);
    for (int c = 0; c < 4; ++c)
        curve(w[c * 4 + 0], w[c * 4 + 1], w[c * 4 + 2], w[c * 4 + 3]);
}
