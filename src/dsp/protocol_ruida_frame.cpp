// Framing on the Ruida controllers: the job outline traced with the head,
// checked against the work area, with an optional wait for the controller.
#include "dsp/protocol_ruida.h"

#include "connections/connectionhold.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dspframepath.h"
#include "dsp/dsplinkclock.h"
#include "dsp/dsptrace.h"
#include "dsp/dsptransport.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QString FrameText(const char* text) { return QCoreApplication::translate("RuidaProtocol", text); }

} // namespace

// Turns the rectangle into its corner points and leaves the rest to ShowTightFrame, so both kinds
// of frame share the same checks, speeds and return move.
bool Protocol_Ruida::ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power,
                               bool keepLaserOn, bool wait)
{
    const auto corners = bounds.GetCorners();
    const QVector<Point2> outline(corners.begin(), corners.end());
    return ShowTightFrame(outline, options, speed, power, keepLaserOn, wait);
}

// Sends a move just for what differs from lastX and lastY, then records the new position. From 0,
// 0 to 5000, 0 the single-axis branch sends X and skips Y. A failed command leaves both last
// values as they were, even if X had already been sent.
bool Protocol_Ruida::MoveFrameTo(qint32 x, qint32 y, qint32& lastX, qint32& lastY)
{
    if (twoAxisMove) {
        if ((x != lastX || y != lastY) &&
            !RuidaMoveAxes(link, 0x1000, static_cast<quint32>(x), static_cast<quint32>(y)))
            return false;
    } else {
        if (x != lastX && !RuidaMoveAxis(link, 0x0000, static_cast<quint32>(x)))
            return false;
        if (y != lastY && !RuidaMoveAxis(link, 0x0100, static_cast<quint32>(y)))
            return false;
    }
    lastX = x;
    lastY = y;
    return true;
}

bool Protocol_Ruida::ShowTightFrame(const QVector<Point2>& outline, const JobOutputOptions& options, float speed,
                                    float power, bool, bool wait)
{
    // Nothing to trace and no corner to start from.
    if (outline.isEmpty())
        return false;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    quint32 status = 0;
    // Nothing has moved yet at this point, so a controller that does not answer, or one with bit 0
    // set in its status, ends the frame without side effects.
    if (!RuidaProbe() || !ReadStatusWord(status))
        return false;
    DSP_TRACE.noquote() << "Pre-frame state:" << QString::number(status, 16);
    if (status & 1)
        return false;
    qint32 value = 0;
    // The value is not used further on; for models 6 and 7 it is a failed read that stops the
    // frame.
    if ((controllerModel == 6 || controllerModel == 7) && !RuidaReadSetting(link, 550, value))
        return false;
    float headX = 0, headY = 0, userX = 0, userY = 0;
    if (!ReadRegisterMm(1057, headX) || !ReadRegisterMm(1073, headY))
        return false;
    if (options.originMode == 1 && (!ReadRegisterMm(1060, userX) || !ReadRegisterMm(1076, userY)))
        return false;
    const Point2 head(headX, headY);
    // The start is recorded before the first move because the last step drives the head back to
    // it.
    startX = DspMicrons(headX);
    startY = DspMicrons(headY);
    // The user origin was read just for mode 1; the other modes refer to the head, so the zeros in
    // userX and userY do not reach the path.
    const Point2 reference = options.originMode == 1 ? Point2(userX, userY) : head;
    const QVector<Point2> path =
        DspFramePath(outline, head, options.originMode, reference, options.originX, options.originY);

    if (frameBoundsCheck && deviceProfile) {
        // Limits are inclusive: a point exactly at Width or Height still counts as inside.
        // Declining the question returns true, so the caller sees no error although the head
        // stayed where it was.
        bool outside = false;
        for (const Point2& p : path)
            outside = outside || p.x < 0 || p.y < 0 || p.x > deviceProfile->Width || p.y > deviceProfile->Height;
        if (outside &&
            !ShowMessageBox(FrameText(QT_TRANSLATE_NOOP("RuidaProtocol", "Out of bounds")),
                            FrameText(QT_TRANSLATE_NOOP(
                                "RuidaProtocol",
                                "Running this frame might exceed the bounds of your machine - are you sure?")),
                            true, false))
            return true;
    }

    if (!RuidaSendCommandValue35(link, 0xC902, 0))
        return false;
    // Full power, 100, gives 16383, the largest 14-bit value; 20 gives 3276.6 and is sent as 3277.
    const quint32 power14 = static_cast<quint32>(std::lround(static_cast<double>(power) * 163.83));
    for (quint16 word : {quint16(0xC601), quint16(0xC602), quint16(0xC621), quint16(0xC622)}) {
        if (!RuidaSendCommandValue14(link, word, power14))
            return false;
    }
    // Tracking begins at the head's real position, so a first corner that lies under the head
    // needs no move command.
    qint32 lastX = startX, lastY = startY;
    for (int i = 0; i < path.size(); ++i) {
        if (!MoveFrameTo(DspMicrons(path[i].x), DspMicrons(path[i].y), lastX, lastY))
            return false;
        // The way to the first corner goes at speed 0, the outline at the frame speed.
        if (i == 0 && !RuidaSendCommandValue35(link, 0xC902, static_cast<quint32>(DspMicrons(speed))))
            return false;
    }
    // Speed goes back to 0 before the way home, or the head would return at the frame speed.
    if (!RuidaSendCommandValue35(link, 0xC902, 0) || !MoveFrameTo(startX, startY, lastX, lastY))
        return false;
    if (!wait)
        return true;

    // The pause comes before the status read, so a move that has not begun yet is not taken for a
    // finished one.
    DspSleepMs(500);
    if (!ReadStatusWord(status))
        return false;
    const DspTimer waited;
    // Waits while bit 0 or bit 17 of the status is set. Running into kFrameWaitMs still returns
    // true; a failed status read is what returns false.
    while (IsBusy() && (status & 0x20001) && waited.Elapsed() < kFrameWaitMs) {
        DspSleepMs(200);
        if (!ReadStatusWord(status))
            return false;
    }
    return true;
}
