/*
 * Turns presses and drags on the canvas into machine moves. Mouse events store the point and call
 * DragUpdate, which handles snapping and passes changed points to Request. Request sends at once
 * if it can; otherwise it keeps the newest point for the retry timer, whose FlushWaiting sends it
 * when the protocol is free. A running job discards the waiting point in both places.
 */
#include "canvas/positionlasertool.h"

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/snapping.h"
#include "controller/protocol.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "machine/core_machinecontrol.h"
#include "platform/inputmodifiers.h"

#include <QPointF>

namespace {
// How often a waiting move asks whether the machine is free again.
constexpr int kLaserRetryMs = 20;

// Null without an app state or protocol; Request and FlushWaiting then don't wait but go straight
// to Send.
Protocol* LaserProtocol()
{
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}
}  // namespace

PositionLaserTool::PositionLaserTool(EditWindow* canvasWindow) : UITool(canvasWindow)
{
    SetArrowCursor();
    retry.setInterval(kLaserRetryMs);
    retry.setSingleShot(false);
    connect(&retry, &QTimer::timeout, this, [this] { FlushWaiting(); });
}

PositionLaserTool::~PositionLaserTool() = default;

void PositionLaserTool::MousePress(const Point2& p)
{
    pressed = true;
    current = p;
    DragUpdate();
}

void PositionLaserTool::MouseMove(const Point2& p)
{
    current = p;
    DragUpdate();
}

void PositionLaserTool::MouseRelease(const Point2& p)
{
    // Runs while pressed is still true; otherwise DragUpdate would return early and the release
    // point would be lost.
    MouseMove(p);
    pressed = false;
}

void PositionLaserTool::DragUpdate()
{
    if (!pressed)
        return;
    if (!InputModifiers::Ctrl())
        SnapPointByPreferences(current, nullptr, -1, -1, nullptr, 0, false);
    if (current.x != lastRequested.x || current.y != lastRequested.y) {
        lastRequested = current;
        Request(current);
    }
    SendLaserEvent(LaserEventId::Redraw);
}

void PositionLaserTool::Request(const Point2& p)
{
    Protocol* protocol = LaserProtocol();
    // A move in the middle of a job would tear it.
    if (protocol && protocol->IsJobRunning()) {
        waiting = false;
        retry.stop();
        return;
    }
    // While a point waits, a newer one must replace it rather than overtake it, or the timer would
    // later send the older point.
    if (!waiting && (!protocol || protocol->CanSend())) {
        Send(p);
        return;
    }
    // Only one point is kept: if A, B and C arrive while the protocol is busy, only C is sent.
    waitingPoint = p;
    waiting = true;
    if (!retry.isActive())
        retry.start();
}

void PositionLaserTool::FlushWaiting()
{
    if (!waiting) {
        retry.stop();
        return;
    }
    Protocol* protocol = LaserProtocol();
    if (protocol && protocol->IsJobRunning()) {
        waiting = false;
        retry.stop();
        return;
    }
    if (protocol && !protocol->CanSend())
        return;
    waiting = false;
    retry.stop();
    Send(waitingPoint);
}

bool PositionLaserTool::Send(const Point2& p)
{
    lastSent = p;
    EditWindowHost* host = canvas ? canvas->Host() : nullptr;
    Core_MachineControl* machine = host ? host->MachineControl() : nullptr;
    // Without a canvas, host or machine control nothing moves, though lastSent already holds the
    // point.
    if (!machine)
        return false;
    // Whether the machine takes it is the machine control's decision.
    QPointF target(double(p.x), double(p.y));
    return machine->MoveTo(target);
}
