/*
 * Rotates, and with Shift also scales, the selected shapes around a chosen centre. The first click
 * (step 0) sets the centre, the second press (step 1) sets the arm to drag. During the drag the
 * pending records are already in effect on the shapes; each move undoes them and builds new ones
 * from the starting state. The release hands them to the undo list, while cancelling or destroying
 * the tool undoes them.
 */
#include "canvas/twopointrotatetool.h"

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/selectiontoolshared.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/inputmodifiers.h"
#include "undo/undolist.h"
#include "undo/undorotateshapes.h"
#include "undo/undoscaleshapes.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace {
// In widget pixels, so the marks keep their size at each zoom.
constexpr float kRotateMarkRadius = 5.0f;
// A second point closer to the centre than this (mm) gives no usable angle.
constexpr float kRotateMinArm = 1e-4f;

void RotateSnapInPlace(Point2& p, bool excludeSelected)
{
    SnapPointByPreferences(p, nullptr, -1, -1, nullptr, 8, excludeSelected);
}
}  // namespace

TwoPointRotateTool::TwoPointRotateTool(EditWindow* canvasWindow) : UITool(canvasWindow)
{
    // The selection is taken once, here; a later change of selection does not alter what is
    // rotated.
    shapes = SelectionToolShared::SelectedShapes();
    Message("Select the first point - the center of rotation", true);
}

TwoPointRotateTool::~TwoPointRotateTool()
{
    // A drag cut short by the tool's removal must be undone, or the shapes would stay rotated with
    // no undo step for it.
    if (step == 1 && buttonDown) {
        DropPending();
        ClearMessage();
    }
}

void TwoPointRotateTool::Message(const char* text, bool highlight)
{
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->SetHighlitMessage(QCoreApplication::translate("TwoPointRotate", text), highlight);
}

void TwoPointRotateTool::ClearMessage()
{
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->ClearHighlitMessage_Slot();
}

// Undoes in reverse order of creation, scaling before rotation, and leaves both pointers null.
// With nothing pending it does nothing, so it can be called freely.
void TwoPointRotateTool::DropPending()
{
    if (pendingScaling)
        pendingScaling->Undo();
    pendingScaling.reset();
    if (pendingRotation)
        pendingRotation->Undo();
    pendingRotation.reset();
}

void TwoPointRotateTool::MousePress(const Point2& pt)
{
    Point2 p = pt;
    // Ctrl turns snapping off for the press. For the second point selected shapes are excluded, as
    // they are the ones about to turn.
    if (!InputModifiers::Ctrl())
        RotateSnapInPlace(p, step == 1);
    if (step == 0) {
        centre = p;
    } else {
        fromPoint = currentPoint = p;
        Message("Drag the 2nd point to rotate, hold [Shift] to also scale", true);
    }
    buttonDown = true;
}

void TwoPointRotateTool::MouseMove(const Point2& pt)
{
    Point2 p = pt;
    hoverSnap = SnapResult();
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    // Ctrl inverts the preference: snapping runs when it is on and Ctrl is up, or off and Ctrl is
    // down. While dragging, the selected shapes are left out, so the point cannot snap to what it
    // is moving.
    if (InputModifiers::Ctrl() != prefs.objSnapEnabled)
        SnapPoint(p, true, prefs.gridSnapEnabled, nullptr, -1, -1, &hoverSnap, 8, step == 1 && buttonDown);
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
        SetToolCursor(ToolCursor::TwoPointRotate);
        break;
    }
    if (step == 1 && buttonDown) {
        currentPoint = p;
        DragUpdate();
    }
}

void TwoPointRotateTool::DragUpdate()
{
    if (step != 1 || !buttonDown)
        return;
    // Starting again from the untouched shapes keeps rotations from adding up from one mouse move
    // to the next.
    DropPending();
    const Point2 a = fromPoint - centre;
    const Point2 b = currentPoint - centre;
    // With either arm on the centre the angle is undefined and the scale has
    // a zero divisor: the drag stays without effect until it leaves it.
    if (a.Length() > kRotateMinArm && b.Length() > kRotateMinArm) {
        // Start angle minus current angle: around centre (0,0), dragging from (10,0) to (0,10)
        // gives 0 minus 90 degrees, which is -90, in radians.
        const float angle = std::atan2(a.y, a.x) - std::atan2(b.y, b.x);
        pendingRotation = std::make_unique<UndoRotateShapes>(shapes, angle, centre);
        if (InputModifiers::Shift()) {
            // The ratio of the arm lengths: from 10 mm to 15 mm scales by 1.5, equally in both
            // axes.
            const float s = b.Length() / a.Length();
            if (std::isfinite(s) && s > 0.0f)
                pendingScaling = std::make_unique<UndoScaleShapes>(shapes, Point2(s, s), centre);
        }
    }
    SendLaserEvent(LaserEventId::Redraw);
}

// The first release moves on to step 1, the second commits what the last move left pending. The
// release point itself is not used, so a click without a move records nothing.
void TwoPointRotateTool::MouseRelease(const Point2&)
{
    buttonDown = false;
    if (step == 0) {
        step = 1;
        Message("Click and drag the 2nd point, where you will rotate from", false);
        return;
    }
    step = 0;
    ClearMessage();
    AppState* app = AppState::Current();
    UndoList* undo = app ? app->undoList.get() : nullptr;
    if (pendingRotation && undo) {
        if (pendingScaling) {
            // Grouped so that one undo takes back rotation and scaling together.
            undo->BeginGroup();
            undo->Push(std::move(pendingRotation));
            undo->Push(std::move(pendingScaling));
            undo->EndGroup();
        } else {
            undo->Push(std::move(pendingRotation));
        }
    }
    // Pushed records have been moved out and are null by now, so this undoes something just when
    // there was no undo list to take them.
    DropPending();
    // The window returns to the selection tool.
    PostLaserEvent(LaserEventId::ModelessToolClosed);
}

bool TwoPointRotateTool::FinishOrCancel()
{
    // Handles a running drag only. The step stays 1, so the centre is kept and the second point
    // can be pressed again.
    if (!buttonDown || step != 1)
        return false;
    buttonDown = false;
    DropPending();
    ClearMessage();
    return true;
}

void TwoPointRotateTool::Paint(QPainter& painter)
{
    if (step != 1 || !canvas)
        return;
    auto W = [this](const Point2& p) { return canvas->WorldToWidget(QPointF(double(p.x), double(p.y))); };
    const QPen saved = painter.pen();
    const QBrush savedBrush = painter.brush();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::blue, 2));
    // Blue shows the arm at the press, red the arm now; before the press there is just the centre
    // mark.
    if (buttonDown) {
        painter.drawLine(W(centre), W(fromPoint));
        painter.setPen(QPen(Qt::red, 2));
        painter.drawLine(W(centre), W(currentPoint));
        painter.drawEllipse(W(currentPoint), double(kRotateMarkRadius), double(kRotateMarkRadius));
        painter.drawEllipse(W(fromPoint), double(kRotateMarkRadius), double(kRotateMarkRadius));
    }
    painter.setPen(QPen(Qt::red, 2));
    painter.drawEllipse(W(centre), double(kRotateMarkRadius), double(kRotateMarkRadius));
    painter.setPen(saved);
    painter.setBrush(savedBrush);
}
