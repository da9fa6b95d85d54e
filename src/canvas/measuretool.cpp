/*
 * Measures on the canvas and highlights the segment under the mouse, passing the results to the
 * measure dialog. A press fixes the start point. While the button is down, moves send the start
 * and end points to the dialog, and otherwise they look for the nearest segment and report it when
 * it changes. The release ends the measuring and reports the last hovered shape. That shape is a
 * plain pointer kept between events, so the release and the painting ask the document whether it
 * still holds the shape before using it.
 */
#include "canvas/measuretool.h"

#include "canvas/editwindow.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "editing/measuretooldialog.h"
#include "foundation/curvemath.h"
#include "foundation/laserevent.h"
#include "platform/inputmodifiers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

MeasureTool::MeasureTool(EditWindow* canvasWindow) : UITool(canvasWindow) {}

MeasureTool::~MeasureTool() = default;

void MeasureTool::SetDialog(MeasureToolDialog* d) { dialog = d; }

MeasureToolDialog* MeasureTool::Dialog() const { return dialog.data(); }

Point2 MeasureTool::Constrain(const Point2& in)
{
    Point2 v = in;
    const float L = v.Length();
    const float t = std::fabs(v.y) - std::fabs(v.x);
    const float a = std::fabs(t - L);
    const float b = std::fabs(-t - L);
    if (a > b && b < std::fabs(t)) {
        v.y = 0.0f;
    } else if (a < b && a < std::fabs(t)) {
        v.x = 0.0f;
    } else if (a > std::fabs(t) && b > std::fabs(t)) {
        const float m = std::max(std::fabs(v.x), std::fabs(v.y));
        v = Point2(std::copysign(m, v.x), std::copysign(m, v.y));
    }
    return v;
}

void MeasureTool::MousePress(const Point2& pt)
{
    Point2 p = pt;
    if (!InputModifiers::Ctrl())
        SnapPointByPreferences(p, nullptr, -1, -1, nullptr, 8, false);
    start = end = p;
    measuring = true;
}

void MeasureTool::MouseMove(const Point2& pt)
{
    if (!dialog)
        return;
    Point2 p = pt;
    hoverSnap = SnapResult();
    // Ctrl switches snapping off. The snap result then stays empty and the cursor falls back to
    // the arrow.
    if (!InputModifiers::Ctrl())
        SnapPointByPreferences(p, nullptr, -1, -1, &hoverSnap, 8, false);
    if (InputModifiers::Shift())
        p = start + Constrain(p - start);
    switch (hoverSnap.kind) {
    case SnapKinds::Center:
    case SnapKinds::Intersection:
        SetIntersectionCursor();
        break;
    case SnapKinds::Vertex:
        SetPointCursor();
        break;
    case SnapKinds::OnSegment:
        SetLineCursor();
        break;
    case SnapKinds::Midpoint:
        SetLineCenterCursor();
        break;
    default:
        SetArrowCursor();
        break;
    }
    if (measuring) {
        end = p;
        dialog->SetPoints(start, end);
    } else {
        SegmentHit hit;
        const float d = FindNearestSegment(p, hit, float(HandleSize()));
        const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
        // Dividing by Px() turns the distance into screen pixels, the unit of the click tolerance.
        // A miss returns without clearing the hover, so the last segment found stays reported and
        // highlighted.
        if (!hit.shape || d / SelectionToolShared::Px() > prefs.clickTolerance)
            return;
        // Moving along one segment neither fills the dialog again nor asks for a redraw.
        if (hit.shape == hoveredShape && hit.prim == hoveredSegment)
            return;
        hoveredShape = hit.shape;
        hoveredSegment = hit.prim;
        dialog->SetSegment(hoveredShape, hoveredSegment);
    }
    SendLaserEvent(LaserEventId::Redraw);
}

void MeasureTool::MouseRelease(const Point2& pt)
{
    measuring = false;
    Point2 p = pt;
    if (!InputModifiers::Ctrl())
        SnapPointByPreferences(p, nullptr, -1, -1, nullptr, 8, false);
    end = p;
    // The hovered shape may have left the document since (undo, delete).
    Document* doc = SelectionToolShared::CurrentDocument();
    if (hoveredShape && (!doc || !doc->ContainsShape(hoveredShape))) {
        hoveredShape = nullptr;
        hoveredSegment = -1;
    }
    if (dialog)
        dialog->SetShape(hoveredShape);
}

void MeasureTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    auto W = [this](const Point2& p) { return canvas->WorldToWidget(QPointF(double(p.x), double(p.y))); };
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (measuring) {
        painter.setPen(QPen(QColor(255, 0, 255, 192), 2));
        painter.drawLine(W(start), W(end));
        painter.restore();
        return;
    }
    Document* doc = SelectionToolShared::CurrentDocument();
    // The order matters: the document compares the pointer first, and IsLayerHidden() is called
    // only on a shape it still contains.
    if (!hoveredShape || !doc || !doc->ContainsShape(hoveredShape) || hoveredShape->IsLayerHidden()) {
        painter.restore();
        return;
    }
    PathShape* path = hoveredShape->GetPath();
    if (!path) {
        painter.restore();
        return;
    }
    const Matrix2x3 m = hoveredShape->GetWorldMatrix();
    const float tolerance = SelectionToolShared::Px();
    for (int k = 0; k < path->prims.Size(); ++k) {
        const PathPrim& pr = path->prims[k];
        const PathVertex& a = path->verts[pr.p0];
        const PathVertex& b = path->verts[pr.p1];
        painter.setPen(k == hoveredSegment ? QPen(QColor(255, 0, 255, 192), 3) : QPen(QColor(0, 255, 0, 96), 3));
        QPolygonF poly;
        if (pr.IsBezier()) {
            QVector<Point2> pts;
            // Control points are mapped to world space before flattening, so the tolerance applies
            // to the curve as it appears on the canvas, whatever the scale of the shape. The curve
            // leaves a by its C0 and reaches b by its C1.
            FlattenBezier(m.Map(a.Pos()), m.Map(a.C0()), m.Map(b.C1()), m.Map(b.Pos()), tolerance, pts);
            for (const Point2& q : pts)
                poly << W(q);
        } else {
            poly << W(m.Map(a.Pos())) << W(m.Map(b.Pos()));
        }
        painter.drawPolyline(poly);
    }
    painter.restore();
}
