/*
 * Paints every vertex of the selected shapes' paths as a small marker, and the handles of their
 * curve segments with lines to their vertices. Paint takes each selected shape in turn, skips
 * those outside viewRect or without a path, and maps the points through the shape's world matrix
 * to the widget. It only reads the shapes, and restores the painter's state at the end.
 */
#include "canvas/nodehighlighttool.h"

#include "canvas/editwindow.h"
#include "canvas/selectiontoolshared.h"
#include "document/pathshape.h"

#include <QPainter>

void NodeHighlightTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    const Rect2 visible(float(viewRect.x()), float(viewRect.y()), float(viewRect.width()), float(viewRect.height()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (Shape* s : SelectionToolShared::SelectedShapes()) {
        if (!s)
            continue;
        // An empty viewRect turns the culling off, so that all selected shapes are drawn.
        if (!viewRect.isEmpty() && !s->GetBounds().Intersects(visible))
            continue;
        PathShape* path = s->GetPath();
        if (!path)
            continue;
        const Matrix2x3 m = s->GetWorldMatrix();
        auto toWidget = [this, &m](const Point2& p) {
            const Point2 w = m.Map(p);
            return canvas->WorldToWidget(QPointF(w.x, w.y));
        };
        painter.setPen(Qt::NoPen);
        for (const PathVertex& v : path->verts) {
            const QPointF c = toWidget(v.Pos());
            // Sized after the mapping to the widget, so a marker stays 4 pixels wide at any zoom.
            const QRectF box(c.x() - 2.0, c.y() - 2.0, 4.0, 4.0);
            if (v.sm) {
                painter.setBrush(QColor(0, 64, 64, 128));
                painter.drawEllipse(box);
            } else {
                painter.setBrush(QColor(128, 0, 0, 128));
                painter.drawRect(box);
            }
        }
        for (const PathPrim& pr : path->prims) {
            if (!pr.IsBezier())
                continue;
            const PathVertex& a = path->verts[pr.p0];
            const PathVertex& b = path->verts[pr.p1];
            const QPointF c0 = toWidget(a.C0()), c1 = toWidget(b.C1());
            // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the painter's transform.
            painter.setPen(QPen(QColor(64, 64, 255, 64), 0));
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(toWidget(a.Pos()), c0);
            painter.drawLine(toWidget(b.Pos()), c1);
            // Drops the line pen so that the handle squares have no outline, and leaves no pen set
            // for the next shape.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 64));
            painter.drawRect(QRectF(c0.x() - 1.0, c0.y() - 1.0, 2.0, 2.0));
            painter.drawRect(QRectF(c1.x() - 1.0, c1.y() - 1.0, 2.0, 2.0));
        }
    }
    painter.restore();
}
