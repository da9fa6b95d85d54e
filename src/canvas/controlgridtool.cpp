/*
 * Bends the selected shapes through an n by n grid of handles laid over their bounds.
 * initialPoints holds the resting grid and targetPoints the dragged one; each change runs Rebuild,
 * which takes back the previous result, asks Build for new copies and keeps them with the removal
 * of their sources in pendingGroup. That group reaches the undo list only when the tool is
 * destroyed, so many drags end as one step. Shift or Alt mirrors the grabbed handle's movement to
 * its partner.
 */
#include "canvas/controlgridtool.h"

#include "canvas/editwindow.h"
#include "canvas/selectiontoolshared.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "platform/inputmodifiers.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undogroup.h"
#include "undo/undolist.h"

#include <QPainter>
#include <cmath>

namespace {
constexpr float kGridHitPx = 10.0f;
constexpr double kGridPointDiameter = 10.0;

// An empty selection gives a rectangle of zero size, which Rebuild later refuses to bend.
Rect2 GridSelectionBounds()
{
    AppState* app = AppState::Current();
    if (!app || !app->selection || app->selection->GetSelectionList().Shapes().isEmpty())
        return Rect2(0, 0, 0, 0);
    return app->selection->GetSelectionList().GetBounds();
}
}  // namespace

// The side must be at least 2, as n - 1 is a divisor. Points are stored column by column at c * n
// + r: with n = 4 and a width of 90, the columns lie 0, 30, 60 and 90 from the left edge.
ControlGridTool::ControlGridTool(EditWindow* canvasWindow, int side) : UITool(canvasWindow), n(side)
{
    bounds = GridSelectionBounds();
    initialPoints.resize(n * n);
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            initialPoints[c * n + r] =
                Point2(bounds.x + float(c) * bounds.w / float(n - 1), bounds.y + float(r) * bounds.h / float(n - 1));
    targetPoints = initialPoints;
}

ControlGridTool::~ControlGridTool()
{
    // The activation becomes one undo step; the bent copies stay selected.
    AppState* app = AppState::Current();
    // Without a successful build the group is null and no step is pushed.
    if (pendingGroup && app && app->undoList)
        app->undoList->Push(std::move(pendingGroup));
}

// The result counts row by row, unlike the point arrays, so callers must split it into r = i / n
// and c = i % n. With n = 4, hit 6 is row 1, column 2, stored at index 9.
int ControlGridTool::HitTest(const Point2& p) const
{
    int best = -1;
    float bestD2 = 0.0f;
    for (int i = 0; i < n * n; ++i) {
        const int r = i / n, c = i % n;
        const float d2 = (targetPoints[c * n + r] - p).LengthSquared();
        if (best < 0 || d2 < bestD2) {
            best = i;
            bestD2 = d2;
        }
    }
    // Squared distances suffice for finding the nearest handle; the root is needed only here,
    // where Px() converts the page distance to pixels for the limit.
    if (best < 0 || std::sqrt(bestD2) / SelectionToolShared::Px() > kGridHitPx)
        return -1;
    return best;
}

// Works from the grabbed handle's offset from rest, so grabbed must still be set. With n = 4,
// Shift and an offset of (5, 2) in column 0, the handle in column 3 of the same row gets (-5, 2)
// from its own rest position, replacing any offset it had. Exactly one modifier must be held;
// Shift with Alt mirrors nothing.
void ControlGridTool::ApplySymmetry(QVector<Point2>& points) const
{
    if (grabbed < 0)
        return;
    const Qt::KeyboardModifiers m =
        InputModifiers::Current() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    const int r = grabbed / n, c = grabbed % n;
    const Point2 delta = points[c * n + r] - initialPoints[c * n + r];
    if (m == Qt::ShiftModifier) {
        const int pc = n - 1 - c;
        points[pc * n + r] = initialPoints[pc * n + r] + Point2(-delta.x, delta.y);
    } else if (m == Qt::AltModifier) {
        const int pr = n - 1 - r;
        points[c * n + pr] = initialPoints[c * n + pr] + Point2(delta.x, -delta.y);
    }
}

void ControlGridTool::PickCursor()
{
    // MouseMove keeps pressPoint on the pointer while no drag runs, so this tests the hover
    // position.
    if (HitTest(pressPoint) >= 0)
        SetPointCursor();
    else
        SetArrowCursor();
}

void ControlGridTool::MousePress(const Point2& p)
{
    pressPoint = currentPoint = p;
    grabbed = HitTest(p);
    if (grabbed >= 0) {
        SetPointCursor();
        dragging = true;
        DragUpdate();
    } else {
        SetArrowCursor();
        dragging = false;
    }
}

void ControlGridTool::MouseMove(const Point2& p)
{
    if (dragging) {
        if (!movedPastThreshold) {
            const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
            // Until the threshold is reached currentPoint stays put, so a slight tremble does not
            // shift the handle.
            if ((pressPoint - p).Length() / SelectionToolShared::Px() < prefs.dragThreshold)
                return;
            movedPastThreshold = true;
        }
        currentPoint = p;
        DragUpdate();
    } else {
        pressPoint = currentPoint = p;
        DragUpdate();
    }
}

void ControlGridTool::DragUpdate()
{
    if (!dragging) {
        PickCursor();
    } else if (grabbed >= 0) {
        const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
        // Ctrl inverts the object snap preference: it turns snapping on when the preference is
        // off, and off when it is on.
        if (InputModifiers::Ctrl() != prefs.objSnapEnabled) {
            hoverSnap = SnapResult();
            // The selected shapes are the ones being bent: never targets.
            SnapPoint(currentPoint, true, prefs.gridSnapEnabled, nullptr, -1, -1, &hoverSnap,
                      SnapFlags::AltDoesNotWiden, true);
            switch (hoverSnap.kind) {
            case SnapKinds::Center:
            case SnapKinds::Intersection:
                SetIntersectionCursor();
                break;
            case SnapKinds::Vertex:
                SetPointCursor();
                break;
            case SnapKinds::OnSegment:
            case SnapKinds::Midpoint:
                SetLineCursor();
                break;
            default:
                SetArrowCursor();
                break;
            }
        }
        const int r = grabbed / n, c = grabbed % n;
        // Only the grabbed handle is stored during the drag. Rebuild and Paint mirror it in
        // copies, so letting go of the modifier returns the partner to its earlier place.
        targetPoints[c * n + r] = currentPoint;
        Rebuild(false);
    }
    SendLaserEvent(LaserEventId::Redraw);
}

void ControlGridTool::MouseRelease(const Point2& p)
{
    if (!dragging)
        return;
    MouseMove(p);
    dragging = false;
    // Now the mirrored handle is stored for good. This must come before grabbed is cleared, since
    // ApplySymmetry does nothing without a grabbed handle.
    ApplySymmetry(targetPoints);
    grabbed = -1;
    Rebuild(true);
    SendLaserEvent(LaserEventId::Redraw);
}

bool ControlGridTool::DoubleClick(const Point2& p)
{
    pressPoint = currentPoint = p;
    grabbed = HitTest(p);
    if (grabbed < 0)
        return false;
    const int r = grabbed / n, c = grabbed % n;
    targetPoints[c * n + r] = initialPoints[c * n + r];
    // The offset is now zero, so a held Shift or Alt sends the partner back to rest too.
    ApplySymmetry(targetPoints);
    Rebuild(true);
    SendLaserEvent(LaserEventId::Redraw);
    return true;
}

void ControlGridTool::Rebuild(bool final)
{
    // A selection without width or height has nothing to bend through: the
    // geometry says why and nothing is rebuilt.
    if (!(bounds.w > 0.0f) || !(bounds.h > 0.0f)) {
        std::vector<std::unique_ptr<Shape>> none;
        QVector<Shape*> used;
        refusal.clear();
        // Build is called just for its refusal text; its shapes are discarded.
        if (!Build(targetPoints, final, none, used, refusal) && refusal.isEmpty())
            refusal = QStringLiteral("The selection has no width or height.");
        return;
    }
    if (pendingGroup) {
        // The pending group made the copies the selection, so it is undone before the selection is
        // read; otherwise the next build would bend copies that are already bent.
        pendingGroup->Undo();
        pendingGroup.reset();
    }
    const QVector<Shape*> selected = SelectionToolShared::SelectedShapes();
    if (sources != selected)
        sources = selected;
    QVector<Point2> points = targetPoints;
    if (dragging)
        ApplySymmetry(points);
    std::vector<std::unique_ptr<Shape>> out;
    QVector<Shape*> used;
    QString reason;
    // On a refusal no group is pending any more, so the sources stand unbent until a later build
    // succeeds.
    if (!Build(points, final, out, used, reason)) {
        refusal = reason;
        return;
    }
    refusal.clear();
    // Collected before out is moved into the undo record, while the new shapes can still be listed
    // from it.
    QVector<Shape*> outputs;
    for (const auto& s : out)
        outputs.append(s.get());
    auto group = std::make_unique<UndoGroup>(StepName());
    group->AddNewest(std::make_unique<UndoAddNewShapes>(std::move(out), nullptr));
    group->AddNewest(std::make_unique<UndoChangeSelection>(outputs));
    // Only the sources that gave a copy leave: a refused picture stays.
    group->AddNewest(std::make_unique<UndoDeleteShapes>(used, false));
    pendingGroup = std::move(group);
}

void ControlGridTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    // Mirrors a copy, as Rebuild does, so the drawn handles match the bent shapes during a drag.
    QVector<Point2> points = targetPoints;
    if (dragging)
        ApplySymmetry(points);
    QVector<QPointF> widget;
    for (const Point2& p : points)
        widget << canvas->WorldToWidget(QPointF(double(p.x), double(p.y)));
    const int grey = SelectionToolShared::ReadPrefs().darkBackground ? 255 : 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(grey, grey, grey, 64));
    painter.setBrush(Qt::NoBrush);
    PaintLines(painter, widget);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 128, 255, 192));
    for (const QPointF& q : widget)
        painter.drawEllipse(q, kGridPointDiameter / 2, kGridPointDiameter / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    painter.restore();
}
