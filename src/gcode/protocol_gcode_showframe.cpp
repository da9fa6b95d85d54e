// Framing on the classic G-code machines: the job's rectangle or a polygon
// around it, written like a tiny job with the flavour's move emitter and
// laser commands and handed to the streaming thread as a manual move.

#include "gcode/protocol_gcode.h"

#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"

#include <QDebug>
#include <QThread>

#include <cmath>

namespace {

constexpr float kStartTolerance = 0.1f;   // mm; closer counts as already there
// Applies to each WaitForPosition call; EndFrame makes two after a rapid start, so it can block
// for about 60 s.
constexpr int kPositionTimeoutMs = 30000;

// Tests each axis by itself, not the distance: points 0.09 mm apart on both axes are near,
// although they lie 0.127 mm from each other.
bool Near(const Point2& a, const Point2& b)
{
    return std::fabs(a.x - b.x) <= kStartTolerance && std::fabs(a.y - b.y) <= kStartTolerance;
}

} // namespace

// True means refused, so callers return on it. The old refusal is cleared first, so that a message
// from an earlier frame does not outlive its cause.
bool Protocol_GCode::RefuseFrameNow()
{
    ClearRefusal();
    if (CanTakeMachineCommand())
        return false;
    Refuse(IsConnected() ? tr("The machine is busy: the frame was not sent.")
                         : tr("The machine is not connected: the frame was not sent."));
    return true;
}

bool Protocol_GCode::BeginFrame(const JobOutputOptions& options, float speed, float power, QByteArray& text,
                                Point2& offset, Point2& head)
{
    // A controller that does not answer where its head is gets no moves:
    // the frame fails and says so instead of streaming into the silence.
    bool answered = true;
    float cx = 0.0f;
    float cy = 0.0f;
    // Mode 1 needs the head position for the offset computed further down, so it is fetched before
    // any text is written.
    if (options.originMode == 1) {
        answered = AskHeadPosition(GetPositionQueryCommand());
        if (answered) {
            cx = headX.load();
            cy = headY.load();
        } else {
            Refuse(tr("The controller did not tell where the head is: the frame was not sent."));
        }
    }

    rotaryOn = options.rotaryEnabled;
    rotaryLetter = 'Y';
    rotaryScale = 1.0f;
    if (rotaryOn) {
        // The axis is an index from 0 to 4 into axisLetters; a value outside that range falls back
        // to Y.
        const int axis = options.rotaryAxis;
        rotaryLetter = axis >= 0 && axis < 5 ? axisLetters[axis] : 'Y';
        circumference = options.rotaryDiameter * 3.1415927f;
        // Turns surface millimetres into axis units: a 50 mm diameter has a circumference of
        // 157.08 mm, so 360 units per rotation give a scale of about 2.29. Without usable sizes
        // the scale stays 1, which also avoids dividing by zero.
        if (circumference > 0.0f && options.rotaryUnitsPerRotation > 0.0f)
            rotaryScale = options.rotaryUnitsPerRotation / circumference;
    }

    UpdateOutputUnits();
    text += "G00 G17 G40 ";
    AppendUnitWord(text);
    text += "G54\n";
    relativeCoordinates = options.originMode != 2;
    text += relativeCoordinates ? "G91\n" : "G90\n";
    motionState = 0;

    outputOriginX = 0.0f;
    outputOriginY = 0.0f;
    currentX = 0.0;
    currentY = 0.0;
    // No real speed or power is -1, so nothing remembered from an earlier job can match the values
    // of this frame.
    lastSpeed = -1.0f;
    lastPower = -1.0f;
    currentSpeed = speed;
    currentPower = power;

    // The callers subtract this offset from every frame point.
    switch (options.originMode) {
    case 0:
        offset = Point2(options.originX, options.originY);
        break;
    case 1:
        // Makes the frame land relative to the user origin wherever the head stands. With the head
        // at 50, originX 90 and UserOriginX 30 the offset is 110; a frame edge at 100 becomes -10,
        // a relative move that ends at 40, which is 10 beyond the user origin.
        offset = Point2(cx + options.originX - UserOriginX, cy + options.originY - UserOriginY);
        break;
    default:
        offset = Point2(0.0f, 0.0f);
        break;
    }

    // In the relative modes the path is written from where the head stands,
    // so the head is at the path's origin whatever the controller reports;
    // comparing a controller position with relative frame coordinates would
    // decide the first move by chance. Only absolute frames ask the head.
    head = Point2(0.0f, 0.0f);
    if (options.originMode == 2) {
        float hx = 0.0f;
        float hy = 0.0f;
        float hz = 0.0f;
        float ha = 0.0f;
        answered = QueryPosition(hx, hy, hz, ha);
        if (answered)
            head = Point2(hx, hy);
    }
    // On false the callers drop the text, so nothing is handed over.
    return answered;
}

// Closes the text, hands it over and optionally waits. The laser goes off before the way back is
// written, and the modes are restored last.
bool Protocol_GCode::EndFrame(const JobOutputOptions& options, const Point2& start, bool rapidWritten, float power,
                              bool keepLaserOn, bool wait, QByteArray& text)
{
    const bool switchOff = power != 0.0f && !keepLaserOn;
    if (switchOff)
        text += GetLaserCommand(false, true);
    // In the relative modes (0, 0) is where the head stood at the start, so a repeated frame
    // begins from the same spot. An absolute frame ends at its start point.
    if (options.originMode != 2)
        EmitMove(0, Point2(0.0f, 0.0f), text, false, 0.0f, false);
    if (switchOff)
        text += "G0\n";
    text += "G90\n";
    // The program end is written only for a caller that waits, since the wait below then follows
    // the running job instead of the position.
    const bool programEnd = wait && EndsWithProgramEnd();
    if (programEnd)
        text += "M2\n";

    // Undoes what BeginFrame set up. The text is complete by now, and later moves must not inherit
    // the rotary scale or relative coordinates.
    rotaryOn = false;
    rotaryLetter = 'Y';
    rotaryScale = 1.0f;
    relativeCoordinates = false;
    qDebug().noquote() << "Frame:" << text;
    // Raised only around the hand-over, so that a later manual move is not marked as a frame.
    nextIsFrame = true;
    const bool handedOver = StartJob(text, false, true) == TransferDone;
    nextIsFrame = false;
    if (!handedOver)
        Refuse(tr("The machine is busy: the frame was not sent."));

    if (wait) {
        if (programEnd) {
            // Leaves the job time to show up as running; polled at once, the loop could end before
            // the frame has begun.
            QThread::msleep(500);
            while (IsJobRunning() && IsConnected())
                QThread::msleep(100);
        } else if (options.originMode == 2) {
            // Only in mode 2 is the start point in the controller's own coordinates and comparable
            // with a reported position.
            if (rapidWritten)
                WaitForPosition(start.x, start.y, kStartTolerance, kPositionTimeoutMs);
            WaitForPosition(start.x, start.y, kStartTolerance, kPositionTimeoutMs);
        }
    }
    // Tells about the hand-over alone; a timeout or a lost link during the wait does not change
    // it.
    return handedOver;
}

bool Protocol_GCode::ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power,
                               bool keepLaserOn, bool wait)
{
    if (RefuseFrameNow())
        return false;
    QByteArray text;
    Point2 offset;
    Point2 head;
    if (!BeginFrame(options, speed, power, text, offset, head))
        return false;

    const Point2 start(bounds.x - offset.x, bounds.y - offset.y);
    // A head already at the corner gets no rapid; the first side then carries the true flag that
    // the rapid would have had.
    const bool rapid = !Near(head, start);
    if (rapid)
        EmitMove(0, start, text, false, 0.0f, true);
    // Comes after the rapid, so the way to the corner is not lit by this command.
    if (power != 0.0f)
        text += GetLaserCommand(true, false);
    // A frame at (10, 20) with w 30 and h 40 and no offset runs to (40, 20), (40, 60), (10, 60)
    // and back to (10, 20).
    EmitMove(1, Point2(start.x + bounds.w, start.y), text, false, 0.0f, !rapid);
    EmitMove(1, Point2(start.x + bounds.w, start.y + bounds.h), text, false, 0.0f, false);
    EmitMove(1, Point2(start.x, start.y + bounds.h), text, false, 0.0f, false);
    EmitMove(1, start, text, false, 0.0f, false);
    return EndFrame(options, start, rapid, power, keepLaserOn, wait, text);
}

bool Protocol_GCode::ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed,
                                    float power, bool keepLaserOn, bool wait)
{
    if (polygon.size() < 2 || RefuseFrameNow())
        return false;
    QByteArray text;
    Point2 offset;
    Point2 head;
    if (!BeginFrame(options, speed, power, text, offset, head))
        return false;

    const Point2 first(polygon[0].x - offset.x, polygon[0].y - offset.y);
    const bool rapid = !Near(head, first);
    if (rapid)
        EmitMove(0, first, text, false, 0.0f, true);
    if (power != 0.0f)
        text += GetLaserCommand(true, false);
    // Exactly one move gets the flag: the rapid if there is one, otherwise the first side.
    bool force = !rapid;
    for (int i = 1; i < polygon.size(); ++i) {
        EmitMove(1, Point2(polygon[i].x - offset.x, polygon[i].y - offset.y), text, false, 0.0f, force);
        force = false;
    }
    // The loop starts at point 1 and stops at the last one, so this move closes the outline. Two
    // points give a line there and back.
    EmitMove(1, first, text, false, 0.0f, false);
    return EndFrame(options, first, rapid, power, keepLaserOn, wait, text);
}
