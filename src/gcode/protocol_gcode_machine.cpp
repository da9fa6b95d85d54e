// Machine commands of the classic G-code protocols outside a job: manual
// moves and jogs, homing, the head position, user origin and finish
// position, and the focus probe. Every command reaches the controller
// through the streaming thread's hand-over.

#include "gcode/protocol_gcode.h"

#include "devicecore/deviceprofile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace {

// Home sleeps at most 10 times 100 ms, so it gives an earlier command about one second to finish
// before it fails.
constexpr int kHomeWaitSteps = 10;
constexpr int kHomeWaitMs = 100;
constexpr int kPositionPollMs = 50;

} // namespace

// The answer holds only for the moment it is given; it reserves nothing. Callers ask before they
// build any text, and Home asks a second time before its hand-over.
bool Protocol_GCode::CanTakeMachineCommand()
{
    return !IsJobRunning() && IsConnected();
}

// Has to run before the first coordinate is written, because it also sets coordDecimals for the
// AppendNumber calls that follow. Four decimals of an inch are steps of 0.00254 mm, about as fine
// as the 0.001 mm of three metric decimals. The word ends in a space, not a line break, so the
// caller's G54 lands on the same line.
void Protocol_GCode::AppendUnitWord(QByteArray& out)
{
    UpdateOutputUnits();
    if (unitMode > 1) {
        out += "G20 ";
        coordDecimals = 4;
    } else {
        out += "G21 ";
        coordDecimals = 3;
    }
}

bool Protocol_GCode::FinishManualMove(QByteArray& text, float power)
{
    // G91 is modal: without this line a relative jog would leave the controller reading later
    // absolute targets as distances.
    text += "G90\n";
    if (EndsWithProgramEnd())
        text += "M2\n";
    // A move with power keeps the laser firing at that power afterwards;
    // that is what the user asked for with a lit jog.
    if (power != 0.0f)
        text += TestFireOn(power);
    qDebug().noquote() << "Manual move:" << text;
    return StartJob(text, false, true) == TransferDone;
}

bool Protocol_GCode::JogX(float distance, float speed, float power, bool absolute)
{
    return MoveTo(distance, 0.0f, speed, power, absolute);
}

bool Protocol_GCode::JogY(float distance, float speed, float power, bool absolute)
{
    return MoveTo(0.0f, distance, speed, power, absolute);
}

// Writes the unit and G54 line, the distance mode line and one move line, without sending
// anything. Both axes share axisSign, and lengthFactor turns the lengths into the output unit
// announced by AppendUnitWord, so the unit word must stay first.
QByteArray Protocol_GCode::XYMoveText(float x, float y, float speed, float power, bool absolute)
{
    QByteArray text;
    AppendUnitWord(text);
    text += "G54\n";
    text += absolute ? "G90\n" : "G91\n";
    text += speed != 0.0f ? "G1 " : "G0 ";
    text += ' ';
    text += firstAxisLetter;
    AppendNumber(x * lengthFactor * axisSign, coordDecimals, text);
    text += ' ';
    text += secondAxisLetter;
    AppendNumber(y * lengthFactor * axisSign, coordDecimals, text);
    // Speed 0 selects the rapid G0, which gets neither F nor S; the power then has an effect only
    // through FinishManualMove.
    if (speed != 0.0f) {
        text += " F";
        AppendFeed(speed, text);
        text += " S";
        AppendPower(power, text);
    }
    text += '\n';
    return text;
}

bool Protocol_GCode::MoveTo(float x, float y, float speed, float power, bool absolute)
{
    if (!CanTakeMachineCommand())
        return false;
    QByteArray text = XYMoveText(x, y, speed, power, absolute);
    return FinishManualMove(text, power);
}

bool Protocol_GCode::JogZ(float distance, float speed, float power, bool absolute)
{
    if (!CanTakeMachineCommand())
        return false;
    // Read at every jog: the device settings may have changed since the
    // protocol was made.
    if (deviceProfile) {
        // Cleared before the read, so that an earlier value cannot carry over if the profile has
        // nothing to write into it.
        NegativeZ = false;
        deviceProfile->GetBool(QStringLiteral("NegativeZ"), NegativeZ);
    }
    QByteArray text;
    AppendUnitWord(text);
    text += "G54\n";
    text += absolute ? "G90\n" : "G91\n";
    text += speed != 0.0f ? "G1 " : "G0 ";
    text += "Z ";
    // With NegativeZ set, a jog of 5 is written as -5 before the unit conversion.
    AppendNumber((NegativeZ ? -distance : distance) * lengthFactor, coordDecimals, text);
    if (speed != 0.0f) {
        text += 'F';
        AppendFeed(speed, text);
        text += " S";
        AppendPower(power, text);
    }
    text += '\n';
    return FinishManualMove(text, power);
}

bool Protocol_GCode::JogA(float distance, float speed, float power, bool absolute)
{
    if (!CanTakeMachineCommand())
        return false;
    QByteArray text;
    AppendUnitWord(text);
    text += "G54\n";
    text += absolute ? "G90\n" : "G91\n";
    text += speed != 0.0f ? "G1 " : "G0 ";
    text += " A";
    AppendNumber(distance * lengthFactor, coordDecimals, text);
    if (speed != 0.0f) {
        text += 'F';
        AppendFeed(speed, text);
        text += " S";
        AppendPower(power, text);
    }
    text += '\n';
    return FinishManualMove(text, power);
}

// Builds two lines, XY first and Z second, so the head travels sideways before it changes height.
// The Z line relies on the units and the G90 or G91 that XYMoveText wrote, and each line picks G0
// or G1 from its own speed.
bool Protocol_GCode::MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute)
{
    if (!CanTakeMachineCommand())
        return false;
    QByteArray text = XYMoveText(x, y, speedXY, power, absolute);
    text += speedZ != 0.0f ? "G1 " : "G0 ";
    text += " Z";
    AppendNumber(z * lengthFactor, coordDecimals, text);
    if (speedZ != 0.0f) {
        text += " F";
        AppendFeed(speedZ, text);
    }
    text += '\n';
    return FinishManualMove(text, power);
}

bool Protocol_GCode::Home()
{
    if (!CanTakeMachineCommand())
        return false;
    const QByteArray command = GetHomeCommand();
    // Asked again because a job may have started, or the link dropped, while the command was being
    // built.
    if (!CanTakeMachineCommand())
        return false;
    // Waits for the previous command to be marked done; a lost connection or the tenth fruitless
    // sleep ends the attempt with nothing handed over.
    for (int step = 0; !done.load(); ++step) {
        if (step >= kHomeWaitSteps || !IsConnected())
            return false;
        QThread::msleep(kHomeWaitMs);
    }
    // A command, not a stream: the controller's homing cycle answers when
    // it ends, and nobody waits for that here.
    HandOver(command, false, false);
    // True means handed over, not homed.
    return true;
}

// Writes the four outputs only after the controller has answered; on failure the caller's
// variables keep their values.
bool Protocol_GCode::QueryPosition(float& x, float& y, float& z, float& a)
{
    if (!CanTakeMachineCommand())
        return false;
    if (!AskHeadPosition(GetPositionQueryCommand()))
        return false;
    x = headX.load();
    y = headY.load();
    z = headZ.load();
    a = headA.load();
    return true;
}

bool Protocol_GCode::SetUserOriginHere()
{
    if (!CanTakeMachineCommand())
        return false;
    // A line query gets an empty line after it, whose answer comes only
    // after the position; the real-time query is answered by the report.
    QByteArray query = GetPositionQueryCommand();
    // A query of "?\n" goes out as "?\n\n", while a bare "?" stays as it is.
    if (query.endsWith('\n'))
        query += '\n';
    if (!AskHeadPosition(query))
        return false;
    // Reached only with a fresh answer, so a failed query leaves the old origin in place.
    // BeginFrame subtracts these members when a frame starts from the head.
    UserOriginX = headX.load();
    UserOriginY = headY.load();
    if (deviceProfile) {
        deviceProfile->SetFloat(QStringLiteral("UserOriginX"), UserOriginX);
        deviceProfile->SetFloat(QStringLiteral("UserOriginY"), UserOriginY);
    }
    return true;
}

bool Protocol_GCode::SetFinishPositionHere()
{
    if (!CanTakeMachineCommand())
        return false;
    if (!AskHeadPosition(GetPositionQueryCommand()))
        return false;
    return TakeHeadAsFinishPosition();
}

// Blocks the calling thread. The time limit is tested before each poll, so the call can overrun it
// by one sleep and one query.
bool Protocol_GCode::WaitForPosition(float x, float y, float tolerance, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (!IsConnected() || timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(kPositionPollMs);
        float hx = 0.0f;
        float hy = 0.0f;
        // A query that fails counts as not there yet and is tried again until the time is up. The
        // comparison is strict: a head exactly one tolerance away has not arrived.
        if (!IsJobRunning() && QueryPositionXY(hx, hy) && std::fabs(hx - x) < tolerance
            && std::fabs(hy - y) < tolerance)
            break;
    }
    qDebug("Reached position!");
    return true;
}

bool Protocol_GCode::AutoFocus(float)
{
    if (!CanTakeMachineCommand())
        return false;
    LoadZFocusOffset();
    const QByteArray probe = GetFocusProbeCommand();
    // A flavour without a probe text ends here, before SendCommand is reached. The float argument
    // has no influence on the probe.
    if (probe.isEmpty())
        return false;
    return SendCommand(probe, false);
}
