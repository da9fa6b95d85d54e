// Machine commands, the return block and frames of the "Custom GCode"
// device: each is the expansion of the device's blocks.

#include "gcode/protocol_gcode_generic.h"

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "gcode/gcodetemplateengine.h"
#include "gcode/joboutputoptions.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

// Refuses a command while a job runs or without a connection. The commands below test it before
// they expand anything, because the values and modes they write would otherwise mix with those of
// the running job.
bool Protocol_GCode_Generic::CommandGuard()
{
    return !IsJobRunning() && IsConnected();
}

// When both the protocol and the setting allow it, MoveTo, JogZ and JogA leave through the Grbl
// jog calls before CommandGuard is reached, and the power argument is not passed on.
bool Protocol_GCode_Generic::GrblJogAllowed()
{
    return SupportsJogCommand() && EnableGrblJCommand;
}

// Sends the text through StartJob and waits for its verdict; a result other than TransferDone
// counts as failure.
bool Protocol_GCode_Generic::SendManual(const QByteArray& bytes)
{
    return StartJob(bytes, false, true) == TransferDone;
}

// Mode 4 stands for inches, 3 for metric, 1 for absolute and 2 for relative. Callers clear the
// command values first and set the axes afterwards, so the mode lines are expanded without a
// target.
void Protocol_GCode_Generic::BeginCommand(QByteArray& out, bool absolute, bool metricOnly)
{
    const bool inch = !metricOnly && CurrentDisplayUnits().mode > 1;
    engine->RestoreMode(inch ? 4 : 3, out, *commandValues);
    out += "G54\n";
    engine->RestoreMode(absolute ? 1 : 2, out, *commandValues);
    out += '\n';
}

// Puts the controller back to absolute mode whatever mode the move used, so the next command
// starts from a known state. A power other than zero fires the laser after the move has ended: 20
// percent at an S_Scale of 1000 gives 200.
void Protocol_GCode_Generic::FinishMoveCommand(QByteArray& out, float power)
{
    engine->RestoreMode(1, out, *commandValues);
    engine->ExpandBlock(QStringLiteral("end_cmd"), out, *commandValues, false);
    if (power != 0.0f) {
        commandValues->SetPower(power / 100.0f * S_Scale);
        engine->ExpandBlock(QStringLiteral("fire_on"), out, *commandValues, false);
    }
    if (AppState::DebugLogging.load())
        qDebug().noquote() << "Custom GCode command:" << out;
}

// Expects the mode lines in the text and the axes in the command values. A rapid move does not
// carry the power, but FinishMoveCommand still gets it and may fire at the target.
bool Protocol_GCode_Generic::SendMoveCommand(QByteArray& out, float speed, float power)
{
    // A move without a speed is a rapid; with one it cuts at the power given.
    QString block = QStringLiteral("move_rapid");
    if (speed != 0.0f) {
        block = QStringLiteral("move_cut");
        commandValues->SetSpeed(speed);
        commandValues->SetPower(power / 100.0f * S_Scale);
    }
    engine->ExpandBlock(block, out, *commandValues, false);
    FinishMoveCommand(out, power);
    return SendManual(out);
}

bool Protocol_GCode_Generic::Home()
{
    if (!CommandGuard())
        return false;
    QByteArray bytes;
    if (!engine->ExpandBlock(QStringLiteral("home"), bytes, *commandValues, true))
        return false;
    return SendCommand(bytes, false);
}

// The four results are written only after the controller has answered; on failure the caller's
// variables keep what they held.
bool Protocol_GCode_Generic::QueryPosition(float& x, float& y, float& z, float& a)
{
    if (!CommandGuard())
        return false;
    commandValues->Clear();
    QByteArray bytes;
    if (!engine->ExpandBlock(QStringLiteral("get_pos"), bytes, *commandValues, true))
        return false;
    if (!AskHeadPosition(bytes))
        return false;
    x = headX.load();
    y = headY.load();
    z = headZ.load();
    a = headA.load();
    return true;
}

bool Protocol_GCode_Generic::SetUserOriginHere()
{
    if (!CommandGuard())
        return false;
    QByteArray bytes = RenderBlock(QStringLiteral("get_pos"));
    bytes += '\n';
    if (!AskHeadPosition(bytes))
        return false;
    // The origin is kept in the protocol, where WritePreamble and ShowTightFrame read it, and in
    // the profile if there is one.
    UserOriginX = headX.load();
    UserOriginY = headY.load();
    if (deviceProfile) {
        deviceProfile->SetFloat(QStringLiteral("UserOriginX"), UserOriginX);
        deviceProfile->SetFloat(QStringLiteral("UserOriginY"), UserOriginY);
    }
    return true;
}

// The position comes from the device's own query block: a fixed "?" is not
// understood by every flavour (Marlin ignores it) and would keep a stale
// position as the finish point.
bool Protocol_GCode_Generic::SetFinishPositionHere()
{
    if (!CommandGuard())
        return false;
    commandValues->Clear();
    QByteArray bytes;
    // An empty query would bring no new position, so it is refused like a block that does not
    // expand.
    if (!engine->ExpandBlock(QStringLiteral("get_pos"), bytes, *commandValues, true) || bytes.isEmpty())
        return false;
    if (!AskHeadPosition(bytes))
        return false;
    return TakeHeadAsFinishPosition();
}

bool Protocol_GCode_Generic::JogX(float distance, float speed, float power, bool absolute)
{
    return MoveTo(distance, 0.0f, speed, power, absolute);
}

bool Protocol_GCode_Generic::JogY(float distance, float speed, float power, bool absolute)
{
    return MoveTo(0.0f, distance, speed, power, absolute);
}

// Takes the Grbl jog path if allowed, else builds mode lines, target and move from the blocks.
// Clearing the values first keeps an axis of the last command out of this one.
bool Protocol_GCode_Generic::MoveTo(float x, float y, float speed, float power, bool absolute)
{
    if (GrblJogAllowed())
        return SendJogMove(x, y, speed, absolute);
    if (!CommandGuard())
        return false;
    commandValues->Clear();
    QByteArray out;
    BeginCommand(out, absolute, false);
    commandValues->SetXY(x, y, false);
    return SendMoveCommand(out, speed, power);
}

bool Protocol_GCode_Generic::JogZ(float distance, float speed, float power, bool absolute)
{
    if (GrblJogAllowed())
        return SendJogZA(distance, 0.0f, speed, absolute);
    if (!CommandGuard())
        return false;
    // The direction of Z is read from the profile for each block move, so a changed setting takes
    // effect at once: with NegativeZ a distance of 5 is written as -5.
    if (deviceProfile)
        deviceProfile->GetBool(QStringLiteral("NegativeZ"), NegativeZ);
    commandValues->Clear();
    QByteArray out;
    BeginCommand(out, absolute, false);
    TemplateValue& z = (*commandValues)[GCodeTemplateValues::Z];
    z.value = NegativeZ ? -distance : distance;
    z.isSet = true;
    return SendMoveCommand(out, speed, power);
}

bool Protocol_GCode_Generic::JogA(float distance, float speed, float power, bool absolute)
{
    if (GrblJogAllowed())
        return SendJogZA(0.0f, distance, speed, absolute);
    if (!CommandGuard())
        return false;
    commandValues->Clear();
    QByteArray out;
    // The A distance is an angle, so the command stays metric even when the display shows inches.
    BeginCommand(out, absolute, true);
    commandValues->SetA(distance, false);
    return SendMoveCommand(out, speed, power);
}

bool Protocol_GCode_Generic::MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power,
                                       bool absolute)
{
    if (!CommandGuard())
        return false;
    commandValues->Clear();
    QByteArray out;
    BeginCommand(out, absolute, false);
    if (x != 0.0f || y != 0.0f) {
        commandValues->SetXY(x, y, false);
        QString block = QStringLiteral("move_rapid");
        if (speedXY != 0.0f) {
            block = QStringLiteral("move_cut");
            commandValues->SetSpeed(speedXY);
            commandValues->SetPower(power / 100.0f * S_Scale);
        }
        engine->ExpandBlock(block, out, *commandValues, false);
    }
    // XY and Z are two moves in one text, XY first. Without this clearing the Z move would still
    // hold X, Y, speed and power; a Z move with a speed gets that speed but no power.
    commandValues->Clear();
    TemplateValue& zValue = (*commandValues)[GCodeTemplateValues::Z];
    zValue.value = z;
    zValue.isSet = true;
    QString block = QStringLiteral("move_rapid");
    if (speedZ != 0.0f) {
        block = QStringLiteral("move_cut");
        commandValues->SetSpeed(speedZ);
    }
    engine->ExpandBlock(block, out, *commandValues, false);
    FinishMoveCommand(out, power);
    return SendManual(out);
}

bool Protocol_GCode_Generic::SetOriginHere(int axis)
{
    qDebug() << "zero" << axis;
    // The range also protects the index into "xyz" below: -1 picks "zero_all", 1 picks "zero_y",
    // and 3 is refused.
    if (axis < -1 || axis > 2)
        return false;
    if (!CommandGuard())
        return false;
    const QString block = axis == -1 ? QStringLiteral("zero_all")
                                     : QStringLiteral("zero_") + QLatin1Char("xyz"[axis]);
    commandValues->Clear();
    QByteArray out;
    engine->ExpandBlock(block, out, *commandValues, false);
    return SendManual(out);
}

bool Protocol_GCode_Generic::ProbeZ()
{
    if (!CommandGuard())
        return false;
    commandValues->Clear();
    TemplateValue& probe = (*commandValues)[6];
    probe.value = GetZProbeOffset();
    probe.isSet = true;
    QByteArray out;
    engine->ExpandBlock(QStringLiteral("probe_z"), out, *commandValues, false);
    return SendManual(out);
}

bool Protocol_GCode_Generic::AutoFocus(float speed)
{
    if (!CommandGuard())
        return false;
    commandValues->SetSpeed(speed);
    QByteArray out;
    // A device with an empty "focus_z" block cannot focus: the call fails and nothing is sent.
    if (!engine->ExpandBlock(QStringLiteral("focus_z"), out, *commandValues, true) || out.isEmpty())
        return false;
    return SendCommand(out, false);
}

// Works from the position that the job body left in jobValues, so it must follow the body. Mode 0
// goes back by the travel made; modes 1 and 2 switch to absolute and go to the user's finish point
// if that is enabled.
QByteArray Protocol_GCode_Generic::GetReturnCommand(int originMode)
{
    QByteArray out;
    // GenerateJobBody switches the laser off itself only when ToolStateIsAutomatic is 0; for 1 it
    // is done here, before the head travels.
    if (ToolStateIsAutomatic == 1)
        out += GetLaserCommand(false, true);
    bool enableZ = false;
    if (deviceProfile && SupportsZAxis())
        deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
    GCodeTemplateValues& v = *jobValues;

    if (originMode == 0) {
        if (enableZ)
            EmitZMove(0.0f, out);
        out += engine->MakeComment(QStringLiteral("return to starting pos"));
        const float backX = -(v[GCodeTemplateValues::X].isSet ? v[GCodeTemplateValues::X].value : 0.0f);
        // EmitMove keeps Y in plan units, so the rotary scale is applied here: at X 30, Y 20 and a
        // scale of 0.5 the way back is X -30, Y -10.
        const float backY = -(v.GetY(false) * rotaryScale);
        // The rotary A axis turns by the scaled travel; the Y axis stays.
        if (rotaryOn && rotaryLetter == 'A') {
            TemplateValue& x = v[GCodeTemplateValues::X];
            TemplateValue& rot = v[GCodeTemplateValues::Rotary];
            if (relativeCoordinates) {
                x.overrideValue = backX;
                x.overrideSet = true;
                rot.overrideValue = backY;
                rot.overrideSet = true;
            } else {
                x.value = backX;
                x.isSet = true;
                rot.value = backY;
                rot.isSet = true;
            }
        } else {
            v.SetXY(backX, backY, relativeCoordinates);
        }
        engine->ExpandBlock(QStringLiteral("move_rapid"), out, v, false);
        return out;
    }
    // This must come before the switch to absolute below: a mode 1 job runs in relative mode, and
    // EmitZMove writes its Z as a step.
    if (originMode == 1 && enableZ)
        EmitZMove(0.0f, out);
    if (originMode == 1 || originMode == 2) {
        engine->RestoreMode(1, out, v);
        if (EnableUserFinish) {
            out += engine->MakeComment(QStringLiteral("return to user-defined finish pos"));
            v.SetXY(UserFinishX, UserFinishY, false);
            engine->ExpandBlock(QStringLiteral("move_rapid"), out, v, false);
        }
    }
    return out;
}

bool Protocol_GCode_Generic::ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed,
                                       float power, bool keepLaserOn, bool wait)
{
    // The four corners in order; ShowTightFrame closes the outline itself.
    const QVector<Point2> corners = {Point2(bounds.x, bounds.y), Point2(bounds.x + bounds.w, bounds.y),
                                     Point2(bounds.x + bounds.w, bounds.y + bounds.h),
                                     Point2(bounds.x, bounds.y + bounds.h)};
    return ShowTightFrame(corners, options, speed, power, keepLaserOn, wait);
}

// Borrows the job writer's state and EmitMove to trace the outline once, starting at the point
// nearest to the head. It clears jobValues, so it may not run while a job is being written;
// CommandGuard sees to a running one.
bool Protocol_GCode_Generic::ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options,
                                            float speed, float power, bool keepLaserOn, bool wait)
{
    if (!CommandGuard() || polygon.size() < 2)
        return false;
    jobValues->Clear();
    commandValues->Clear();
    QVector<Point2> points = polygon;
    // The loop below returns to its entry point by itself, so a repeated closing point would only
    // add a step without length. Two points are always left.
    if (points.size() > 2 && points.last().x == points.first().x && points.last().y == points.first().y)
        points.removeLast();

    float hx = 0, hy = 0, hz = 0, ha = 0;
    // Without an answer the head is taken to be at 0, 0, and the frame is still sent.
    if (!QueryPosition(hx, hy, hz, ha)) {
        hx = 0;
        hy = 0;
    }
    SetUpRotary(options);
    // The moves below are taken relative to the output origin; a frame has
    // its own offset, so the last job's origin must not shift it.
    outputOriginX = 0.0f;
    outputOriginY = 0.0f;

    QByteArray out("G00 G17 G40 ");
    relativeCoordinates = false;
    motionState = 0;
    engine->RestoreMode(CurrentDisplayUnits().mode > 1 ? 4 : 3, out, *jobValues);
    out += "G54\n";
    if (options.originMode == 2) {
        engine->RestoreMode(1, out, *jobValues);
    } else {
        engine->RestoreMode(2, out, *jobValues);
        relativeCoordinates = true;
    }
    out += '\n';
    currentPower = power;
    currentSpeed = speed;

    // "start" is the head in the polygon's coordinates, "offset" is what the moves subtract. In
    // mode 1 with the head at 50, the user origin at 30 and originX 10, both are 30, so a corner
    // at 45 becomes a step of 15.
    Point2 start(options.originX, options.originY);
    Point2 offset = start;
    if (options.originMode == 1) {
        start = Point2(hx + options.originX - UserOriginX, hy + options.originY - UserOriginY);
        offset = start;
    } else if (options.originMode == 2) {
        offset = Point2(0.0f, 0.0f);
        start = Point2(hx, hy);
    }
    int entry = 0;
    double best = -1.0;
    for (int i = 0; i < points.size(); ++i) {
        const double dx = double(points[i].x) - start.x;
        const double dy = double(points[i].y) - start.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // On equal distances the earlier point wins, as only a smaller distance replaces it.
        if (best < 0.0 || d < best) {
            best = d;
            entry = i;
        }
    }
    const bool rapid = best > 0.001;
    if (rapid)
        EmitMove(0, Point2(points[entry].x - offset.x, points[entry].y - offset.y), out, true);
    if (power > 0.0f)
        out += GetLaserCommand(true, true);
    // Starts one past the entry and ends on it: with four points and entry 2 the order is 3, 0, 1,
    // 2. If no rapid came first, the first cut is forced so that it names its axes, feed and
    // power.
    for (int step = 1; step <= points.size(); ++step) {
        const Point2& p = points[(entry + step) % points.size()];
        EmitMove(1, Point2(p.x - offset.x, p.y - offset.y), out, step == 1 && !rapid);
    }
    if (power > 0.0f && !keepLaserOn)
        out += TestFireOff();
    // In these modes 0, 0 is where the head stood before the frame; in mode 2 it stays at the
    // entry point.
    if (options.originMode == 0 || options.originMode == 1)
        EmitMove(0, Point2(0.0f, 0.0f), out, false);
    if (power > 0.0f && !keepLaserOn)
        out += "G0";
    out += '\n';
    motionState = 0;
    // Modes 0 and 1 ran in relative mode, so absolute is restored for the commands that follow.
    engine->RestoreMode(1, out, *jobValues);
    engine->ExpandBlock(QStringLiteral("end_cmd"), out, *commandValues, false);

    // The frame's rotary set-up must not scale later moves, so it goes back to a plain Y axis.
    rotaryOn = false;
    rotaryLetter = 'Y';
    rotaryScale = 1.0f;
    const bool sent = SendManual(out);
    if (wait)
        qDebug("Protocol_GCode_Generic::ShowTightFrame() deprecated code path - should never be called");
    return sent;
}
