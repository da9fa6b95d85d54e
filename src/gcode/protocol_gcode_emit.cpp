/*
 * Turns moves, raster steps, dwells and pulses into G-code text while keeping a shadow of the
 * controller's state: position, motion word, power and feed. WritePreamble has to come first,
 * because it fixes the unit factor, the decimals and the relative or absolute mode that the later
 * writers read. EmitMove and EmitRasterSegment take plan millimetres, subtract the output origin,
 * leave out words whose value has not changed and store what was written instead of what was
 * asked. Code that writes a motion, S or F word by itself has to update the same shadow fields, as
 * EmitPulse does.
 */
#include "gcode/protocol_gcode.h"

#include "devicecore/deviceprofile.h"
#include "foundation/displayunits.h"
#include "foundation/point2.h"

#include <algorithm>
#include <cmath>

// The plain G-code lines shared by GRBL and its variants, Smoothieware and
// the device protocols built on them. Positions are kept as the numbers
// written, converted back to plan millimetres, so rounding never adds up.

void Protocol_GCode::UpdateOutputUnits()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    unitMode = units.mode;
    lengthFactor = units.mode >= 2 ? units.distanceFactor : 1.0f;
    // The negated comparison catches NaN as well as zero and negative factors. The Append methods
    // divide by this value to get back to millimetres.
    if (!(lengthFactor > 0.0f))
        lengthFactor = 1.0f;
}

bool Protocol_GCode::ClusteringActive()
{
    // The option is stored for every G-code device, but only firmwares that
    // read "S1:2:3" lists may get them.
    return clustering && SupportsClustering();
}

float Protocol_GCode::OutputFeed(float speed) const
{
    // Speeds come in per second and F counts per minute: 10 mm/s gives 600 in millimetres, and
    // here 600 / 25.4 = 23.6. Modes 4 and 5 use this fixed inch divisor whatever lengthFactor
    // holds.
    if (unitMode == 4 || unitMode == 5)
        return speed * 60.0f / 25.4f;
    return speed * 60.0f * lengthFactor;
}

void Protocol_GCode::AppendFeed(float speed, QByteArray& out) const
{
    // One decimal fewer than the coordinates: 2 after G21, 3 after G20.
    AppendNumber(OutputFeed(speed), coordDecimals - 1, out);
}

void Protocol_GCode::AppendPower(float power, QByteArray& out) const
{
    // Power is a percentage: 50 with an S_Scale of 1000 writes 500.
    AppendNumber(power / 100.0f * S_Scale, powerDecimals, out);
}

void Protocol_GCode::AppendDwell(float durationMs, QByteArray& out)
{
    out += "G4 P";
    // A dwell of 1500 ms is written as 1500 or as 1.5, depending on the unit the firmware expects.
    if (DwellIsMilliseconds())
        AppendNumber(durationMs, 0, out);
    else
        AppendNumber(durationMs / 1000.0f, 4, out);
    out += '\n';
}

// Returns the position after rounding, in plan millimetres. With a factor of 1 and three decimals,
// 1.23456 goes out as 1.235 and 1.235 comes back; the caller stores that, so the next step makes
// up the difference. Multiplying by axisSign again on the way back undoes it only because the sign
// is 1 or -1.
double Protocol_GCode::AppendFirstAxisValue(double x, QByteArray& out) const
{
    const float written = AppendNumber(float(x * lengthFactor * axisSign), coordDecimals, out);
    return double(written) * axisSign / lengthFactor;
}

double Protocol_GCode::AppendSecondAxisWord(double y, QByteArray& out) const
{
    // The letter 'Y' stands for "not remapped" and gives way to the configured second axis;
    // another letter replaces that axis.
    out += rotaryLetter == 'Y' ? secondAxisLetter : rotaryLetter;
    // rotaryScale is axis units per millimetre of surface. With 360 units per turn and a
    // circumference of 100 mm it is 3.6, so y = 10 becomes 36.
    const double scaled = double(rotaryScale) * y;
    if (rotaryLetter == 'A') {
        // A turns in degrees, whatever the length unit.
        const float written = AppendNumber(float(scaled * axisSign), 3, out);
        return double(written) * axisSign / rotaryScale;
    }
    const float written = AppendNumber(float(scaled * lengthFactor * axisSign), coordDecimals, out);
    return double(written) * axisSign / lengthFactor / rotaryScale;
}

// Finds the feed that keeps the surface speed when A turns in degrees. With a circumference of 100
// and a scale of 3.6, a pure turn of yStep 10 is 36 degrees or 10 mm of surface; at 5 mm/s it
// takes 2 s, so the result is 18 degrees per second. A move that also has X returns the X share of
// the speed instead: with xStep 10 as well, the path is 14.14 mm and the result 3.54.
float Protocol_GCode::RotaryFeed(float speed, double xStep, double yStep) const
{
    const double degrees = yStep * rotaryScale;
    if (degrees == 0.0)
        return speed;
    const double surface = degrees * circumference / 360.0;
    const double length = std::sqrt(surface * surface + xStep * xStep);
    // The floor keeps the divisions below finite when the path is almost zero.
    const double time = std::max(1e-6, length / speed);
    if (xStep != 0.0)
        return float(std::fabs(xStep) / time);
    return float(std::fabs(degrees) / time);
}

void Protocol_GCode::AppendMotionWord(bool cut, QByteArray& out)
{
    // With ModalMotionWords a repeated G0 or G1 is left out, since the controller keeps the last
    // one in force. The state is recorded either way.
    const int state = cut ? 1 : 0;
    if (!ModalMotionWords || motionState != state)
        out += cut ? "G1 " : "G0 ";
    motionState = state;
}

void Protocol_GCode::WritePreamble(CutBuilder&, int originMode, QByteArray& out)
{
    UpdateOutputUnits();
    out += "G00 G17 G40 ";
    // The G00 just written puts the controller in rapid mode, so the shadow has to say the same.
    motionState = 0;
    if (unitMode >= 2) {
        out += "G20 ";
        // 0.0001 inch is about 0.0025 mm, so the fourth decimal keeps inch output near the
        // resolution of the three metric ones.
        coordDecimals = 4;
    } else {
        out += "G21 ";
        coordDecimals = 3;
    }
    out += "G54\n";

    switch (originMode) {
    case 0:
        out += "G91\n";
        relativeCoordinates = true;
        break;
    // Travels to the user origin in absolute coordinates first and only then switches to G91, so
    // the relative job counts from that point.
    case 1:
        out += "G90\nG0 ";
        out += firstAxisLetter;
        AppendNumber(UserOriginX * lengthFactor * axisSign, coordDecimals, out);
        out += ' ';
        out += secondAxisLetter;
        AppendNumber(UserOriginY * lengthFactor * axisSign, coordDecimals, out);
        out += "\nG91\n";
        relativeCoordinates = true;
        break;
    default:
        // Absolute coordinates, also for a mode this writer does not know:
        // the machine must not be left in whatever mode it was in.
        out += "G90\n";
        relativeCoordinates = false;
        break;
    }

    if (ClusteringActive()) {
        out += "; GCode clustering enabled (max ";
        AppendNumber(float(maxClusterSize), 0, out);
        out += ")\nG4 P1\n";
    }
    // In automatic mode the tool is switched on once here and off once in GetReturnCommand.
    // SetLaserState stays silent in between, and the S words and motion words alone control the
    // beam.
    if (ToolStateIsAutomatic == 1)
        out += GetLaserCommand(true, true);
}

void Protocol_GCode::AppendReturnCommand(CutBuilder&, int originMode, QByteArray& out)
{
    out += GetReturnCommand(originMode);
}

QByteArray Protocol_GCode::GetLaserModeWord() { return QByteArrayLiteral("M4"); }

QByteArray Protocol_GCode::GetReturnCommand(int originMode)
{
    // S0 comes before the travel back so that the way home is made without power. Mode 0 then
    // steps back while G91 is still in force, modes 1 and 2 switch to G90 and may go to the user's
    // finish position, and an unknown mode ends after the tool and Z part. Mode 2 leaves Z where
    // it is.
    QByteArray text("G1 S0\n");
    if (ToolStateIsAutomatic == 1)
        text += GetLaserCommand(false, true);

    bool enableZ = false;
    if (deviceProfile)
        deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
    const bool returnZ = SupportsZAxis() && enableZ;

    if (originMode != 2) {
        if (returnZ)
            EmitZMove(0.0f, text);
        if (originMode == 0) {
            text += "; return to starting pos\nG0 ";
            text += firstAxisLetter;
            // currentX and currentY add up the rounded steps really written, so their negatives
            // lead back to the start without drift.
            AppendFirstAxisValue(-currentX, text);
            AppendSecondAxisWord(-currentY, text);
            text += '\n';
            return text;
        }
        if (originMode != 1)
            return text;
    }

    text += "G90\n";
    if (EnableUserFinish) {
        text += "; return to user-defined finish pos\nG0 ";
        text += firstAxisLetter;
        AppendFirstAxisValue(UserFinishX, text);
        text += secondAxisLetter;
        AppendFirstAxisValue(UserFinishY, text);
        text += '\n';
    }
    return text;
}

// Takes the previous tool state from motionState, so it has to run before AppendMotionWord
// overwrites that. Called afterwards, it would see no change and write no command.
void Protocol_GCode::SetLaserState(bool on, QByteArray& out, bool force)
{
    if (ToolStateIsAutomatic != 0)
        return;
    if (on) {
        if (motionState != 1 || force)
            out += GetLaserCommand(true, true);
    } else if (motionState != 0 || force) {
        out += GetLaserCommand(false, true);
    }
}

float Protocol_GCode::EmitMove(int mode, const Point2& target, QByteArray& out, bool hasZ, float z, bool force)
{
    double x = double(target.x) - outputOriginX;
    double y = double(target.y) - outputOriginY;
    double zz = hasZ ? double(z) - outputOriginZ : 0.0;
    // A move too short to write leaves the stored position alone. Its distance is not lost, as the
    // next target is measured from that same position.
    if (!force && std::fabs(x - currentX) < kSamePosition && std::fabs(y - currentY) < kSamePosition
        && (!hasZ || std::fabs(zz - currentZ) < kSamePosition))
        return float(currentX);

    const bool relative = relativeCoordinates;
    if (relative) {
        x -= currentX;
        y -= currentY;
        zz -= currentZ;
    }
    const bool cut = mode == 1;
    SetLaserState(cut, out, force);
    AppendMotionWord(cut, out);

    // Replaces x and y by the values written, which the feed calculation and FinishMove below
    // depend on.
    const bool writeX = AppendMoveWords(relative, force, kSamePosition, kSamePosition, x, y, out);
    if (hasZ) {
        const bool writeZ = force || (relative ? std::fabs(zz) >= kSamePosition : std::fabs(zz - currentZ) >= kSamePosition);
        if (writeZ) {
            out += 'Z';
            zz = double(AppendNumber(float(zz * lengthFactor), coordDecimals, out)) / lengthFactor;
        } else {
            zz = relative ? 0.0 : currentZ;
        }
    }

    if (cut) {
        if (std::fabs(lastPower - currentPower) >= kSamePosition || force || ForceSValueOutput) {
            out += 'S';
            AppendPower(currentPower, out);
            lastPower = currentPower;
        }
        double xStep = 0.0;
        double yStep = 0.0;
        // The steps are differences to currentX and currentY, so they have to be taken before
        // FinishMove moves these on.
        CutSteps(relative, writeX, x, y, xStep, yStep);
        AppendChangedFeed(StepFeed(xStep, yStep), force, out);
    }
    if (hasZ)
        currentZ = relative ? currentZ + zz : zz;
    return FinishMove(relative, x, y, out);
}

void Protocol_GCode::EmitZMove(float z, QByteArray& out)
{
    WriteZMove(z, false, out);
}

// An axis that is left out comes back as a zero step, or as the current position in absolute mode,
// so FinishMove leaves it unchanged and the remainder goes into the next move.
bool Protocol_GCode::AppendMoveWords(bool relative, bool force, double minStep, double minChange, double& x,
                                     double& y, QByteArray& out)
{
    const bool writeX = force || (relative ? std::fabs(x) >= minStep : std::fabs(x - currentX) >= minChange);
    if (writeX) {
        out += firstAxisLetter;
        x = AppendFirstAxisValue(x, out);
    } else {
        x = relative ? 0.0 : currentX;
    }
    const bool writeY = force || (relative ? std::fabs(y) >= minStep : std::fabs(y - currentY) >= minChange);
    if (writeY)
        y = AppendSecondAxisWord(y, out);
    else
        y = relative ? 0.0 : currentY;
    return writeX;
}

void Protocol_GCode::CutSteps(bool relative, bool writeX, double x, double y, double& xStep, double& yStep) const
{
    // An absolute X counts as the machine rounds it, to a hundredth.
    xStep = 0.0;
    // For example, from currentX 10 a written X of 12.346 counts as 12.35, a step of 2.35.
    if (writeX)
        xStep = relative ? x : std::round(x * 100.0) / 100.0 - currentX;
    yStep = relative ? y : y - currentY;
}

float Protocol_GCode::StepFeed(double xStep, double yStep) const
{
    return StepFeedAt(currentSpeed, xStep, yStep);
}

float Protocol_GCode::StepFeedAt(float speed, double xStep, double yStep) const
{
    if (rotaryOn && rotaryLetter == 'A')
        return RotaryFeed(speed, xStep, yStep);
    return speed;
}

void Protocol_GCode::AppendChangedFeed(float feed, bool force, QByteArray& out)
{
    // Compares the converted feed, not the speed: with a rotary A axis two steps at the same speed
    // can need different F words.
    if (std::fabs(lastSpeed - feed) > 0.01f || force) {
        out += 'F';
        AppendFeed(feed, out);
        lastSpeed = feed;
    }
}

float Protocol_GCode::FinishMove(bool relative, double x, double y, QByteArray& out)
{
    out += '\n';
    if (relative) {
        currentX += x;
        currentY += y;
    } else {
        currentX = x;
        currentY = y;
    }
    return float(currentX);
}

void Protocol_GCode::WriteZMove(float z, bool exactSame, QByteArray& out)
{
    // Here the rotary occupies the Z letter, and a focus move would turn the workpiece.
    if (rotaryLetter == 'Z')
        return;
    double value = z;
    if (RelativeZOnly) {
        // The step is rounded to a hundredth and currentZ grows by the rounded value. Going from 0
        // to 1.004 writes 1 and leaves 0.004 to be included in the next step.
        value = std::round((double(z) - currentZ) * 100.0) / 100.0;
        if (value == 0.0)
            return;
        // The step needs G91; in an absolute job it is wrapped in G91 and G90 so that the
        // following coordinates keep their meaning.
        if (!relativeCoordinates)
            out += "G91\n";
    } else if (exactSame ? double(z) == currentZ : std::fabs(double(z) - currentZ) < kSamePosition) {
        return;
    }
    SetLaserState(false, out, false);
    out += "G0 Z";
    AppendNumber(float(value * lengthFactor), coordDecimals, out);
    out += '\n';
    // The G0 was written without AppendMotionWord, so the shadow is set by hand; otherwise the
    // next cut could lose its G1.
    motionState = 0;
    if (RelativeZOnly) {
        currentZ += value;
        if (!relativeCoordinates)
            out += "G90\n";
    } else {
        currentZ = z;
    }
}

// Writes steps from the current position, so relative coordinates have to be in force. A blank
// segment becomes a G0 if rapids are allowed, otherwise it stays in G1 and keeps the feed motion
// going.
void Protocol_GCode::EmitRasterSegment(int mode, const Point2& target, QByteArray& out, bool rapidAllowed)
{
    const double dx = double(target.x) - outputOriginX - currentX;
    const double dy = double(target.y) - outputOriginY - currentY;
    if (std::fabs(dx) < kSamePosition && std::fabs(dy) < kSamePosition)
        return;

    const bool lit = mode == 1;
    if (lit || !rapidAllowed) {
        if (ToolStateIsAutomatic == 0 && motionState != 1)
            out += GetLaserCommand(true, true);
        AppendMotionWord(true, out);
    } else {
        if (ToolStateIsAutomatic == 0 && motionState != 0)
            out += GetLaserCommand(false, true);
        AppendMotionWord(false, out);
    }

    double wx = 0.0;
    double wy = 0.0;
    AppendRasterStepWords(dx, dy, lit, kSamePosition, kSamePosition, wx, wy, out);
    if (motionState == 1) {
        if (!lit) {
            if (std::fabs(lastPower - currentPower) >= kSamePosition) {
                out += "S0";
                lastPower = 0.0f;
            }
        } else if (std::fabs(lastPower - currentPower) >= kSamePosition) {
            out += 'S';
            AppendPower(currentPower, out);
            lastPower = currentPower;
        }
    }
    out += '\n';
    // wx and wy are the rounded steps, or 0 for an axis left out, so a skipped remainder is part
    // of the next segment's distance.
    currentX += wx;
    currentY += wy;
}

void Protocol_GCode::EmitPulse(float power, float durationMs, QByteArray& out)
{
    // The pulse is fired standing still. GRBL's M4 turns the beam off without motion, hence M3 for
    // the dwell and the usual tool mode again afterwards.
    out += "M3\nG1 F100 S";
    AppendPower(power, out);
    out += '\n';
    AppendDwell(durationMs, out);
    out += "G1 S0\nG0\n";
    if (ToolStateIsAutomatic == 1) {
        out += GetLaserModeWord();
        out += '\n';
    } else {
        out += "M5\n";
    }
    // Matches the G0 and S0 just written. The feed of -1 equals no real feed, so the next cut
    // writes F again instead of running at F100.
    motionState = 0;
    lastPower = 0.0f;
    lastSpeed = -1.0f;
}

void Protocol_GCode::AppendRasterStepWords(double dx, double dy, bool lit, double minStep,
                                           double minFeedChange, double& wx, double& wy,
                                           QByteArray& out)
{
    wx = 0.0;
    wy = 0.0;
    if (std::fabs(dx) >= minStep) {
        out += firstAxisLetter;
        wx = AppendFirstAxisValue(dx, out);
    }
    if (std::fabs(dy) >= minStep)
        wy = AppendSecondAxisWord(dy, out);
    if (motionState != 1)
        return;
    // Only blank steps of more than 1 mm on one axis are sped up, and only if the skip speed is
    // higher than the working speed.
    const bool fastSkip = !lit && (std::fabs(wx) > 1.0 || std::fabs(wy) > 1.0) && SkipWhiteFlag
        && SkipWhiteSpeed > currentSpeed;
    // A step that turns the rotary A axis, lit or blank, takes its feed in
    // degrees: the controller would read a length feed as one.
    const float feed = StepFeedAt(fastSkip ? SkipWhiteSpeed : currentSpeed, wx, wy);
    const bool turnsA = rotaryOn && rotaryLetter == 'A' && wy != 0.0;
    // A fast skip only needs a feed that is high enough, so F is written when the last one was
    // lower. With A turning, the feed is in degrees and depends on the step, so higher or lower
    // says nothing and a change in either direction is written.
    const bool write = fastSkip ? (turnsA ? std::fabs(lastSpeed - feed) >= minFeedChange : lastSpeed < feed)
                                : std::fabs(lastSpeed - feed) >= minFeedChange;
    if (write) {
        out += 'F';
        AppendFeed(feed, out);
        lastSpeed = feed;
    }
}
