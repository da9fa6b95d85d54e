/*
 * Turns button and keypad requests into protocol calls, reading distance, speed and power from the
 * panel each time. Step jogs scale the distance and send one move, while continuous jogs start on
 * a press and are recorded per axis in `heldAxes` and `heldButton` until a release or StopHeldJogs
 * ends them. An event filter on the application is in place only while an axis is held. Moves to a
 * point are clamped to the work area first, and the read-out and marker follow once the protocol
 * accepts. Protocol and panel may each be absent, so handlers look them up and test them on every
 * request.
 */
#include "machine/core_machinecontrol.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <cmath>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "machine/movelaserwidget.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"

namespace {
// How long a fire-off command waits for the link to finish the command
// before it.
constexpr int kFireOffWaitMs = 2000;

// Looked up afresh on each call and not kept, because the application state owns the protocol.
// Null when there is no application state or no protocol, so callers test the result.
Protocol* CurrentProtocol()
{
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}

// Without application state or preferences this is false, which leaves jog signs as they are.
bool MirrorX()
{
    const AppState* app = AppState::Current();
    return app && app->preferences && app->preferences->MirrorX;
}

bool MirrorY()
{
    const AppState* app = AppState::Current();
    return app && app->preferences && app->preferences->MirrorY;
}

// With no application state there is no work area to clamp against, and the point comes back
// unchanged.
Point2 Clamp(float x, float y)
{
    const AppState* app = AppState::Current();
    return app ? app->workArea.ClampXY(x, y) : Point2(x, y);
}

void ShowZeroMoveMessage()
{
    MessageBoxCritical(Core_MachineControl::tr("Move distance is zero"),
                       Core_MachineControl::tr("You have entered a zero move distance"));
}

// The order must match AxisIndex and `heldButton`: slot 0 is X, 1 is Y, 2 is Z and 3 is A.
const char kAxisLetters[] = {'X', 'Y', 'Z', 'A'};

// Expects exactly one axis bit, for example 4 (Z) gives slot 2. Whatever is not 1, 2 or 4 falls to
// slot 3, so a combined mask such as 3 (X and Y) would land on A.
int AxisIndex(int bit)
{
    switch (bit) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return 3;
    }
}

// The values must agree with the Axis enum in the header, since the result is tested against
// `heldAxes` and passed to ContinuousInForce. Letters other than X, Y and Z count as A.
int AxisBit(char axis)
{
    switch (axis) {
    case 'X': return 1;
    case 'Y': return 2;
    case 'Z': return 4;
    default: return 8;
    }
}

} // namespace

Core_MachineControl::Core_MachineControl(QObject* parent) : QObject(parent) {}

Core_MachineControl::~Core_MachineControl()
{
    // `qApp` is null once the application object is gone, so it is tested before the filter is
    // taken off.
    if (watching && qApp)
        qApp->removeEventFilter(this);
}

// Folds "no protocol" and "cannot send now" into one null result. Handlers that start motion use
// it; the release handlers use CurrentProtocol instead, so that a stop still goes out when CanSend
// is false.
Protocol* Core_MachineControl::ReadyProtocol() const
{
    Protocol* protocol = CurrentProtocol();
    return protocol && protocol->CanSend() ? protocol : nullptr;
}

// True implies that the panel exists, and PressXY and PressZA rely on that when they use `panel`
// without a test of their own. X and Y share one capability, so asking for either gives the same
// answer.
bool Core_MachineControl::ContinuousInForce(int axis) const
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !panel || !panel->IsContinuousJogChecked())
        return false;
    switch (axis) {
    case AxisX:
    case AxisY: return protocol->SupportsContinuousJogXY();
    case AxisZ: return protocol->SupportsContinuousJogZ();
    default: return protocol->SupportsContinuousJogA();
    }
}

bool Core_MachineControl::UseContinuousJog() const { return ContinuousInForce(AxisX); }

// Ctrl with Shift has to be tested before either key alone, or the pair would be taken for plain
// Ctrl. A step of 10 mm becomes 1 with both, 2 with Ctrl, 50 with Shift and 0.2 with Alt. Alt
// counts only when neither of the others is held.
float Core_MachineControl::ScaleByModifiers(float step) const
{
    // The modifiers that came with the input event being handled.
    const Qt::KeyboardModifiers m = InputModifiers::Current();
    const bool ctrl = m & Qt::ControlModifier;
    const bool shift = m & Qt::ShiftModifier;
    if (ctrl && shift)
        return step / 10.0f;
    if (ctrl)
        return step / 5.0f;
    if (shift)
        return step * 5.0f;
    if (m & Qt::AltModifier)
        return step / 50.0f;
    return step;
}

void Core_MachineControl::MoveMarker(float x, float y)
{
    // Calling an empty std::function throws, so an unset sink is skipped.
    if (markerSink)
        markerSink(x, y);
}

// With `withZA` false, z and a are ignored; callers that do not know them pass 0, and the panel's
// Z and A read-outs stay untouched.
void Core_MachineControl::ShowTarget(float x, float y, float z, float a, bool withZA)
{
    MoveMarker(x, y);
    if (!panel)
        return;
    if (withZA)
        panel->UpdatePosition(x, y, z, a, false);
    else
        panel->UpdateXYPosition(x, y, false);
}

// ---- step jogs -------------------------------------------------------------------------

void Core_MachineControl::StepXY(char axis, int button)
{
    Protocol* protocol = ReadyProtocol();
    if (!protocol || !panel)
        return;
    // In continuous mode the press and release handlers move the head, so a click must not add a
    // step on top.
    if (ContinuousInForce(AxisX))
        return;
    float x = 0, y = 0, z = 0, a = 0;
    // The position is read before the jog because the new read-out is worked out as this position
    // plus the step. Without an answer no jog is sent.
    if (!protocol->QueryPosition(x, y, z, a))
        return;
    float distance = 0, speed = 0, power = 0;
    bool fromZero = false;
    panel->GetJogParams(distance, speed, power, fromZero, false);
    float d = distance * float(button);
    // Mirroring flips the direction sent: a distance of 10 on the + button becomes -10. The sign
    // tests below therefore see the mirrored value.
    if ((axis == 'X' && MirrorX()) || (axis == 'Y' && MirrorY()))
        d = -d;
    if (fromZero && d < 0)
        return;
    // Scaling comes before the zero test, so a tiny step can be refused because of a modifier:
    // 0.004 mm with Alt becomes 0.00008, below the 0.0001 limit, and the message appears.
    d = ScaleByModifiers(d);
    if (!fromZero && std::fabs(d) < 0.0001f) {
        ShowZeroMoveMessage();
        return;
    }
    const bool sent = axis == 'X' ? protocol->JogX(d, speed, power, fromZero) : protocol->JogY(d, speed, power, fromZero);
    // The head moved only when the protocol took the jog: a refused jog
    // leaves the read-out and the marker where the head is.
    if (!sent || fromZero)
        return;
    if (axis == 'X')
        ShowTarget(x + d, y, z, a, true);
    else
        ShowTarget(x, y + d, z, a, true);
}

void Core_MachineControl::JogXPos_clicked() { StepXY('X', +1); }
void Core_MachineControl::JogXNeg_clicked() { StepXY('X', -1); }
void Core_MachineControl::JogYPos_clicked() { StepXY('Y', +1); }
void Core_MachineControl::JogYNeg_clicked() { StepXY('Y', -1); }

// Holds the checks that JogZ and JogA do not make themselves: the link is ready, the axis is
// supported and continuous mode is off. New callers of those two must make such checks first.
void Core_MachineControl::StepZA(char axis, int direction)
{
    Protocol* protocol = ReadyProtocol();
    if (!protocol)
        return;
    if (axis == 'Z') {
        if (!protocol->SupportsZJog() || ContinuousInForce(AxisZ))
            return;
        JogZ(direction);
    } else {
        if (!protocol->SupportsAJog() || ContinuousInForce(AxisA))
            return;
        JogA(direction);
    }
}

void Core_MachineControl::JogZPos_clicked() { StepZA('Z', +1); }
void Core_MachineControl::JogZNeg_clicked() { StepZA('Z', -1); }
void Core_MachineControl::JogAPos_clicked() { StepZA('A', +1); }
void Core_MachineControl::JogANeg_clicked() { StepZA('A', -1); }

// Z ignores the X/Y mirror preferences and takes its sign from the protocol: with an inverted Z, a
// distance of 2 and direction +1 give -2. The final `true` to GetJogParams asks for the Z values;
// the other axes pass false.
void Core_MachineControl::JogZ(int direction)
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !panel)
        return;
    float distance = 0, speed = 0, power = 0;
    bool fromZero = false;
    panel->GetJogParams(distance, speed, power, fromZero, true);
    float d = distance * float(direction);
    if (protocol->IsZJogInverted())
        d = -d;
    if (fromZero && d < 0)
        return;
    d = ScaleByModifiers(d);
    if (!fromZero && std::fabs(d) < 0.0001f) {
        ShowZeroMoveMessage();
        return;
    }
    protocol->JogZ(d, speed, power, fromZero);
}

// Like JogZ, but with no inversion, and it reads the same panel values as X and Y.
void Core_MachineControl::JogA(int direction)
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !panel)
        return;
    float distance = 0, speed = 0, power = 0;
    bool fromZero = false;
    panel->GetJogParams(distance, speed, power, fromZero, false);
    float d = distance * float(direction);
    if (fromZero && d < 0)
        return;
    d = ScaleByModifiers(d);
    if (!fromZero && std::fabs(d) < 0.0001f) {
        ShowZeroMoveMessage();
        return;
    }
    protocol->JogA(d, speed, power, fromZero);
}

// Unlike StepXY, this sends an absolute target, which is what allows it to be clamped. Both axes
// get the full step, so a diagonal of 10 mm moves 10 on X and 10 on Y, about 14.1 mm along the
// line.
void Core_MachineControl::JogStep(int dx, int dy, bool useModifiers)
{
    Protocol* protocol = ReadyProtocol();
    if (!protocol || !panel)
        return;
    float x = 0, y = 0, z = 0, a = 0;
    if (!protocol->QueryPosition(x, y, z, a))
        return;
    float distance = 0, speed = 0, power = 0;
    bool fromZero = false;
    panel->GetJogParams(distance, speed, power, fromZero, false);
    const float step = useModifiers ? ScaleByModifiers(distance) : distance;
    float sx = step * float(dx);
    float sy = step * float(dy);
    if (MirrorX())
        sx = -sx;
    if (MirrorY())
        sy = -sy;
    const Point2 target = Clamp(x + sx, y + sy);
    if (protocol->MoveTo(target.x, target.y, speed, power, true))
        ShowTarget(target.x, target.y, z, a, true);
}

void Core_MachineControl::JogBy(float dx, float dy, float speed)
{
    if (dx == 0 && dy == 0)
        return;
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !panel)
        return;
    float distance = 0, panelSpeed = 0, power = 0;
    bool fromZero = false;
    panel->GetJogParams(distance, panelSpeed, power, fromZero, false);
    // Only the speed can come from the caller; the power is the panel's in either case.
    if (speed == 0)
        speed = panelSpeed;
    if (MirrorX())
        dx = -dx;
    if (MirrorY())
        dy = -dy;
    float x = 0, y = 0;
    // Clamping needs a known position. With one, the offset becomes an absolute target (last
    // argument true); without one, the bare offset goes out as a relative move (false), unclamped.
    if (protocol->QueryPositionXY(x, y)) {
        const Point2 target = Clamp(x + dx, y + dy);
        protocol->MoveTo(target.x, target.y, speed, power, true);
    } else {
        protocol->MoveTo(dx, dy, speed, power, false);
    }
}

bool Core_MachineControl::MoveTo(QPointF& point)
{
    // Sent before the protocol is looked up, so the timer restarts even when no move follows.
    SendLaserEvent(LaserEventId::RestartModelessTimer);
    Protocol* protocol = CurrentProtocol();
    if (!protocol)
        return false;
    const Point2 target = Clamp(float(point.x()), float(point.y()));
    // Written back before the move is tried, so the caller sees the clamped point even if the
    // protocol refuses it.
    point = QPointF(target.x, target.y);
    const float speed = panel ? panel->GetJogSpeed() : 0.0f;
    // Power is 0 unless the panel is firing, whereas the jogs pass the panel's jog power.
    const float power = panel && panel->IsFiring() ? panel->GetFirePower() : 0.0f;
    if (!protocol->MoveTo(target.x, target.y, speed, power, true))
        return false;
    ShowTarget(target.x, target.y, 0, 0, false);
    return true;
}

void Core_MachineControl::GoToPos_clicked()
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !panel)
        return;
    float x = 0, y = 0;
    panel->GetGoToPosition(x, y);
    // The target is clamped before it is sent, so the read-out shows where the head was told to
    // go, which may differ from the numbers entered.
    const Point2 target = Clamp(x, y);
    float distance = 0, speed = 0, power = 0;
    bool fromZero = false;
    panel->GetJogParams(distance, speed, power, fromZero, false);
    // A refused move leaves the read-out and the marker where the head is.
    if (protocol->MoveTo(target.x, target.y, speed, power, true))
        ShowTarget(target.x, target.y, 0, 0, false);
}

void Core_MachineControl::GoToUserOrigin()
{
    Protocol* protocol = CurrentProtocol();
    // MoveTo tests only that a protocol exists, so the support, link and running-job checks have
    // to be made here.
    if (!protocol || !protocol->SupportsGotoOrigin() || !protocol->CanSend() || protocol->IsJobRunning())
        return;
    float x = 0, y = 0;
    if (!protocol->GetUserOrigin(x, y))
        return;
    QPointF point(x, y);
    MoveTo(point);
}

// ---- home, position, origin, fire, focus ------------------------------------------------

void Core_MachineControl::HomeXY_clicked()
{
    Protocol* protocol = ReadyProtocol();
    if (!protocol)
        return;
    // The off command goes ahead of homing; in the other order the head would start to travel with
    // test fire still on.
    if (protocol->SupportsTestFire() && panel && panel->IsFireChecked()) {
        panel->SetFireChecked(false);
        SendFireOff(protocol);
    }
    protocol->HomeAtSpeed(panel ? panel->GetJogSpeed() : 0.0f);
}

// `lastX` and `lastY` are stored before the event is sent, so that its receivers can read the new
// values. A failed query leaves them as they were and announces nothing.
bool Core_MachineControl::QueryLaserPositionIntoMove(float& x, float& y, float& z, float& a)
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !protocol->QueryPosition(x, y, z, a))
        return false;
    lastX = x;
    lastY = y;
    SendLaserEvent(LaserEventId::LaserPositionChanged);
    return true;
}

// The query also stores and announces the position, which happens even without a panel.
// `SetMovePos` is only handed on to the panel.
void Core_MachineControl::QueryPos_clicked(bool SetMovePos)
{
    float x = 0, y = 0, z = 0, a = 0;
    if (!QueryLaserPositionIntoMove(x, y, z, a))
        return;
    if (panel)
        panel->UpdatePosition(x, y, z, a, SetMovePos);
}

void Core_MachineControl::QueryPos_clicked() { QueryPos_clicked(false); }

void Core_MachineControl::RefreshPosition() { QueryPos_clicked(false); }

// Does nothing, without a message, when the protocol lacks the feature, cannot send or is running
// a job. ClearOrigin_clicked and SetFinishPos_clicked follow the same pattern.
void Core_MachineControl::SetOrigin_clicked()
{
    Protocol* protocol = CurrentProtocol();
    if (protocol && protocol->SupportsUserOrigin() && protocol->CanSend() && !protocol->IsJobRunning())
        protocol->SetUserOriginHere();
}

void Core_MachineControl::ClearOrigin_clicked()
{
    Protocol* protocol = CurrentProtocol();
    if (protocol && protocol->SupportsUserOrigin() && protocol->CanSend() && !protocol->IsJobRunning())
        protocol->ClearUserOrigin();
}

void Core_MachineControl::SetFinishPos_clicked()
{
    Protocol* protocol = CurrentProtocol();
    if (protocol && protocol->SupportsFinishPosition() && protocol->CanSend() && !protocol->IsJobRunning())
        protocol->SetFinishPositionHere();
}

void Core_MachineControl::Fire_clicked(bool checked)
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || protocol->IsJobRunning() || !protocol->CanSend())
        return;
    // The protocol builds the bytes for its own machine and they are sent as they are. Without a
    // panel the fire power is 0.
    const QByteArray bytes =
        checked ? protocol->TestFireOn(panel ? panel->GetFirePower() : 0.0f) : protocol->TestFireOff();
    protocol->SendRawCommand(bytes, false);
}

bool Core_MachineControl::SendFireOff(Protocol* protocol)
{
    // The fire-on command may still be waiting for its answer, and the link
    // refuses a command meanwhile: the off command waits for it (bounded),
    // so that a quick Home or device change never leaves the laser lit.
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms until the link is free, the connection drops or 2000 ms have passed; the
    // off command is tried in all three cases. The sleep blocks the calling thread, which is why
    // the wait has a limit.
    while (protocol->IsJobRunning() && protocol->IsConnected() && waited.elapsed() < kFireOffWaitMs)
        QThread::msleep(10);
    if (protocol->SendRawCommand(protocol->TestFireOff(), true))
        return true;
    qWarning() << "The laser could not be switched off: the machine did not take the command";
    return false;
}

// True also when there was nothing to switch off, so callers can read false as "the off command
// was refused".
bool Core_MachineControl::StopTestFire()
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !protocol->SupportsTestFire() || !panel || !panel->IsFireChecked())
        return true;
    panel->SetFireChecked(false);
    return SendFireOff(protocol);
}

void Core_MachineControl::Focus_clicked()
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !protocol->SupportsZJog() || !protocol->SupportsFocusZ())
        return;
    protocol->AutoFocus(panel ? panel->GetJogSpeed() : 0.0f);
}

// ---- continuous jogs --------------------------------------------------------------------

void Core_MachineControl::HoldStarted(int axis)
{
    // The filter sits on the application object and so sees events for other objects too. It goes
    // in with the first held axis, and `watching` prevents a second installation when another axis
    // joins.
    heldAxes |= axis;
    // Watch for the moments that swallow a release while a jog runs.
    if (!watching && qApp) {
        qApp->installEventFilter(this);
        watching = true;
    }
}

// The filter stays until the last axis ends: with `heldAxes` at 5 (X and Z), ending X leaves 4 and
// keeps it, then ending Z leaves 0 and removes it. The result tells the caller whether a stop
// still has to be sent.
bool Core_MachineControl::HoldEnded(int axis)
{
    if (!(heldAxes & axis))
        return false;
    heldAxes &= ~axis;
    if (heldAxes == 0 && watching && qApp) {
        qApp->removeEventFilter(this);
        watching = false;
    }
    return true;
}

void Core_MachineControl::PressXY(char axis, int button)
{
    Protocol* protocol = ReadyProtocol();
    if (!protocol || !ContinuousInForce(AxisX))
        return;
    const int bit = AxisBit(axis);
    // A second press while the jog runs (an auto-repeated key) starts nothing.
    if (heldAxes & bit)
        return;
    float distance = 0, speed = 0, power = 0;
    bool fromZero = false;
    panel->GetJogParams(distance, speed, power, fromZero, false);
    int direction = button;
    if ((axis == 'X' && MirrorX()) || (axis == 'Y' && MirrorY()))
        direction = -direction;
    protocol->StartContinuousJog(axis, direction, speed);
    HoldStarted(bit);
    // Stores the button's sign before mirroring, the same value ReleaseXY passes, so StopHeldJogs
    // sends the stop an ordinary release would have sent. With X mirrored, the + button starts
    // with -1 and stops with +1.
    heldButton[AxisIndex(bit)] = button;
}

void Core_MachineControl::ReleaseXY(char axis, int button)
{
    // Only a running jog is stopped, and always: a jog stopped already (its
    // release was lost and made up for) sends nothing the second time, and
    // a busy machine or an unticked box must not keep the head running.
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !HoldEnded(AxisBit(axis)))
        return;
    protocol->StopContinuousJog(axis, button);
    // A continuous jog has no target worked out in advance, so the position has to be read back
    // from the machine.
    RefreshPosition();
}

void Core_MachineControl::JogXPos_pressed() { PressXY('X', +1); }
void Core_MachineControl::JogXNeg_pressed() { PressXY('X', -1); }
void Core_MachineControl::JogYPos_pressed() { PressXY('Y', +1); }
void Core_MachineControl::JogYNeg_pressed() { PressXY('Y', -1); }
void Core_MachineControl::JogXPos_released() { ReleaseXY('X', +1); }
void Core_MachineControl::JogXNeg_released() { ReleaseXY('X', -1); }
void Core_MachineControl::JogYPos_released() { ReleaseXY('Y', +1); }
void Core_MachineControl::JogYNeg_released() { ReleaseXY('Y', -1); }

void Core_MachineControl::PressZA(char axis, int direction)
{
    Protocol* protocol = ReadyProtocol();
    const int bit = AxisBit(axis);
    if (!protocol || !ContinuousInForce(bit) || (heldAxes & bit))
        return;
    float distance = 0, speed = 0, power = 0;
    bool fromZero = false;
    panel->GetJogParams(distance, speed, power, fromZero, axis == 'Z');
    // The hold is recorded only when the start succeeds. After the single-step fallback below, the
    // release finds no held axis and sends no stop.
    if (protocol->StartContinuousJog(axis, direction, speed)) {
        HoldStarted(bit);
        heldButton[AxisIndex(bit)] = direction;
        return;
    }
    // The machine cannot jog this axis continuously after all: one step.
    if (axis == 'Z')
        JogZ(direction);
    else
        JogA(direction);
}

// Sends the stop only for a recorded hold and, unlike ReleaseXY, does not read the position back.
void Core_MachineControl::ReleaseZA(char axis, int direction)
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol || !HoldEnded(AxisBit(axis)))
        return;
    protocol->StopContinuousJog(axis, direction);
}

void Core_MachineControl::JogZPos_pressed() { PressZA('Z', +1); }
void Core_MachineControl::JogZNeg_pressed() { PressZA('Z', -1); }
void Core_MachineControl::JogAPos_pressed() { PressZA('A', +1); }
void Core_MachineControl::JogANeg_pressed() { PressZA('A', -1); }
void Core_MachineControl::JogZPos_released() { ReleaseZA('Z', +1); }
void Core_MachineControl::JogZNeg_released() { ReleaseZA('Z', -1); }
void Core_MachineControl::JogAPos_released() { ReleaseZA('A', +1); }
void Core_MachineControl::JogANeg_released() { ReleaseZA('A', -1); }

void Core_MachineControl::StopHeldJogs()
{
    if (heldAxes == 0)
        return;
    // The loop works from a copy because HoldEnded clears bits in `heldAxes` as it goes.
    const int held = heldAxes;
    Protocol* protocol = CurrentProtocol();
    bool refresh = false;
    for (int bit : {int(AxisX), int(AxisY), int(AxisZ), int(AxisA)}) {
        if (!(held & bit))
            continue;
        // Ended before the stop is sent and even without a protocol, so a release that arrives
        // late finds nothing to stop.
        HoldEnded(bit);
        if (protocol)
            protocol->StopContinuousJog(kAxisLetters[AxisIndex(bit)], heldButton[AxisIndex(bit)]);
        refresh = refresh || bit == AxisX || bit == AxisY;
    }
    // One query after all stops is enough. With X and Z held, both are stopped and the position is
    // read once; with only Z or A held it is not read.
    if (refresh && protocol)
        RefreshPosition();
}

// Only observes: every event is passed to the base class, whose filter returns false, so the event
// still reaches its target.
bool Core_MachineControl::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ApplicationDeactivate:
        StopHeldJogs();
        break;
    case QEvent::Show:
        // A box opening over a held button takes its release.
        if (qobject_cast<QDialog*>(watched))
            StopHeldJogs();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
