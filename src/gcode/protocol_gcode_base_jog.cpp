// The GRBL jog commands ("$J=") and the device options that every G-code
// class shares: Z-probe offset and the rotary set-up kept in the profile.

#include "gcode/protocol_gcode_base.h"
#include "controller/profilerotary.h"

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace {

// Decides between G20 and G21. Every distance and feed in the same line must then be in that unit,
// which JogLengthFactor and JogFeed take care of.
bool JogInchUnits()
{
    return CurrentDisplayUnits().mode > 1;
}

// Multiplier from the internal millimetres to the unit of the jog line. It is 1 in the metric
// modes, and a factor that is not positive is ignored because it would turn each distance into
// zero or reverse it.
float JogLengthFactor()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    return units.mode > 1 && units.distanceFactor > 0.0f ? units.distanceFactor : 1.0f;
}

} // namespace

// G-code feeds are per minute while speed is per second: 10 mm/s becomes 600 in a metric mode and
// 10 * 60 / 25.4, about 23.6, in modes 4 and 5. Those two modes do not go through distanceFactor.
float Protocol_GCode_Base::JogFeed(float speed) const
{
    const int mode = CurrentDisplayUnits().mode;
    if (mode == 4 || mode == 5)
        return speed * 60.0f / 25.4f;
    return speed * 60.0f * JogLengthFactor();
}

// Yields 0 both without a profile and when the profile has no readable value, so callers cannot
// tell these cases from a stored zero.
float Protocol_GCode_Base::GetZProbeOffset()
{
    float offset = 0.0f;
    if (deviceProfile && !deviceProfile->GetFloat(QStringLiteral("ZProbeOffset"), offset))
        offset = 0.0f;
    return offset;
}

// Limits the move to the work area in millimetres, and only then applies the unit factor and the
// axis sign. The order matters, since Width, Height and the head position are compared unscaled.
// True means that the line was handed over, not that the head has arrived.
bool Protocol_GCode_Base::SendJogMove(float x, float y, float speed, bool absolute)
{
    if (IsJobRunning() || !IsConnected())
        return false;
    const bool inch = JogInchUnits();
    // This is not a local: the number of decimals chosen here stays in force after the call.
    coordDecimals = inch ? 4 : 3;
    const float width = deviceProfile ? deviceProfile->Width : 0.0f;
    const float height = deviceProfile ? deviceProfile->Height : 0.0f;

    QByteArray text("$J=");
    text += inch ? "G20 " : "G21 ";
    if (absolute) {
        text += "G90";
        // The inner max keeps the upper bound from falling below the lower one, for which
        // std::clamp is undefined. Without a profile the bound is 0 and the target becomes 0.
        x = std::clamp(x, 0.0f, std::max(0.0f, width));
        y = std::clamp(y, 0.0f, std::max(0.0f, height));
    } else {
        text += "G91";
        float hx = 0, hy = 0, hz = 0, ha = 0;
        // If the position cannot be read, the head is taken to be at 0, 0: a negative step then
        // shrinks to nothing and a positive one is limited to the full width or height.
        if (!QueryPosition(hx, hy, hz, ha)) {
            hx = 0;
            hy = 0;
        }
        // Shortens the step so that it ends on the edge. With a width of 400 and the head at 380,
        // a step of 50 would reach 430 and becomes 20; from 10, a step of -30 becomes -10.
        if (hx + x > width)
            x = width - hx;
        else if (hx + x < 0.0f)
            x = -hx;
        if (hy + y > height)
            y = height - hy;
        else if (hy + y < 0.0f)
            y = -hy;
    }
    const float factor = JogLengthFactor();
    text += ' ';
    text += firstAxisLetter;
    AppendNumber(x * factor * axisSign, coordDecimals, text);
    text += ' ';
    text += secondAxisLetter;
    AppendNumber(y * factor * axisSign, coordDecimals, text);
    if (speed != 0.0f) {
        text += " F";
        AppendNumber(JogFeed(speed), coordDecimals - 1, text);
    }
    qDebug().noquote() << "Jog:" << text;
    // The third argument marks a machine command, so the jog does not count as a user job.
    return StartJob(text, false, true) == TransferDone;
}

// Z and A are not limited to any range here, and axisSign is not applied, unlike in SendJogMove;
// the caller has to pass values the machine can reach.
bool Protocol_GCode_Base::SendJogZA(float z, float a, float speed, bool absolute)
{
    if (IsJobRunning() || !IsConnected())
        return false;
    const bool inch = JogInchUnits();
    coordDecimals = inch ? 4 : 3;
    const float factor = JogLengthFactor();
    QByteArray text("$J=");
    text += inch ? "G20 " : "G21 ";
    text += absolute ? "G90" : "G91";
    text += " Z";
    AppendNumber(z * factor, coordDecimals, text);
    if (a != 0.0f) {
        text += " A";
        AppendNumber(a * factor, coordDecimals, text);
    }
    if (speed != 0.0f) {
        text += " F";
        AppendNumber(JogFeed(speed), coordDecimals - 1, text);
    }
    qDebug().noquote() << "Jog:" << text;
    return StartJob(text, false, true) == TransferDone;
}

// Jogs to the far edge with an absolute target and relies on StopContinuousJog to cut the move
// short. If no stop comes, the head ends at the edge instead of running past it. An axis other
// than X or Y is refused before anything is sent.
bool Protocol_GCode_Base::StartContinuousJog(char axis, int direction, float speed)
{
    float size = 0.0f;
    char letter = axis;
    if (axis == 'X') {
        letter = firstAxisLetter;
        size = deviceProfile ? deviceProfile->Width : 0.0f;
    } else if (axis == 'Y') {
        letter = secondAxisLetter;
        size = deviceProfile ? deviceProfile->Height : 0.0f;
    } else {
        return false;
    }
    const bool inch = JogInchUnits();
    const int decimals = inch ? 4 : 2;
    QByteArray text("$J=");
    text += inch ? "G20 " : "G21 ";
    text += "G90 ";
    text += letter;
    // Width 400, direction 1 and speed 50 in a metric mode with axisSign 1 give target 400 and
    // feed 3000. The other way the target is 0, which needs neither scale nor sign.
    if (direction >= 0)
        AppendNumber(size * JogLengthFactor() * axisSign, decimals, text);
    else
        text += '0';
    text += " F";
    AppendNumber(JogFeed(speed), decimals - 1, text);
    text += '\n';
    qDebug().noquote() << "Continuous jog:" << text.trimmed();
    continuousJogActive = true;
    // The jog runs whether or not the acknowledgement arrived in time; the
    // stop must still cancel it, so the answer does not change the result.
    SendCommand(text, true);
    return true;
}

// Sends 0x85, GRBL's realtime jog cancel. The flag drops first, so a repeated stop, or one without
// a jog, sends nothing and still succeeds.
bool Protocol_GCode_Base::StopContinuousJog(char, int)
{
    if (!continuousJogActive)
        return true;
    continuousJogActive = false;
    SendCommand(QByteArrayLiteral("\x85\n"), true);
    return true;
}

bool Protocol_GCode_Base::GetUserOrigin(float& x, float& y)
{
    x = UserOriginX;
    y = UserOriginY;
    return true;
}

bool Protocol_GCode_Base::ClearUserOrigin()
{
    UserOriginX = 0.0f;
    UserOriginY = 0.0f;
    // The profile holds its own copy of the origin, which has to be cleared along with the members
    // or the two would disagree.
    if (deviceProfile) {
        deviceProfile->SetFloat(QStringLiteral("UserOriginX"), 0.0f);
        deviceProfile->SetFloat(QStringLiteral("UserOriginY"), 0.0f);
    }
    return true;
}

QByteArray Protocol_GCode_Base::GetFocusProbeCommand() { return QByteArray(); }

bool Protocol_GCode_Base::GetRotarySettings(bool& enabled, int& axis, float& unitsPerRotation, float& diameter)
{
    // The rotary values are not cached in this class. All four rotary methods hand deviceProfile
    // on as it is, even when it is null.
    return ProfileRotary::Get(deviceProfile, enabled, axis, unitsPerRotation, diameter);
}

bool Protocol_GCode_Base::SetRotarySettings(bool enabled, int axis, float unitsPerRotation, float diameter)
{
    return ProfileRotary::Set(deviceProfile, enabled, axis, unitsPerRotation, diameter);
}

bool Protocol_GCode_Base::IsRotaryEnabled(bool& enabled) { return ProfileRotary::IsEnabled(deviceProfile, enabled); }

bool Protocol_GCode_Base::SetRotaryEnabled(bool enabled) { return ProfileRotary::SetEnabled(deviceProfile, enabled); }

// Reads the profile anew on each call and keeps the value in the member; without a profile, the
// member's last value is returned.
int Protocol_GCode_Base::ProfileBaudRate()
{
    if (deviceProfile)
        deviceProfile->GetInt(QStringLiteral("BaudRate"), baudRate);
    return baudRate;
}

void Protocol_GCode_Base::StoreBaudRate(int baud)
{
    baudRate = baud;
    if (deviceProfile)
        deviceProfile->SetInt(QStringLiteral("BaudRate"), baud);
}

float Protocol_GCode_Base::ProfilePowerScale()
{
    if (deviceProfile)
        deviceProfile->GetFloat(QStringLiteral("S_Scale"), S_Scale);
    return S_Scale;
}

void Protocol_GCode_Base::StorePowerScale(float scale)
{
    // The member is set even without a profile, so ProfilePowerScale still returns the new scale
    // in that case.
    S_Scale = scale;
    if (deviceProfile)
        deviceProfile->SetFloat(QStringLiteral("S_Scale"), scale);
}

// The head's reported position becomes the finish position; outside the
// work area the user is asked first.
bool Protocol_GCode_Base::TakeHeadAsFinishPosition()
{
    // Read once into locals: the head may report a new position while the question is open, and
    // the position stored must be the one that was checked and shown.
    const float x = headX.load();
    const float y = headY.load();
    const float width = deviceProfile ? deviceProfile->Width : 0.0f;
    const float height = deviceProfile ? deviceProfile->Height : 0.0f;
    // The edges themselves count as inside: with a width of 400, x = 400 passes and 400.1 asks.
    // Without a profile both sizes are 0, so any position but 0, 0 asks.
    if (x < 0.0f || x > width || y < 0.0f || y > height) {
        const QString text = QCoreApplication::translate(
                                 "CoreGui/laser/protocol_gcode",
                                 "The current position (%1 x, %2 y) is outside the workspace.  Are you sure?")
                                 .arg(QString::number(double(x), 'g', 6), QString::number(double(y), 'g', 6));
        if (!ShowMessageBox(QCoreApplication::translate("CoreGui/laser/protocol_gcode", "Coordinate out of bounds"),
                            text, true, false))
            return false;
    }
    // Reached only for a position inside the area or one the user accepted; a refusal has returned
    // above with the members and the profile unchanged.
    UserFinishX = x;
    UserFinishY = y;
    EnableUserFinish = true;
    if (deviceProfile) {
        deviceProfile->SetBool(QStringLiteral("EnableUserFinish"), true);
        deviceProfile->SetFloat(QStringLiteral("UserFinishX"), x);
        deviceProfile->SetFloat(QStringLiteral("UserFinishY"), y);
    }
    return true;
}
