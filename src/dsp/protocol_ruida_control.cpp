// Machine control of the Ruida controllers: status, pause, resume and stop,
// the controller information text, jogs, moves, homing and the position and
// user-origin reads.
#include "dsp/protocol_ruida.h"

#include "connections/connectionhold.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dspframepath.h"
#include "dsp/dsptrace.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// The code of the KT332N row in kHardwareIds. This model has its Z axis where the others have the
// fourth one, so Z reads, moves and jog keys all check for it.
constexpr int kModelKT332N = 17;
// The controller's reply holds at most this much firmware text worth showing.
constexpr int kFirmwareTextMax = 64;

QString ControlText(const char* text) { return QCoreApplication::translate("RuidaProtocol", text); }

// Maps 0 to 100 percent onto the 14-bit range: 100 gives 16383, the largest 14-bit value, and 20
// gives 3276.6, rounded to 3277. Nothing is clamped here, so callers must pass a percentage within
// that range.
quint32 ControlPower14(float percent) { return static_cast<quint32>(std::lround(static_cast<double>(percent) * 163.83)); }

// Keeps the bit pattern of negative values, so -1000 goes on as 0xFFFFFC18.
quint32 ControlWire(qint32 value) { return static_cast<quint32>(value); }

} // namespace

// Hours are neither padded nor wrapped into days: 3661 gives "1:01:01" and 360000 gives
// "100:00:00".
QString RuidaTimeText(quint32 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// 3723045 ms gives 1 hour, 2 minutes and 3 seconds with 45 ms left over. The milliseconds are
// padded with blanks and not zeros, so the text reads "1:02:03. 45".
QString RuidaMillisecondsText(quint32 ms)
{
    const quint32 hours = ms / 3600000;
    const quint32 minutes = (ms / 1000 - hours * 3600) / 60;
    const quint32 seconds = ms / 1000 - (ms / 60000) * 60;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char(' '));
}

// Skips the four leading bytes, cuts at the first zero byte and then at kFirmwareTextMax. A reply
// of four bytes or fewer gives an empty text.
QString RuidaFirmwareText(const QByteArray& reply)
{
    QByteArray text = reply.mid(4);
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    text.truncate(kFirmwareTextMax);
    // Shown as plain text: anything a label cannot show becomes '?'.
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E)
            c = '?';
    }
    return QString::fromLatin1(text);
}

// ---- pause, resume, stop ----------------------------------------------------------------

bool Protocol_Ruida::StateCommand(quint16 word, quint32 mask, quint32 wanted, const char* notNow)
{
    // The shared course of Pause(), Resume() and Stop(): probe, read the status, compare the
    // masked bits with the wanted ones, probe again and send the word. A failed probe or read
    // returns false without a message here; only a state that does not fit is explained to the
    // user.
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbe())
        return false;
    quint32 status = 0;
    if (!ReadMachineStatus(status))
        return false;
    // For Pause() the mask is 0x3 and the wanted value 0x1: a running job passes, while 0x0 (idle)
    // and 0x3 (already paused) are turned down.
    if ((status & mask) != wanted) {
        // Nothing to act on: the user learns why nothing happened.
        ReportMessage(ControlText(notNow), -1);
        return false;
    }
    // The status reads lie between the first probe and the command, so the link is checked once
    // more before the word goes out.
    if (!RuidaProbe())
        return false;
    return RuidaSendCommandWord(link, word);
}

bool Protocol_Ruida::Pause()
{
    return StateCommand(0xD802, 0x3, 0x1,
                        QT_TRANSLATE_NOOP("RuidaProtocol", "The controller is idle or paused: nothing to pause."));
}
// Needs both the running and the paused bit, the same state that IsPaused() reports as paused.
bool Protocol_Ruida::Resume()
{
    return StateCommand(0xD803, 0x3, 0x3,
                        QT_TRANSLATE_NOOP("RuidaProtocol", "The controller is not paused: nothing to resume."));
}
// Looks at the running bit only, so a paused job, with status 0x3, can be stopped as well.
bool Protocol_Ruida::Stop()
{
    return StateCommand(0xD801, 0x1, 0x1,
                        QT_TRANSLATE_NOOP("RuidaProtocol", "The controller is idle: nothing to stop."));
}

// Goes through the whole of Start(), so the model, the reported size and laserMask are refreshed
// and the found message is reported again. All reads are done before the first line is added,
// which leaves text untouched on failure.
bool Protocol_Ruida::GetControllerInfo(QString& text)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!Start())
        return false;
    // The lines below pick values by position in this list, and not in list order: the previous
    // job time is values[6], from 1032, yet it is shown third. A register added in the middle
    // would shift them, and the 7 in the array and the loop must match the list.
    const int registers[] = {1025, 1026, 1059, 1075, 1027, 1041, 1032};
    quint32 values[7] = {};
    for (int i = 0; i < 7; ++i) {
        qint32 value = 0;
        if (!RuidaReadSetting(link, registers[i], value))
            return false;
        values[i] = static_cast<quint32>(value);
    }
    // 1407 is 0x057F, the same setting ProbeOnce() reads for its firmware text.
    if (!RuidaRequestSetting(link, 1407))
        return false;
    QByteArray reply;
    if (!RuidaReadTextReply(link, reply))
        return false;
    text += ControlText(QT_TRANSLATE_NOOP("RuidaProtocol", "Total 'on' time (HH:MM:SS): ")) + RuidaTimeText(values[0]) +
            QLatin1Char('\n');
    text += ControlText(QT_TRANSLATE_NOOP("RuidaProtocol", "Total job processing time (HH:MM:SS): ")) +
            RuidaTimeText(values[1]) + QLatin1Char('\n');
    text += ControlText(QT_TRANSLATE_NOOP("RuidaProtocol", "Previous job processing time (HH:MM:SS.msec): ")) +
            RuidaMillisecondsText(values[6]) + QLatin1Char('\n');
    text += ControlText(QT_TRANSLATE_NOOP("RuidaProtocol", "Total job 'laser on' time (HH:MM:SS): ")) +
            RuidaTimeText(values[5]) + QLatin1Char('\n');
    text += ControlText(QT_TRANSLATE_NOOP("RuidaProtocol", "Total job count: ")) + QString::number(values[4]) +
            QLatin1Char('\n');
    text += ControlText(QT_TRANSLATE_NOOP("RuidaProtocol", "X Total travel (M): ")) + QString::number(values[2]) +
            QLatin1Char('\n');
    text += ControlText(QT_TRANSLATE_NOOP("RuidaProtocol", "Y Total travel (M): ")) + QString::number(values[3]) +
            QLatin1Char('\n');
    text += ControlText(QT_TRANSLATE_NOOP("RuidaProtocol", "Mainboard firmware version: ")) + RuidaFirmwareText(reply);
    return true;
}

// ---- position and user origin -------------------------------------------------------------

bool Protocol_Ruida::ReadRegisterMm(int reg, float& out)
{
    // Registers hold signed thousandths of a millimetre, so -2500 becomes -2.5. out keeps its old
    // value when the read fails.
    qint32 value = 0;
    if (!RuidaReadSetting(link, reg, value))
        return false;
    out = static_cast<float>(value) / 1000.0f;
    return true;
}

// The outputs are filled one by one, so after a failure some may be new and others old; use them
// only when this returns true.
bool Protocol_Ruida::QueryPosition(float& x, float& y, float& z, float& u)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbe())
        return false;
    if (!ReadRegisterMm(1057, x) || !ReadRegisterMm(1073, y) || !ReadRegisterMm(1089, z))
        return false;
    if (controllerModel == kModelKT332N) {
        // Here 1105 holds Z, so it replaces the value just read from 1089, and there is no fourth
        // axis left to report.
        if (!ReadRegisterMm(1105, z))
            return false;
        u = 0;
        return true;
    }
    return ReadRegisterMm(1105, u);
}

// The shorter form for callers that need no Z; it leaves out the two or so further reads
// QueryPosition() makes.
bool Protocol_Ruida::QueryPositionXY(float& x, float& y)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbe())
        return false;
    return ReadRegisterMm(1057, x) && ReadRegisterMm(1073, y);
}

bool Protocol_Ruida::GetUserOrigin(float& x, float& y)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbe())
        return false;
    return ReadRegisterMm(0x424, x) && ReadRegisterMm(0x434, y);
}

bool Protocol_Ruida::SetUserOriginHere()
{
    // The controller keeps its user origin from its own panel only.
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    float x = 0, y = 0;
    QueryPositionXY(x, y);
    return false;
}

bool Protocol_Ruida::ClearUserOrigin()
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    return false;
}

// ---- jogs, moves, homing ----------------------------------------------------------------------

bool Protocol_Ruida::SendSpeedAndPower(float speed, float power)
{
    // The same power goes to both commands, 0xC601 and 0xC621. The chain stops at the first one
    // that fails, and the callers then send no move.
    return RuidaSendCommandValue35(link, 0xC902, ControlWire(DspMicrons(speed))) &&
           RuidaSendCommandValue14(link, 0xC601, ControlPower14(power)) &&
           RuidaSendCommandValue14(link, 0xC621, ControlPower14(power));
}

// All single-axis jogs end here. The probe refuses while a job runs, and speed and power are sent
// before the move so that they apply to it.
bool Protocol_Ruida::JogAxis(quint16 axisWord, float value, float speed, float power, bool absolute)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld())
        return false;
    if (!SendSpeedAndPower(speed, power))
        return false;
    // The high byte picks the axis and the low byte the kind of move: 0x0100 stays 0x0100 for an
    // absolute Y move and becomes 0x0102 for a relative one.
    const quint16 word = static_cast<quint16>((axisWord & 0xFF00) | (absolute ? 0x00 : 0x02));
    return RuidaMoveAxis(link, word, ControlWire(DspMicrons(value)));
}

bool Protocol_Ruida::JogX(float value, float speed, float power, bool absolute)
{
    return JogAxis(0x0000, value, speed, power, absolute);
}

bool Protocol_Ruida::JogY(float value, float speed, float power, bool absolute)
{
    return JogAxis(0x0100, value, speed, power, absolute);
}

bool Protocol_Ruida::JogZ(float value, float speed, float power, bool absolute)
{
    // On the KT332N Z uses the word that JogA() uses elsewhere, in line with QueryPosition(). The
    // word is chosen before JogAxis() probes, so controllerModel must already be known from an
    // earlier probe.
    return JogAxis(controllerModel == kModelKT332N ? 0x0300 : 0x0200, value, speed, power, absolute);
}

bool Protocol_Ruida::JogA(float value, float speed, float power, bool absolute)
{
    return JogAxis(0x0300, value, speed, power, absolute);
}

bool Protocol_Ruida::MoveTo(float x, float y, float speed, float power, bool absolute)
{
    // Only absolute targets are supported; a relative request is refused before anything is sent.
    if (!absolute)
        return false;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld() || !SendSpeedAndPower(speed, power))
        return false;
    // One command moves both axes together. Where ProbeOnce() has cleared twoAxisMove, X is sent
    // first and Y follows only if X was accepted.
    if (twoAxisMove)
        return RuidaMoveAxes(link, 0x1000, ControlWire(DspMicrons(x)), ControlWire(DspMicrons(y)));
    return RuidaMoveAxis(link, 0x0000, ControlWire(DspMicrons(x))) && RuidaMoveAxis(link, 0x0100, ControlWire(DspMicrons(y)));
}

bool Protocol_Ruida::MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute)
{
    if (!absolute)
        return false;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld() || !SendSpeedAndPower(speedXY, power))
        return false;
    // One packet carries the XY move and, after it, the speed for Z, so the XY move still runs at
    // speedXY. The length 3 is given explicitly because the literal ends in a zero byte that would
    // otherwise be lost.
    QByteArray both("\xD9\x10\x00", 3);
    AppendRuidaUInt35(both, ControlWire(DspMicrons(x)));
    AppendRuidaUInt35(both, ControlWire(DspMicrons(y)));
    both.append("\xC9\x02", 2);
    AppendRuidaUInt35(both, ControlWire(DspMicrons(speedZ)));
    if (!SendCommand(both))
        return false;
    // Z goes out last as a move of its own, and not at all if the packet before it failed.
    return RuidaMoveAxis(link, controllerModel == kModelKT332N ? 0x0300 : 0x0200, ControlWire(DspMicrons(z)));
}

bool Protocol_Ruida::Home() { return HomeAtSpeed(kHomeSpeed); }

bool Protocol_Ruida::HomeAtSpeed(float speed)
{
    // Only exactly 0 is refused, before the link is used.
    if (speed == 0)
        return false;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld())
        return false;
    // Both lasers off for the way to the zero point.
    return SendSpeedAndPower(speed, 0) && RuidaMoveAxes(link, 0x1000, 0, 0);
}

bool Protocol_Ruida::AutoFocus(float speed)
{
    // The speed only decides whether to go on; the command word carries no value, so the number
    // itself is not sent.
    if (speed == 0)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld())
        return false;
    return RuidaSendCommandWord(link, 0xD82E);
}

// ---- continuous jog -------------------------------------------------------------------------

bool Protocol_Ruida::ContinuousKey(char axis, bool positive, bool release, quint16& word) const
{
    // Pressing and releasing a key differ by 0x10: Y positive is 0xD822 when pressed and 0xD832
    // when released. X is the odd one out, as its positive key has the higher number of the pair.
    // word is left alone for an unknown axis.
    const int base = release ? 0xD830 : 0xD820;
    switch (axis) {
    case 'X': word = static_cast<quint16>(base + (positive ? 0x1 : 0x0)); return true;
    case 'Y': word = static_cast<quint16>(base + (positive ? 0x2 : 0x3)); return true;
    case 'Z':
        if (controllerModel == kModelKT332N)
            word = static_cast<quint16>(base + (positive ? 0x6 : 0x7));
        else
            word = static_cast<quint16>(base + (positive ? 0x4 : 0x5));
        return true;
    case 'A': word = static_cast<quint16>(base + (positive ? 0x6 : 0x7)); return true;
    default: return false;
    }
}

bool Protocol_Ruida::StartContinuousJog(char axis, int direction, float speed)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld())
        return false;
    if (!RuidaSendCommandValue35(link, 0xC902, ControlWire(DspMicrons(speed))))
        return false;
    // On a mirrored axis the key for the opposite direction is pressed. A direction of 0 stays 0
    // and counts as positive.
    if (deviceProfile && ((axis == 'X' && deviceProfile->MirrorX) || (axis == 'Y' && deviceProfile->MirrorY)))
        direction = -direction;
    quint16 word = 0;
    if (!ContinuousKey(axis, direction >= 0, false, word))
        return false;
    if (!RuidaProbe())
        return false;
    // The word follows 0xD9 with its high byte first: X positive is sent as D9 D8 21.
    return SendCommand(QByteArray("\xD9", 1) + QByteArray(1, static_cast<char>(word >> 8)) +
                       QByteArray(1, static_cast<char>(word & 0xFF)));
}

bool Protocol_Ruida::StopContinuousJog(char axis, int direction)
{
    quint16 word = 0;
    // An unknown axis letter is turned down before the link is touched.
    if (!ContinuousKey(axis, direction >= 0, true, word))
        return false;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld())
        return false;
    return SendCommand(QByteArray("\xD9", 1) + QByteArray(1, static_cast<char>(word >> 8)) +
                       QByteArray(1, static_cast<char>(word & 0xFF)));
}
