/*
 * Turns a press, drag and release into a box and, through the record a subclass supplies, into a
 * new shape. Moves feed a snapped cursorPoint into DragUpdate, which derives center and size from
 * it and startPoint; Paint and the status text read only those results. The release runs one last
 * move before it measures the drag, so the shape matches the final preview.
 */
#include "canvas/boxtool.h"

#include "canvas/canvasstate.h"
#include "canvas/editwindow.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "foundation/laserevent.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "undo/undochangeselection.h"
#include "undo/undolist.h"
#include "undo/undonode.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace SelectionToolShared;

BoxTool::BoxTool(EditWindow* canvasWindow) : UIToolWithGuides(canvasWindow) {}

BoxTool::~BoxTool() = default;

void BoxTool::MousePress(const Point2& p)
{
    Point2 q = p;
    SnapResult own;
    SnapPointByPreferences(q, nullptr, -1, -1, &own, 0, false);
    if (InputModifiers::Alt())
        UpdateGuides(true, false, own, q);
    startPoint = cursorPoint = q;
    square = false;
    dragging = true;
    // Recomputes center and size at once; otherwise Paint would show the box of the previous drag
    // until the next move.
    DragUpdate();
}

void BoxTool::DragUpdate()
{
    if (!dragging)
        return;
    SnapPointByPreferences(cursorPoint, nullptr, -1, -1, nullptr, 0, false);
    square = ForcesSquare() || InputModifiers::Shift();
    // Read at every update, so that Alt pressed after the press (window
    // managers often take Alt+press for themselves) still brings the guides.
    UpdateGuides(InputModifiers::Alt(), false, hoverSnap, cursorPoint);

    float h = std::fabs(startPoint.y - cursorPoint.y);
    float w = std::fabs(startPoint.x - cursorPoint.x);
    // The longer side wins: a drag of 30 by 12 becomes 30 by 30.
    if (square)
        w = h = std::max(w, h);
    // The start point is the centre here, so the drag covers half of each side: from (10, 10) to
    // (40, 22) gives a box of 60 by 24 around (10, 10).
    if (InputModifiers::Ctrl()) {
        size = Point2(2 * w, 2 * h);
        center = startPoint;
    } else {
        // The box grows from the start point towards the cursor, also when squared: from (10, 10)
        // to (-20, 22) with side 30, left is -20 and bottom 10, so the centre is (-5, 25).
        const float left = cursorPoint.x < startPoint.x ? startPoint.x - w : startPoint.x;
        const float bottom = startPoint.y > cursorPoint.y ? startPoint.y - h : startPoint.y;
        size = Point2(w, h);
        center = Point2(left + w / 2, bottom + h / 2);
    }
    if (RedrawsByEvent())
        SendLaserEvent(LaserEventId::Redraw);
    else
        repaintRequest = 1;
}

void BoxTool::MouseMove(const Point2& p)
{
    // Cleared first so that the cursor choice below cannot follow the snap of an earlier move.
    hoverSnap = SnapResult();
    Point2 q = p;
    SnapPointByPreferences(q, nullptr, -1, -1, &hoverSnap, 0, false);
    // During a drag DragUpdate refreshes the guides instead, after its own snapping.
    if (!dragging)
        UpdateGuides(InputModifiers::Alt(), false, hoverSnap, q);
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
        if (MidpointShowsLineCursor())
            SetLineCursor();
        else
            SetLineCenterCursor();
        break;
    default:
        SetToolCursor(IdleCursor());
        break;
    }
    cursorPoint = q;
    // Returns at once when no drag is running, so hovering changes just the cursor, the guides and
    // cursorPoint.
    DragUpdate();
}

void BoxTool::MouseRelease(const Point2& p)
{
    MouseMove(p);
    const float threshold = ReadPrefs().dragThreshold;
    // Measured in widget pixels, where the mouse moves in whole steps: a
    // drag of exactly the threshold counts despite the rounding of the
    // conversion to millimetres.
    bool made = false;
    if (dragging && canvas) {
        const QPointF a = canvas->WorldToWidget(QPointF(startPoint.x, startPoint.y));
        const QPointF b = canvas->WorldToWidget(QPointF(cursorPoint.x, cursorPoint.y));
        made = QLineF(a, b).length() >= double(threshold) - 1e-3;
    }
    AppState* app = App();
    if (made && app && app->undoList && app->document) {
        UndoList& undo = *app->undoList;
        // The group joins creation and selection into one undo step. The record is pushed before
        // GetLastShape is asked, because that lookup has to find the new shape.
        undo.BeginGroup();
        LayerEntry* layer = GetCurrentLayerEntry();
        std::unique_ptr<UndoNode> record = CreateRecord(layer ? layer->index : 0);
        // Read before the move below, after which record is null.
        const QString name = record->GetName();
        undo.Push(std::move(record));
        undo.SetGroupName(name);
        if (Shape* created = app->document->GetLastShape())
            undo.Push(std::make_unique<UndoChangeSelection>(created));
        undo.EndGroup();
    }
    UpdateGuides(false, false, hoverSnap, cursorPoint);
    dragging = false;
    repaintRequest = 1;
}

void BoxTool::Paint(QPainter& painter)
{
    PaintGuides(painter);
    // Only a box with both sides zero is skipped; a purely horizontal or vertical drag still shows
    // its outline.
    if (!dragging || !canvas || (size.x == 0.0f && size.y == 0.0f))
        return;
    const LayerEntry* layer = GetCurrentLayerEntry();
    painter.save();
    painter.setPen(QPen(layer ? layer->color : QColor(Qt::black), 0));
    painter.setBrush(Qt::NoBrush);
    const QPointF a = canvas->WorldToWidget(QPointF(center.x - size.x / 2, center.y - size.y / 2));
    const QPointF b = canvas->WorldToWidget(QPointF(center.x + size.x / 2, center.y + size.y / 2));
    PaintOutline(painter, a, b);
    painter.restore();
}

QString BoxTool::StatusText(bool inches) const
{
    const double k = inches ? 1.0 / 25.4 : 1.0;
    // Follows the square flag, not equal sides: an unforced 20 by 20 box still reads as w and h.
    if (square)
        return QStringLiteral("s: %1").arg(Number(size.x * k, 2));
    return QStringLiteral("w: %1,  h: %2").arg(Number(size.x * k, 2), Number(size.y * k, 2));
}

void BoxTool::GetStatusText(QString& text) { text = StatusText(InchUnits()); }
