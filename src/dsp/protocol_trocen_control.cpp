// Machine control of the Trocen controllers: pause, resume and stop, jogs,
// moves, homing, the user origin and its mode, and framing with a wait at
// every corner.
#include "dsp/protocol_trocen.h"

#include "connections/connection.h"
#include "connections/connectionhold.h"
#include "dsp/dspframepath.h"
#include "dsp/dsplinkclock.h"
#include "dsp/dsptrace.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"

namespace {

// Frames a bare command: the four lead bytes 00 00 00 01, then the word with its high byte first,
// so 0xD847 becomes 00 00 00 01 D8 47.
QByteArray TrocenCommand(quint16 word)
{
    // The explicit length is needed: read as a plain C string, the literal would end at its first
    // zero byte and the packet would lose its lead.
    QByteArray packet("\x00\x00\x00\x01", 4);
    AppendUInt16BE(packet, word);
    return packet;
}

} // namespace

// The status query only proves that the controller answers. Its value is not looked at, so the
// toggle goes out whether the machine is running or at rest.
bool Protocol_Trocen::PauseOrResume()
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    qint32 status = 0;
    if (!link.IsOpen() || !ReadStatus(status))
        return false;
    return TrocenSendWordCommand(link, 0xD844);
}

// The controller toggles: the same command pauses and resumes.
bool Protocol_Trocen::Pause() { return PauseOrResume(); }
bool Protocol_Trocen::Resume() { return PauseOrResume(); }

// Stop, the end of a continuous jog and the user origin open the connection
// for themselves: between two operations a network link is closed, and a
// stop that refused to open it would leave a job or a jog running.
bool Protocol_Trocen::SendHeld(quint16 word)
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!link.IsOpen())
        return false;
    return TrocenSendWordCommand(link, word);
}

// SendHeld asks for no status first, so a stop is still sent when the controller would not answer
// a query.
bool Protocol_Trocen::Stop() { return SendHeld(0xD845); }

bool Protocol_Trocen::GetUserOrigin(float& x, float& y)
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!link.IsOpen())
        return false;
    // The registers hold thousandths: a raw 125500 becomes 125.5. An output whose register is not
    // in the reply keeps the caller's value.
    qint32 values[2] = {0, 0};
    bool found[2];
    // 22 bytes are expected: 4 of acknowledgement and 9 for each of the two registers.
    // ReadOriginMode asks for one register and so expects 13.
    if (!ReadRegisters({0x0422, 0x0432}, 22, values, found))
        return false;
    if (found[0])
        x = static_cast<float>(values[0]) / 1000.0f;
    if (found[1])
        y = static_cast<float>(values[1]) / 1000.0f;
    return found[1];
}

// When the link does not open or the register does not come back, mode keeps its incoming value
// and the result is still true, so the caller must set mode beforehand.
bool Protocol_Trocen::ReadOriginMode(int& mode)
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!link.IsOpen())
        return true;
    qint32 value = 0;
    bool found = false;
    if (!ReadRegisters({0x0579}, 13, &value, &found) || !found)
        return true;
    // Bits 1 and 2 carry the mode, in the reverse order of the numbers used here: a raw 4 shifts
    // to 2 and gives mode 0, a raw 2 gives mode 1, a raw 0 gives mode 2. Bit 0 has no influence,
    // so 5 reads like 4.
    switch ((value >> 1) & 3) {
    case 0: mode = 2; return true;
    case 1: mode = 1; return true;
    case 2: mode = 0; return true;
    default: return false;
    }
}

bool Protocol_Trocen::MoveTo(float x, float y, float, float, bool absolute)
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    qint32 status = 0;
    if (!link.IsOpen() || !ReadStatus(status))
        return false;
    // A relative move becomes absolute before sending: with the head at x 100, a step of -20 is
    // sent as 80. If the position cannot be read, nothing moves.
    if (!absolute) {
        float headX = 0, headY = 0;
        if (!QueryPositionXY(headX, headY))
            return false;
        x += headX;
        y += headY;
    }
    return TrocenSendMove(link, static_cast<quint32>(DspMicrons(x)), static_cast<quint32>(DspMicrons(y)));
}

bool Protocol_Trocen::JogAxis(int axis, float value, float speed, float power, bool absolute)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    qint32 status = 0;
    // Stricter than MoveTo, which needs just an answer: any nonzero status refuses the jog.
    if (!link.connection || !link.IsOpen() || !ReadStatus(status) || status != 0)
        return false;
    // The other axis stays where the head is, also for an absolute jog: a
    // target of 0 there would run the head diagonally to the edge.
    float headX = 0, headY = 0;
    if (!QueryPositionXY(headX, headY))
        return false;
    float x = axis == 0 ? value : headX;
    float y = axis == 0 ? headY : value;
    if (!absolute) {
        if (axis == 0)
            x += headX;
        else
            y += headY;
    }
    // The target is complete by now, so it goes on as absolute; passed as relative, the head
    // position would be added twice. With the head at (100, 50), a relative JogX of 10 ends as a
    // move to (110, 50).
    return MoveTo(x, y, speed, power, true);
}

bool Protocol_Trocen::JogX(float value, float speed, float power, bool absolute)
{
    return JogAxis(0, value, speed, power, absolute);
}

bool Protocol_Trocen::JogY(float value, float speed, float power, bool absolute)
{
    return JogAxis(1, value, speed, power, absolute);
}

bool Protocol_Trocen::Home() { return HomeAtSpeed(kHomeSpeed); }

bool Protocol_Trocen::HomeAtSpeed(float speed)
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    // Zero refuses to home. Any other speed is accepted but does not travel with the command.
    if (speed == 0 || !link.IsOpen())
        return false;
    return TrocenSendWordCommand(link, 0xD85E);
}

bool Protocol_Trocen::SetUserOriginHere() { return SendHeld(0xD855); }

bool Protocol_Trocen::ClearUserOrigin()
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!MoveTo(0, 0, 0, 0, true))
        return false;
    return SetUserOriginHere();
}

bool Protocol_Trocen::StartContinuousJog(char axis, int direction, float)
{
    // A direction of 0 counts as negative.
    const bool positive = direction > 0;
    quint16 word = 0;
    switch (axis) {
    case 'X': word = positive ? 0xD847 : 0xD846; break;
    case 'Y': word = positive ? 0xD849 : 0xD848; break;
    case 'Z': word = positive ? 0xD850 : 0xD851; break;
    default: return false;
    }
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    qint32 status = 0;
    if (!link.IsOpen() || !ReadStatus(status))
        return false;
    return TrocenSendPacket(link, TrocenCommand(word));
}

// One word ends a continuous jog, whichever axis and direction started it.
bool Protocol_Trocen::StopContinuousJog(char, int) { return SendHeld(0xD854); }

bool Protocol_Trocen::ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power,
                                bool keepLaserOn, bool wait)
{
    // The rectangle is framed as an outline of its corners. ShowTightFrame ignores speed, power
    // and both flags, so it waits at the corners even when wait is false.
    const auto corners = bounds.GetCorners();
    return ShowTightFrame(QVector<Point2>(corners.begin(), corners.end()), options, speed, power, keepLaserOn, wait);
}

bool Protocol_Trocen::ShowTightFrame(const QVector<Point2>& outline, const JobOutputOptions& options, float, float,
                                     bool, bool)
{
    if (!link.connection || outline.isEmpty())
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    float headX = 0, headY = 0;
    if (!link.IsOpen() || !QueryPositionXY(headX, headY))
        return false;
    const Point2 head(headX, headY);
    // The start is kept from before the first move, because the last step brings the head back
    // here.
    const qint32 startX = DspMicrons(headX);
    const qint32 startY = DspMicrons(headY);
    float refX = options.originX, refY = options.originY;
    int mode = options.originMode;
    // Mode 3 leaves the choice to the controller's own setting; the local copy stays 3 if that
    // cannot be read.
    if (mode == 3)
        ReadOriginMode(mode);
    Point2 reference = head;
    if (mode == 1) {
        // A failed call may already have changed refX, which is why the fallback takes both
        // coordinates from the options again.
        if (GetUserOrigin(refX, refY)) {
            DSP_TRACE << "User origin:" << refX << refY;
            reference = Point2(refX, refY);
        } else {
            // Without the user origin the outline stays where it is.
            reference = Point2(options.originX, options.originY);
        }
    }
    const QVector<Point2> path = DspFramePath(outline, head, mode, reference, options.originX, options.originY);
    for (const Point2& p : path) {
        if (!TrocenSendMove(link, static_cast<quint32>(DspMicrons(p.x)), static_cast<quint32>(DspMicrons(p.y))))
            return false;
        const DspTimer sinceMove;
        qint32 status = 0;
        // Blocks the caller until the head rests. The sleep comes first, so the earliest query is
        // 200 ms after the move was sent. Running out of kCornerWaitMs is no failure, the next
        // point simply follows; a lost status ends the framing without the return move.
        do {
            DspSleepMs(200);
            if (!ReadStatus(status))
                return false;
        } while (status != 0 && sinceMove.Elapsed() < kCornerWaitMs);
    }
    return TrocenSendMove(link, static_cast<quint32>(startX), static_cast<quint32>(startY));
}
