// Machine control of the Topwisdom controllers: pause, resume and stop, jogs,
// moves, homing, the user origin and framing.
#include "dsp/protocol_topwisdom.h"

#include "connections/connectionhold.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspframepath.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"

namespace {

// C5 02 with the speed and the four power-free set-up commands that go
// before a move.
QByteArray MovePreamble(float speed)
{
    // The packet is left open at the end: MoveTo appends its target to it, while ShowTightFrame
    // sends it alone, once, ahead of a chain of moves.
    QByteArray packet(2, '\0');
    packet.append("\xC5\x02", 2);
    AppendRuidaInt35(packet, DspMicrons(speed));
    // The length is given because the commands contain zero bytes; without it append would stop at
    // the first one.
    packet.append("\xC0\x01\x00\x00\xC0\x02\x00\x00\xC0\x08\x00\x00\xC0\x03\x00\x00", 16);
    return packet;
}

} // namespace

bool Protocol_Topwisdom::Pause()
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    return TopwisdomSendByteCommand(link, 0xCE);
}

// The controller toggles: the same command pauses and resumes.
bool Protocol_Topwisdom::Resume() { return Pause(); }

bool Protocol_Topwisdom::Stop()
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    return TopwisdomSendWordCommand(link, 0xD101);
}

// True means acknowledged, as with the position queries. A coordinate without a record keeps the
// caller's value, which is why ShowTightFrame starts both at 0.
bool Protocol_Topwisdom::GetUserOrigin(float& x, float& y)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray packet(2, '\0');
    packet.append("\xD4\x00\x04\x22\xD4\x00\x04\x32", 8);
    QByteArray reply;
    if (!TopwisdomSendWithAck(link, packet, reply, 18))
        return false;
    const quint32 tags[] = {0xD4010422u, 0xD4010432u};
    qint32 values[2] = {0, 0};
    bool found[2];
    ScanRecords(reply, link.replyOffset, tags, 2, values, found);
    if (found[0])
        x = static_cast<float>(values[0]) / 1000.0f;
    if (found[1])
        y = static_cast<float>(values[1]) / 1000.0f;
    return true;
}

bool Protocol_Topwisdom::MoveTo(float x, float y, float speed, float, bool absolute)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    // The move command takes an absolute target, so an offset is added to the head position first:
    // head at 100 and x of -20 gives 80. If the position cannot be read, no move is sent.
    if (!absolute) {
        float headX = 0, headY = 0;
        if (!QueryPositionXY(headX, headY))
            return false;
        x += headX;
        y += headY;
    }
    QByteArray packet = MovePreamble(speed);
    packet.append('\x85');
    AppendRuidaInt35(packet, DspMicrons(x));
    AppendRuidaInt35(packet, DspMicrons(y));
    QByteArray reply;
    return TopwisdomSendWithAck(link, packet, reply, 11);
}

bool Protocol_Topwisdom::JogAxis(int axis, float value, float speed, float power, bool absolute)
{
    // Held across the position read and the move, which take nested holds of their own.
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    // The other axis stays where the head is, also for an absolute jog: a
    // target of 0 there would run the head diagonally to the edge.
    float headX = 0, headY = 0;
    if (!QueryPositionXY(headX, headY))
        return false;
    // With the head at (100, 50), axis 1 and a value of 10, the target is (100, 10) for an
    // absolute jog and (100, 60) for a relative one. Any axis other than 0 is treated as Y.
    float x = axis == 0 ? value : headX;
    float y = axis == 0 ? headY : value;
    if (!absolute) {
        if (axis == 0)
            x += headX;
        else
            y += headY;
    }
    // The offset is already in the target; passing false here would add the head position a second
    // time.
    return MoveTo(x, y, speed, power, true);
}

bool Protocol_Topwisdom::JogX(float value, float speed, float power, bool absolute)
{
    return JogAxis(0, value, speed, power, absolute);
}

bool Protocol_Topwisdom::JogY(float value, float speed, float power, bool absolute)
{
    return JogAxis(1, value, speed, power, absolute);
}

bool Protocol_Topwisdom::Home() { return HomeAtSpeed(kHomeSpeed); }

// An ordinary absolute move to 0,0, so it relies on the coordinates the controller already has.
bool Protocol_Topwisdom::HomeAtSpeed(float speed)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    return MoveTo(0, 0, speed, 0, true);
}

bool Protocol_Topwisdom::SetUserOriginHere()
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    return TopwisdomSendWordCommand(link, 0xD112);
}

// Works by moving the head to 0,0 and setting the origin there, so this call causes motion. If the
// move fails, the origin command is not sent.
bool Protocol_Topwisdom::ClearUserOrigin()
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    if (!MoveTo(0, 0, 0, 0, true))
        return false;
    return SetUserOriginHere();
}

bool Protocol_Topwisdom::StartContinuousJog(char axis, int direction, float)
{
    // Mirroring applies to X and Y alone. On a mirrored X, direction 1 becomes -1 and sends 0x40.
    // A direction of 0 counts as positive, mirrored or not.
    if (deviceProfile && ((axis == 'X' && deviceProfile->MirrorX) || (axis == 'Y' && deviceProfile->MirrorY)))
        direction = -direction;
    const bool positive = direction >= 0;
    quint8 code = 0;
    switch (axis) {
    // The codes cannot be worked out from axis and direction: for X, Z and A the positive code is
    // the higher of the pair, for Y it is the lower.
    case 'X': code = positive ? 0x41 : 0x40; break;
    case 'Y': code = positive ? 0x42 : 0x43; break;
    case 'Z': code = positive ? 0x45 : 0x44; break;
    case 'A': code = positive ? 0x47 : 0x46; break;
    default: return false;
    }
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray packet(2, '\0');
    packet.append('\xD1');
    packet.append(static_cast<char>(code));
    packet.append('\0');
    QByteArray reply;
    return TopwisdomSendWithAck(link, packet, reply, 0);
}

// The stop code depends on the axis alone, so neither the direction nor the mirroring has to match
// the start.
bool Protocol_Topwisdom::StopContinuousJog(char axis, int)
{
    quint8 code = 0;
    switch (axis) {
    case 'X': code = 0x60; break;
    case 'Y': code = 0x61; break;
    case 'Z': code = 0x62; break;
    case 'A': code = 0x63; break;
    default: return false;
    }
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray packet(2, '\0');
    packet.append('\xD1');
    packet.append(static_cast<char>(code));
    QByteArray reply;
    return TopwisdomSendWithAck(link, packet, reply, 0);
}

bool Protocol_Topwisdom::ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power,
                                   bool keepLaserOn, bool wait)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    const auto corners = bounds.GetCorners();
    return ShowTightFrame(QVector<Point2>(corners.begin(), corners.end()), options, speed, power, keepLaserOn, wait);
}

// Reads the head position, turns the outline into a path, sends the speed once and then one move
// per point. A failed move ends the trace at once, with no return to the start.
bool Protocol_Topwisdom::ShowTightFrame(const QVector<Point2>& outline, const JobOutputOptions& options, float speed,
                                        float, bool, bool)
{
    if (outline.isEmpty())
        return false;
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    float headX = 0, headY = 0, userX = 0, userY = 0;
    if (!QueryPositionXY(headX, headY))
        return false;
    // The stored origin is needed in mode 1 alone; in the other modes the head position serves as
    // the reference.
    if (options.originMode == 1 && !GetUserOrigin(userX, userY))
        return false;
    const Point2 head(headX, headY);
    // Taken before the first move, as the target for the way back.
    const qint32 startX = DspMicrons(headX);
    const qint32 startY = DspMicrons(headY);
    const Point2 reference = options.originMode == 1 ? Point2(userX, userY) : head;
    const QVector<Point2> path =
        DspFramePath(outline, head, options.originMode, reference, options.originX, options.originY);
    QByteArray reply;
    if (!TopwisdomSendWithAck(link, MovePreamble(speed), reply, 0))
        return false;
    for (const Point2& p : path) {
        if (!TopwisdomSendMove(link, DspMicrons(p.x), DspMicrons(p.y), reply))
            return false;
    }
    // Back to the start: outside mode 1 the head position is the reference, so a frame that ended
    // elsewhere would shift the next one.
    return TopwisdomSendMove(link, startX, startY, reply);
}
