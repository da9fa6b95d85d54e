/*
 * Draws the slot resizer's overlay on the canvas and changes no shape. Paint runs two passes:
 * PaintStructure shows how the selected outlines are built, then PaintSlots shows the slots in the
 * record handed over through SetResizer, and draws nothing while that record is null or has no
 * matches. Both passes cull shapes against VisiblePage and carry points from shape to page through
 * the world matrix, then from page to widget through ToScreen. The slot geometry and its arrows
 * are worked out in page units, so they scale with the view.
 */
#include "canvas/slotresizertool.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

#include "canvas/editwindow.h"
#include "canvas/selectiontoolshared.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/curvemath.h"
#include "geometry/slotresizer.h"

namespace {

QPen SlotPen(Qt::GlobalColor colour)
{
    QPen pen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

// A zero-length vector gives (0, 0) instead of a division by zero, so an arrow on a collapsed side
// shrinks to a point.
Point2 Unit(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    return length > 0 ? Point2(x / length, y / length) : Point2(0, 0);
}

Point2 Mid(const Point2& a, const Point2& b) { return Point2((a.x + b.x) / 2, (a.y + b.y) / 2); }

} // namespace

SlotResizerTool::SlotResizerTool(EditWindow* canvas)
    : UITool(canvas)
    , measurePen(SlotPen(Qt::red))
    , movePen(SlotPen(Qt::blue))
{
}

QPointF SlotResizerTool::ToScreen(const Point2& page) const
{
    return canvas ? canvas->WorldToWidget(QPointF(page.x, page.y)) : QPointF(page.x, page.y);
}

// Uses canvas without a check, relying on Paint to have returned early when there is none.
Rect2 SlotResizerTool::VisiblePage() const
{
    // The widget's corners in page millimetres: shapes are culled against
    // what the canvas shows, wherever the view has been panned.
    const QPointF a = canvas->WidgetToWorld(0, 0);
    const QPointF b = canvas->WidgetToWorld(canvas->width(), canvas->height());
    return Rect2::FromPoints(Point2(float(a.x()), float(a.y())), Point2(float(b.x()), float(b.y())));
}

void SlotResizerTool::Line(QPainter& painter, const Point2& a, const Point2& b) const
{
    painter.drawLine(ToScreen(a), ToScreen(b));
}

void SlotResizerTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    // The structure pass changes pen and brush freely, so its state is bracketed here; the slot
    // pass changes only the pen and puts it back itself.
    painter.save();
    PaintStructure(painter);
    painter.restore();
    PaintSlots(painter);
}

void SlotResizerTool::PaintStructure(QPainter& painter) const
{
    const Rect2 visible = VisiblePage();
    for (Shape* s : SelectionToolShared::SelectedShapes()) {
        if (!s || !s->GetBounds().Intersects(visible))
            continue;
        PathShape* path = s->GetPath();
        if (!path || path->prims.IsEmpty())
            continue;
        const Matrix2x3 m = s->GetWorldMatrix();
        // Marker sizes are added after this mapping, so the boxes below stay 4 units wide on the
        // widget at every zoom.
        const auto screen = [this, &m](const Point2& p) { return ToScreen(m.Map(p)); };

        painter.setPen(Qt::NoPen);
        for (const PathVertex& v : path->verts) {
            const QPointF c = screen(v.Pos());
            const QRectF box(c.x() - 2.0, c.y() - 2.0, 4.0, 4.0);
            painter.setBrush(v.sm ? QColor(0, 64, 64, 128) : QColor(128, 0, 0, 128));
            if (v.sm)
                painter.drawEllipse(box);
            else
                painter.drawRect(box);
        }
        const int count = int(path->prims.Size());
        for (int i = 0; i < count; ++i) {
            const PathPrim& pr = path->prims[i];
            // Adding count before the modulo lets prim 0 wrap to the last one: with 5 prims, i = 0
            // gives 4.
            const PathPrim& before = path->prims[(i + count - 1) % count];
            const PathVertex& a = path->verts[pr.p0];
            const PathVertex& b = path->verts[pr.p1];
            // A prim that does not start at the vertex where the one before it ended opens a new
            // sub-path. Prims 0-1 and 1-2 alone get a ring at vertex 0, because the last one ends
            // at 2; adding 2-0 closes the outline and the ring goes away.
            if (pr.p0 != before.p1) {
                painter.setPen(QPen(QColor(0, 0, 0, 64), 0));
                painter.setBrush(QColor(255, 0, 0, 128));
                const QPointF c = screen(a.Pos());
                painter.drawEllipse(QRectF(c.x() - 4.0, c.y() - 4.0, 8.0, 8.0));
            }
            painter.setBrush(Qt::NoBrush);
            if (!pr.IsBezier()) {
                painter.setPen(QPen(QColor(0, 255, 0, 160), 0));
                painter.drawLine(screen(a.Pos()), screen(b.Pos()));
                continue;
            }
            const QPointF q0 = screen(a.Pos()), q1 = screen(a.C0()), q2 = screen(b.C1()), q3 = screen(b.Pos());
            QVector<Point2> flat;
            // The control points are mapped before flattening, so the 0.5 applies to widget units
            // and the curve's smoothness follows the zoom.
            FlattenBezier(Point2(float(q0.x()), float(q0.y())), Point2(float(q1.x()), float(q1.y())),
                          Point2(float(q2.x()), float(q2.y())), Point2(float(q3.x()), float(q3.y())), 0.5f, flat);
            QPolygonF line;
            for (const Point2& p : flat)
                line << QPointF(p.x, p.y);
            painter.setPen(QPen(QColor(255, 0, 255, 160), 0));
            painter.drawPolyline(line);
            painter.setPen(QPen(QColor(64, 64, 255, 64), 0));
            painter.drawLine(q0, q1);
            painter.drawLine(q3, q2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 64));
            painter.drawRect(QRectF(q1.x() - 1.0, q1.y() - 1.0, 2.0, 2.0));
            painter.drawRect(QRectF(q2.x() - 1.0, q2.y() - 1.0, 2.0, 2.0));
        }
    }
}

void SlotResizerTool::PaintSlots(QPainter& painter) const
{
    if (!resizer || resizer->matches.isEmpty())
        return;
    const float difference = resizer->oldSize - resizer->newSize;
    const float s = difference > 0 ? 1.0f : (difference < 0 ? -1.0f : 0.0f);
    // Only the sign of the change goes into h and its size into l. Going from 10 to 8 gives h = 1
    // and l = 2, or h = -1 in TabHeight mode; equal sizes give h = 0, which leaves out the arrows.
    const float h = resizer->mode == SlotResizer::TabHeight ? -s : s;
    const float l = std::fabs(difference);
    const Rect2 visible = VisiblePage();
    const QPen saved = painter.pen();
    const QVector<SlotMatch> matches = resizer->matches;
    for (const SlotMatch& match : matches) {
        Shape* shape = match.shape;
        if (!shape || !shape->GetBounds().Intersects(visible))
            continue;
        PathShape* path = shape->GetPath();
        if (!path)
            continue;
        const Matrix2x3 m = shape->GetWorldMatrix();
        Point2 p[4];
        if (match.isRectangle) {
            if (path->verts.Size() < 4)
                continue;
            Point2 r[4];
            for (int i = 0; i < 4; ++i)
                r[i] = m.Map(path->verts[i].Pos());
            // The corners are shifted so that p0-p1 and p2-p3 are always the moving sides. Index 1
            // moves r0-r1 and r2-r3; another index moves r1-r2 and r3-r0.
            for (int i = 0; i < 4; ++i)
                p[i] = r[match.index == 1 ? i : (i + 1) % 4];
            // The sign is the opposite of the one used for paths below.
            DrawSlot(painter, match.reversed ? h : -h, l, p[0], p[1], p[2], p[3], true);
            continue;
        }
        if (shape->GetType() != ShapeType::Path)
            continue;
        const int count = int(path->prims.Size());
        if (count == 0)
            continue;
        // Wraps in both directions, since C++ keeps the sign of a remainder: with 6 prims, -1 % 6
        // is -1, and adding 6 gives 5.
        const auto prim = [&](int i) { return path->prims[((i % count) + count) % count]; };
        // The four points span three prims in a row: the one before the match, the match itself
        // and the one after it.
        p[0] = m.Map(path->verts[prim(match.index - 1).p0].Pos());
        p[1] = m.Map(path->verts[prim(match.index).p0].Pos());
        p[2] = m.Map(path->verts[prim(match.index).p1].Pos());
        p[3] = m.Map(path->verts[prim(match.index + 1).p1].Pos());
        const float k = match.reversed ? -h : h;
        // Here the two outer sides are the measured ones and the prim between them moves alone, so
        // its single arrow has the full length l. In the other case the matched prim is measured
        // and its neighbours share the change.
        if (match.sidesMatched) {
            painter.setPen(measurePen);
            Line(painter, p[0], p[1]);
            Line(painter, p[2], p[3]);
            painter.setPen(movePen);
            Line(painter, p[1], p[2]);
            if (h != 0) {
                const Point2 n = Unit(p[2].y - p[1].y, -(p[2].x - p[1].x));
                DrawArrow(painter, Mid(p[1], p[2]), Point2(k * n.x, k * n.y), l);
            }
        } else {
            DrawSlot(painter, k, l, p[0], p[1], p[2], p[3], false);
        }
    }
    painter.setPen(saved);
}

// The sign of a picks the direction and b is the total change. With a = 0 the sides are still
// drawn, but without arrows.
void SlotResizerTool::DrawSlot(QPainter& painter, float a, float b, const Point2& p0, const Point2& p1,
                               const Point2& p2, const Point2& p3, bool closing) const
{
    painter.setPen(measurePen);
    Line(painter, p1, p2);
    if (closing)
        Line(painter, p3, p0);
    painter.setPen(movePen);
    Line(painter, p0, p1);
    Line(painter, p2, p3);
    if (a == 0)
        return;
    const Point2 n1 = Unit(p1.y - p0.y, -(p1.x - p0.x));
    // Going round a closed slot, opposite sides run in opposite directions, so their normals
    // oppose each other too. For (0,0), (4,0), (4,3), (0,3) they are (0,-1) and (0,1), and one
    // value of a moves both sides apart or both together.
    const Point2 n2 = Unit(p3.y - p2.y, -(p3.x - p2.x));
    // Each moving side moves by half the change.
    DrawArrow(painter, Mid(p0, p1), Point2(a * n1.x, a * n1.y), b / 2);
    DrawArrow(painter, Mid(p2, p3), Point2(a * n2.x, a * n2.y), b / 2);
}

// Expects d to be a unit vector. The head strokes go back 0.25 along d and 0.25 to either side,
// whatever the length: for d = (1, 0) they end at (-0.25, 0.25) and (-0.25, -0.25) from the tip.
void SlotResizerTool::DrawArrow(QPainter& painter, const Point2& base, const Point2& d, float length) const
{
    const Point2 tip(base.x + length * d.x, base.y + length * d.y);
    Line(painter, base, tip);
    Line(painter, tip, Point2(tip.x - 0.25f * (d.x + d.y), tip.y - 0.25f * (d.y - d.x)));
    Line(painter, tip, Point2(tip.x - 0.25f * (d.x - d.y), tip.y - 0.25f * (d.x + d.y)));
}
