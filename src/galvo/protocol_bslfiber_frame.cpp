// Framing with the red pointer: the two-second outline, and the stored
// frame path the card repeats on its own until it is stopped.
#include "galvo/protocol_bslfiber.h"

#include "devicecore/deviceprofile.h"
#include "foundation/rect2.h"
#include "galvo/markingcardapi.h"
#include "galvo/protocol_bslfiber_thread.h"

#include <QDebug>

namespace {

// The speed (mm/s) the outline is traced at.
constexpr double kOutlineSpeed = 4000.0;

} // namespace

// Polls the card and blocks the calling thread, sleeping stepMs between looks. True means the list
// ended, false that the wait ran out with the card still reporting a list.
bool Protocol_BSLFiber::WaitWhileJobRunning(int stepMs, const char* what)
{
    // The card ends a list within moments; one that never reports the end
    // must not hold the user interface.
    const qint64 since = Now();
    while (IsJobRunning()) {
        if (Now() - since >= kListEndWaitMs) {
            qWarning("The marking card still reports a list running %d ms after %s; going on", kListEndWaitMs, what);
            return false;
        }
        Sleep(stepMs);
    }
    return true;
}

// Turns the rectangle into its four corners, in order around it, and lets ShowTightFrame trace
// them.
bool Protocol_BSLFiber::ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power,
                                  bool keepLaserOn, bool wait)
{
    if (!CheckLink() || !worker || WorkerBusy())
        return false;
    const float x = bounds.x;
    const float y = bounds.y;
    const float w = bounds.w;
    const float h = bounds.h;
    const QVector<Point2> corners{Point2(x, y), Point2(x + w, y), Point2(x + w, y + h), Point2(x, y + h)};
    return ShowTightFrame(corners, options, speed, power, keepLaserOn, wait);
}

// The unnamed arguments play no part: the speed is kOutlineSpeed whatever the caller asks for. The
// call blocks for at least kOutlineMs and then until the card is done.
bool Protocol_BSLFiber::ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions&, float, float, bool,
                                       bool)
{
    if (!CheckLink() || !worker || WorkerBusy())
        return false;
    card->set_laser_control(true);
    card->set_laser_mode(2, true);
    // Half the field is taken off each point to put zero at the centre: with a Width of 100, x =
    // 100 becomes 50.
    const double hw = deviceProfile ? double(deviceProfile->Width) / 2.0 : double(settings.base.fieldSize) / 2.0;
    const double hh = deviceProfile ? double(deviceProfile->Height) / 2.0 : double(settings.base.fieldSize) / 2.0;
    const JczSettings& s = settings.base;

    card->set_start_list(1);
    SetOutputInList(true, s.redLightPortBit, s.redLightBitHigh);
    card->set_delay_mode(false, 0, 0, 10.0);
    card->set_scanner_delays(0, 0);
    card->set_laser_delays(0, 0);
    // Jumps and marks share one speed, so the closing edge, which is made by the next round's jump
    // back to the first corner, moves as fast as the others.
    card->set_jump_speed(kOutlineSpeed);
    card->set_mark_speed(kOutlineSpeed);
    const qint64 since = Now();
    // Each round fills list 1, runs it and opens it again. The list left open after the last round
    // carries only the command that turns the pointer off.
    do {
        for (int i = 0; i < polygon.size(); ++i) {
            const double qx = double(polygon[i].x) - hw;
            const double qy = double(polygon[i].y) - hh;
            if (i == 0)
                card->jump_abs(qx, qy);
            else
                card->mark_abs(qx, qy);
        }
        card->set_end_of_list();
        card->execute_list(1);
        card->set_start_list(1);
    } while (Now() - since < kOutlineMs);
    SetOutputInList(false, s.redLightPortBit, s.redLightBitHigh);
    card->set_end_of_list();
    card->execute_list(1);
    WaitWhileJobRunning(20, "the outline");
    card->set_laser_control(false);
    return true;
}

// Goes back to the origin without a shape offset and forgets the path.
void Protocol_BSLFiber::ResetFramePath()
{
    if (!CheckLink() || WorkerBusy())
        return;
    const float w = deviceProfile ? deviceProfile->Width : settings.base.fieldSize;
    const float h = deviceProfile ? deviceProfile->Height : settings.base.fieldSize;
    frameOriginX = settings.base.redDotOffsetX - w / 2.0f;
    frameOriginY = settings.base.redDotOffsetY - h / 2.0f;
    framePath.clear();
    frameRunning = false;
}

// The running frame is stopped before the new path is stored, because StopFrame clears framePath.
// With a red-dot offset of 2, a width of 100 and an offsetX of 5, the origin becomes 2 - 50 + 5 =
// -43. Nothing moves until RunFrame.
void Protocol_BSLFiber::SetFramePath(const QVector<Point2>& path, float offsetX, float offsetY)
{
    if (frameRunning)
        StopFrame();
    framePath = path;
    const float w = deviceProfile ? deviceProfile->Width : settings.base.fieldSize;
    const float h = deviceProfile ? deviceProfile->Height : settings.base.fieldSize;
    frameOriginX = settings.base.redDotOffsetX - w / 2.0f + offsetX;
    frameOriginY = settings.base.redDotOffsetY - h / 2.0f + offsetY;
}

// Returns as soon as the list is started; the card loops through it until StopFrame calls
// quit_loop. An empty path or a frame already running makes this do nothing.
void Protocol_BSLFiber::RunFrame()
{
    if (!CheckLink() || framePath.isEmpty() || frameRunning)
        return;
    const JczSettings& s = settings.base;
    SetIdleOutputs(false);
    PrepareCard(true, true);
    SetOutput(true, s.redLightPortBit, s.redLightBitHigh);

    card->set_start_list(1);
    card->start_loop();
    card->auto_change();
    // PrepareCard has just set both speeds to the jump speed, so the frame's own speed has to
    // follow it.
    card->set_jump_speed(double(s.frameSpeed));
    card->set_mark_speed(double(s.frameSpeed));
    const bool blanking = s.redLightBlanking && s.redLightPortBit >= 0;
    const double sx = double(s.redDotScaleX);
    const double sy = double(s.redDotScaleY);
    for (int i = 0; i < framePath.size(); ++i) {
        const double x = double(framePath[i].x);
        const double y = double(framePath[i].y);
        // Both coordinates are stored negated, but only x is tested. The point (-30, -20) stands
        // for a jump to (30, 20), and with a frameOriginX of -50 the subtraction gives -50 + 30 =
        // -20 before scaling.
        if (x < 0.0) {
            // A jump to (-x, -y), with the pointer dark on the way.
            if (blanking) {
                card->long_delay(s.redLightJumpDelay);
                SetOutputInList(false, s.redLightPortBit, s.redLightBitHigh);
            }
            card->jump_abs((double(frameOriginX) - x) * sx, (double(frameOriginY) - y) * sy);
            if (blanking) {
                card->long_delay(s.redLightJumpDelay);
                SetOutputInList(true, s.redLightPortBit, s.redLightBitHigh);
            }
            continue;
        }
        // The origin is added before scaling, so the offsets are scaled with the shape: x = 30
        // with origin -50 and scale 1.5 gives -30.
        const double qx = (x + double(frameOriginX)) * sx;
        const double qy = (y + double(frameOriginY)) * sy;
        if (i == 0)
            card->jump_abs(qx, qy);
        else
            card->mark_abs(qx, qy);
    }
    card->set_end_of_list();
    card->execute_list(1);
    frameRunning = true;
}

// The frame is forgotten even when the card cannot be reached, so RunFrame needs a new
// SetFramePath afterwards.
void Protocol_BSLFiber::StopFrame()
{
    frameRunning = false;
    framePath.clear();
    if (!CheckLink())
        return;
    const JczSettings& s = settings.base;
    card->quit_loop();
    card->stop_execution();
    Sleep(10);
    WaitWhileJobRunning(10, "stopping the frame");
    // The move to the rest point comes after the wait, so that it does not compete with a list
    // still steering the mirrors.
    card->goto_xy(double(s.redDotRestX), double(s.redDotRestY));
    // The pointer stays lit after a frame when redLightAlways is set.
    SetOutput(s.redLightAlways, s.redLightPortBit, s.redLightBitHigh);
    Sleep(10);
    card->set_laser_control(false);
    SetIdleOutputs(true);
}

// Only records the choice, in the settings and in the device profile; StopFrame acts on it the
// next time a frame ends.
void Protocol_BSLFiber::SetRedLightAlways(bool on)
{
    if (!CheckLink())
        return;
    settings.base.redLightAlways = on;
    if (deviceProfile)
        deviceProfile->SetBool(QStringLiteral("RedLightAlways"), on);
}
