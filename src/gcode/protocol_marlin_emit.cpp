/*
 * Turns planned moves and raster segments into Marlin lines. WritePreamble has to run first, since
 * it fixes the units, the number of decimals and whether coordinates are relative, and the later
 * moves depend on all three. The moves share the last position, power and feed, and mostly write a
 * word only when its value has changed; a forced move writes them regardless. Positions advance by
 * the lengths actually written, not by those asked for, so rounding does not add up over a long
 * job.
 */
#include "gcode/protocol_marlin.h"

#include "foundation/point2.h"

#include <cmath>

// The Marlin lines, also written for LinuxCNC and SnapMaker: plain axis
// letters with a blank before the second word, the laser switched by its own
// command, and feeds on rapid moves too.

namespace {

// Marlin drops steps below its resolution; a relative step this small is
// not written at all.
constexpr double kMarlinRelativeStep = 0.005;

} // namespace

void Protocol_Marlin::WritePreamble(CutBuilder&, int originMode, QByteArray& out)
{
    // Has to come before unitMode and lengthFactor are used below.
    UpdateOutputUnits();
    if (unitMode >= 2) {
        out += "G20\n";
        coordDecimals = 4;
    } else {
        out += "G21\n";
        coordDecimals = 3;
    }
    switch (originMode) {
    case 1:
        // The user origin is approached in absolute coordinates, and only then does G91 make the
        // job relative to that point.
        out += "G90\nG0 X";
        AppendNumber(UserOriginX * lengthFactor, coordDecimals, out);
        out += " Y";
        AppendNumber(UserOriginY * lengthFactor, coordDecimals, out);
        AppendRapidFeed(out);
        out += '\n';
        out += "G91\n";
        relativeCoordinates = true;
        break;
    case 0:
        out += "G91\n";
        relativeCoordinates = true;
        break;
    default:
        out += "G90\n";
        relativeCoordinates = false;
        break;
    }
}

QByteArray Protocol_Marlin::GetReturnCommand(int originMode)
{
    QByteArray text = GetLaserCommand(false, true);
    if (originMode == 0) {
        // Back by the job's own words: a rotary axis turns back in the unit
        // and scale its moves took, and an axis it stands in for stays.
        text += "; return to starting pos\nG0 ";
        // The job ran in relative coordinates, so the way back is the negated position: from 30,
        // 12 it is -30, -12.
        double x = -currentX;
        double y = -currentY;
        AppendMarlinWords(true, x, true, y, text);
        AppendRapidFeed(text, x, y);
        text += '\n';
    } else if (originMode == 1 || originMode == 2) {
        text += "G90\n";
        if (EnableUserFinish) {
            text += "; return to user-defined finish pos\nG0 X";
            AppendNumber(UserFinishX * lengthFactor, coordDecimals, text);
            text += " Y";
            AppendNumber(UserFinishY * lengthFactor, coordDecimals, text);
            AppendRapidFeed(text);
            text += '\n';
        }
    }
    return text;
}

// Marlin takes the feed of a G0 from its F word, and F0 would stall the
// move; without a travel speed the firmware's own one is left in force. A
// move that turns the rotary axis gets the travel speed in its unit.
void Protocol_Marlin::AppendRapidFeed(QByteArray& out, double xStep, double yStep)
{
    // Written as a negated test so that zero, a negative speed and NaN all leave without an F
    // word.
    if (!(SkipWhiteSpeed > 0.0f))
        return;
    const float feed = MarlinFeedAt(SkipWhiteSpeed, xStep, yStep);
    out += " F";
    AppendFeed(feed, out);
    lastSpeed = feed;
}

QByteArray Protocol_Marlin::GetAirAssistCommand(bool on, const CutSetting*)
{
    return CoolantAirAssistCommand(on);
}

void Protocol_Marlin::SetLaserState(bool on, QByteArray& out, bool force)
{
    if (on) {
        // With inline power the value rides on the moves, so no line is written here. Otherwise a
        // line is due only when the power has changed or the caller forces it; 50 percent at a
        // scale of 255 gives S 127.5.
        if (MarlinUseInlinePower || !(std::fabs(currentPower - lastPower) >= kSamePosition || force))
            return;
        if (snapMakerHeader) {
            out += "M03 P";
            AppendNumber(currentPower, 1, out);
            out += ' ';
        } else {
            out += MarlinUseM3 ? "M03 " : "M106 ";
            if (MarlinToolIndex != 0) {
                out += 'P';
                out += char('0' + MarlinToolIndex);
                out += ' ';
            }
        }
        out += 'S';
        AppendNumber(currentPower / 100.0f * S_Scale, 3, out);
        out += '\n';
        lastPower = currentPower;
        return;
    }
    // An already dark laser needs no second off line unless it is forced.
    if (lastPower == 0.0f && !force)
        return;
    if (snapMakerHeader || MarlinUseInlinePower) {
        out += "M05";
    } else {
        out += MarlinUseM3 ? "M05" : "M106 S0";
        if (MarlinToolIndex != 0) {
            out += " P";
            out += char('0' + MarlinToolIndex);
        }
    }
    out += '\n';
    lastPower = 0.0f;
}

bool Protocol_Marlin::SnapMakerRotary() const
{
    // With the letter Y the second axis keeps its ordinary word, so the attachment's special
    // handling does not apply.
    return snapMakerHeader && rotaryOn && rotaryLetter != 'Y';
}

void Protocol_Marlin::AppendMarlinWords(bool writeX, double& x, bool writeY, double& y, QByteArray& out) const
{
    if (SnapMakerRotary()) {
        // The attachment turns with the X motion; the letter takes degrees.
        if (writeX) {
            out += rotaryLetter;
            const float written = AppendNumber(float(x * rotaryScale), 3, out);
            // The length is worked back from the number written. At a rotaryScale of 2, an x of 10
            // goes out as 20 degrees and comes back as 10; any rounding stays in x, so the
            // caller's position matches the output.
            x = double(written) / rotaryScale;
        }
        if (writeY) {
            out += " Y";
            y = double(AppendNumber(float(y * lengthFactor), coordDecimals, out)) / lengthFactor;
        }
        return;
    }
    if (writeX) {
        out += 'X';
        x = double(AppendNumber(float(x * lengthFactor), coordDecimals, out)) / lengthFactor;
    }
    if (writeY) {
        out += ' ';
        out += rotaryLetter;
        const double scaled = double(rotaryScale) * y;
        // An A word is an angle, so the inch or millimetre factor is left out; any other letter
        // takes a length and gets both factors.
        if (rotaryLetter == 'A') {
            y = double(AppendNumber(float(scaled), 3, out)) / rotaryScale;
        } else {
            y = double(AppendNumber(float(scaled * lengthFactor), coordDecimals, out)) / lengthFactor / rotaryScale;
        }
    }
}

bool Protocol_Marlin::TurnsRotary(double xStep, double yStep) const
{
    // On the attachment the B axis turns with X, while an ordinary A axis turns with Y.
    if (SnapMakerRotary())
        return rotaryLetter == 'B' && xStep != 0.0;
    return rotaryOn && rotaryLetter == 'A' && yStep != 0.0;
}

float Protocol_Marlin::MarlinFeed(double xStep, double yStep) const
{
    return MarlinFeedAt(currentSpeed, xStep, yStep);
}

float Protocol_Marlin::MarlinFeedAt(float speed, double xStep, double yStep) const
{
    // The steps are passed the other way round here, because X is the turning direction on this
    // attachment.
    if (SnapMakerRotary())
        return rotaryLetter == 'B' ? RotaryFeed(speed, yStep, xStep) : speed;
    return StepFeedAt(speed, xStep, yStep);
}

float Protocol_Marlin::EmitMove(int mode, const Point2& target, QByteArray& out, bool, float, bool force)
{
    double x = double(target.x) - outputOriginX;
    double y = double(target.y) - outputOriginY;
    if (!force && std::fabs(x - currentX) < kSamePosition && std::fabs(y - currentY) < kSamePosition)
        return float(currentX);
    const bool relative = relativeCoordinates;
    if (relative) {
        x -= currentX;
        y -= currentY;
        // A dropped step leaves currentX and currentY alone, so small steps collect. With targets
        // at 0.003 and then 0.006 from the last position, the first writes nothing and the second
        // writes 0.006.
        if (!force && std::fabs(x) < kMarlinRelativeStep && std::fabs(y) < kMarlinRelativeStep)
            return float(currentX);
    }

    const bool cut = mode == 1;
    // The laser command is a line of its own, so it has to be finished before the motion word
    // opens the next one.
    SetLaserState(cut, out, force);
    AppendMotionWord(cut, out);

    const bool writeX = force
        || (relative ? std::fabs(x) >= kMarlinRelativeStep : std::fabs(x - currentX) >= kSamePosition);
    const bool writeY = force
        || (relative ? std::fabs(y) >= kMarlinRelativeStep : std::fabs(y - currentY) >= kSamePosition);
    AppendMarlinWords(writeX, x, writeY, y, out);
    // An axis that was not written must not count as moved: its step is 0 in relative mode, and
    // its coordinate stays the old one in absolute mode.
    if (!writeX)
        x = relative ? 0.0 : currentX;
    if (!writeY)
        y = relative ? 0.0 : currentY;

    if (cut) {
        double u = 0.0;
        double v = 0.0;
        CutSteps(relative, writeX, x, y, u, v);
        AppendChangedFeed(MarlinFeed(u, v), force, out);
        if (MarlinUseInlinePower
            && (std::fabs(lastPower - currentPower) >= kSamePosition || force || ForceSValueOutput)) {
            out += " I S";
            AppendNumber(currentPower / 100.0f * S_Scale, 1, out);
            lastPower = currentPower;
        }
    } else {
        double u = 0.0;
        double v = 0.0;
        CutSteps(relative, writeX, x, y, u, v);
        // The travel feed is compared in the unit this step will use, so a change between turning
        // and straight moves writes a new F word.
        if (MarlinFeedAt(SkipWhiteSpeed, u, v) != lastSpeed || force)
            AppendRapidFeed(out, u, v);
    }
    return FinishMove(relative, x, y, out);
}

void Protocol_Marlin::EmitZMove(float z, QByteArray& out)
{
    WriteZMove(z, true, out);
}

// Works in steps from the last position whatever the coordinate mode, so it needs the relative
// mode set by the preamble. Blank stretches use the cutting motion word too, with the laser off or
// at S0, and the rapid flag is ignored.
void Protocol_Marlin::EmitRasterSegment(int mode, const Point2& target, QByteArray& out, bool)
{
    double dx = double(target.x) - outputOriginX - currentX;
    double dy = double(target.y) - outputOriginY - currentY;
    if (std::fabs(dx) < kSamePosition && std::fabs(dy) < kSamePosition)
        return;
    if (std::fabs(dx) < kMarlinRelativeStep && std::fabs(dy) < kMarlinRelativeStep)
        return;

    const bool lit = mode == 1;
    if (!MarlinUseInlinePower) {
        if (!lit)
            SetLaserState(false, out, false);
        else if (std::fabs(currentPower - lastPower) >= kSamePosition)
            SetLaserState(true, out, false);
    }
    AppendMotionWord(true, out);

    const bool writeX = std::fabs(dx) >= kMarlinRelativeStep;
    const bool writeY = std::fabs(dy) >= kMarlinRelativeStep;
    AppendMarlinWords(writeX, dx, writeY, dy, out);
    if (!writeX)
        dx = 0.0;
    if (!writeY)
        dy = 0.0;

    // Only a blank step longer than 1 mm on some axis is worth speeding up. At a current speed of
    // 50 and a skip speed of 100, a 5 mm gap runs at 100 and a 0.8 mm gap stays at 50.
    const bool fastSkip = !lit && (std::fabs(dx) > 1.0 || std::fabs(dy) > 1.0) && SkipWhiteFlag
        && SkipWhiteSpeed > currentSpeed;
    // A step that turns the rotary axis, lit or blank, takes its feed in the
    // rotary's unit, at the skip speed over a fast skip.
    const float feed = MarlinFeedAt(fastSkip ? SkipWhiteSpeed : currentSpeed, dx, dy);
    const bool turnsRotary = TurnsRotary(dx, dy);
    if (!fastSkip && std::fabs(lastSpeed - feed) >= kSamePosition) {
        out += " F";
        AppendFeed(feed, out);
        lastSpeed = feed;
    }
    if (MarlinUseInlinePower) {
        if (!lit) {
            out += " I S0";
            lastPower = 0.0f;
        } else if (std::fabs(lastPower - currentPower) >= kSamePosition) {
            out += " I S";
            AppendNumber(currentPower / 100.0f * S_Scale, 1, out);
            lastPower = currentPower;
        }
    }
    // On straight steps the feed is only ever raised, so a faster one already in force is kept. A
    // turning step has its feed in another unit, where larger does not mean faster, so any
    // difference is written.
    if (fastSkip && (turnsRotary ? std::fabs(lastSpeed - feed) >= kSamePosition : lastSpeed < feed)) {
        out += " F";
        AppendFeed(feed, out);
        lastSpeed = feed;
    }
    out += '\n';
    // Both steps now hold the lengths written, or 0 for an axis left out. If 10.0004 went out as
    // 10, the missing 0.0004 is part of the next step.
    currentX += dx;
    currentY += dy;
}
