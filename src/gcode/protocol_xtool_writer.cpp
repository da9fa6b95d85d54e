// The xTool job writer: header, preamble, one block per plan entry with
// layer and pass comments, vector moves or relative raster lines, Z moves
// and delays, the return block and the motors-off word.

#include "gcode/protocol_xtool.h"

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/point2.h"
#include "foundation/productinfo.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"
#include "planning/cutbuilder.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kReservedJobBytes = 1 << 20;
// The same threshold also decides whether a power, and in raster lines a feed, counts as
// unchanged, so altering it affects more than positions.
constexpr double kSamePosition = 0.0025;   // mm; closer counts as unchanged
// Steps below this are held back, not lost: the tracked position stays where it was, so two
// successive relative moves of 0.003 mm come out as one step of 0.006.
constexpr double kMinStep = 0.005;         // mm; shorter relative steps are not written
// Must stay negative so that it cannot equal a real vertex index; WriteOvercut relies on this with
// its lastVertex >= 0 test.
constexpr int kNoVertex = -1;

// Feeds the header comment of the job and nothing else; an unknown mode is named there but does
// not stop the job.
QByteArray OriginModeText(int mode)
{
    switch (mode) {
    case 0:
        return QByteArrayLiteral("current position");
    case 1:
        return QByteArrayLiteral("user origin");
    case 2:
        return QByteArrayLiteral("absolute coords");
    default:
        return QByteArrayLiteral("origin type unset (error)");
    }
}

// Prefers the name held by the running application and falls back to the product name when there
// is no AppState or its name is empty.
QByteArray ApplicationDisplayName()
{
    if (AppState* app = AppState::Current())
        if (!app->ApplicationDisplayName.isEmpty())
            return app->ApplicationDisplayName.toUtf8();
    return ProductInfo::DisplayName().toUtf8();
}

// Maps a vertex's c0x to a power in percent on the line base + span * c0x. With base 10 and span
// 50, c0x 0 gives 10, 0.5 gives 35 and 1 gives 60.
struct EntryPower
{
    float base = 0.0f;
    float span = 0.0f;
    float At(const PathVertex& v) const { return span * v.c0x + base; }
};

} // namespace

// Appends to out without clearing it. The order matters: rotary setup and output origin come
// before any coordinate, the preamble fixes relativeCoordinates for what follows, and the body
// tracks the position that the return block later negates. The result is true even when
// WriteJobBody has skipped entries; those show up only in the log.
bool Protocol_XTool::GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int)
{
    out.reserve(kReservedJobBytes);
    UpdateOutputUnits();
    // Has to precede all motion text, since the moves read the rotary letter and scale, and
    // RotaryFeed reads the circumference.
    SetUpRotary(options);

    outputOriginX = options.originX;
    outputOriginY = options.originY;
    // The origin is subtracted from plan points later, so lowering it by the offset moves the
    // output up by that offset. With origin 10 and offset 2 the origin becomes 8, and a plan x of
    // 15 is written as 7 instead of 5.
    if (deviceProfile && deviceProfile->EnableProcessOffset) {
        outputOriginX -= deviceProfile->ProcessOffsetX;
        if (!rotaryOn)
            outputOriginY -= deviceProfile->ProcessOffsetY;
    }

    Rect2 bounds = plan.GetBounds();
    // A job from the current position has its bounds stated relative to the output origin; in the
    // other modes they stay in plan coordinates. This changes the header text, not the moves.
    if (options.originMode == 0) {
        bounds.x -= outputOriginX;
        bounds.y -= outputOriginY;
    }
    out += "; ";
    out += ApplicationDisplayName();
    out += "\n; ";
    out += GetName().toUtf8();
    out += " device profile, ";
    out += OriginModeText(options.originMode);
    out += "\n; Bounds: X";
    AppendNumber(bounds.x, 2, out);
    out += " Y";
    AppendNumber(bounds.y, 2, out);
    out += " to X";
    AppendNumber(bounds.x + bounds.w, 2, out);
    out += " Y";
    AppendNumber(bounds.y + bounds.h, 2, out);
    out += '\n';

    QString script;
    if (deviceProfile && deviceProfile->GetString(QStringLiteral("StartGCode"), script) && !script.isEmpty()) {
        out += "\n;USER START SCRIPT\n";
        out += script.toUtf8();
        out += "\n;USER START SCRIPT\n\n";
    }

    // Sets relativeCoordinates, which the G90 decision just below, the Z handling in WriteJobBody
    // and the moves themselves depend on.
    WritePreamble(plan, options.originMode, out);

    const bool shifted = rotaryOn && rotaryLetter != 'Y';
    const float offsetX = deviceProfile ? deviceProfile->ProcessOffsetX : 0.0f;
    const float offsetY = deviceProfile ? deviceProfile->ProcessOffsetY : 0.0f;
    if (shifted) {
        out += "\nG91\nG0 X";
        out += QByteArray::number(double(offsetX), 'g', 6);
        out += " Y";
        out += QByteArray::number(double(offsetY), 'g', 6);
        out += '\n';
        // The shift is relative; a job in absolute coordinates must not
        // run its moves as steps from there.
        if (!relativeCoordinates)
            out += "G90\n";
    }

    WriteJobBody(plan, options, out);

    // The shift is not part of currentX and currentY, so it has to be taken back before the return
    // block, which works from those two. G91 stays in force afterwards: mode 0 needs it for its
    // return move, and modes 1 and 2 write their own G90.
    if (shifted) {
        out += "\nG91\nG0 X";
        out += QByteArray::number(double(-offsetX), 'g', 6);
        out += " Y";
        out += QByteArray::number(double(-offsetY), 'g', 6);
        out += '\n';
    }

    AppendReturnCommand(plan, options.originMode, out);

    // The string is shared with the start script, so it is emptied to keep that text from being
    // written again as the end script.
    script.clear();
    if (deviceProfile && deviceProfile->GetString(QStringLiteral("EndGCode"), script) && !script.isEmpty()) {
        out += "\n;USER END SCRIPT\n";
        out += script.toUtf8();
        out += "\n;USER END SCRIPT\n";
    }
    // Comes after the return block and the end script, because both may still need powered motors
    // to move.
    out += "M18\n";
    return true;
}

// Puts the machine into a known state and decides between relative and absolute output.
// relativeCoordinates must match the last G90 or G91 written here, or the moves that follow would
// be read in the wrong sense. An unknown mode writes neither word and leaves the flag as it was.
void Protocol_XTool::WritePreamble(CutBuilder&, int originMode, QByteArray& out)
{
    out += "M9 S0 N0\nM101\nM17 S1\nM106 S0\nM3 S0\n";
    motionState = 0;
    out += "G0 F3000\n";
    AppendUnitLine(out);
    switch (originMode) {
    case 0:
        out += "G91\n";
        relativeCoordinates = true;
        break;
    case 1:
        // The user origin is an absolute position, so the machine homes and goes there under G90
        // first. The switch to G91 afterwards makes that point the zero of the job.
        out += "M28\nG90\nG0 X";
        AppendNumber(UserOriginX * lengthFactor, coordDecimals, out);
        out += " Y";
        AppendNumber(UserOriginY * lengthFactor, coordDecimals, out);
        out += "\nG91\n";
        relativeCoordinates = true;
        break;
    case 2:
        out += "M28\nG90\n";
        relativeCoordinates = false;
        break;
    default:
        break;
    }
}

void Protocol_XTool::AppendReturnCommand(CutBuilder&, int originMode, QByteArray& out)
{
    out += GetReturnCommand(originMode);
}

QByteArray Protocol_XTool::GetReturnCommand(int originMode)
{
    // Power goes to zero before anything else, so the travel below does not start with the last
    // cut's S value in force.
    QByteArray out("G1 S0\n");
    out += GetLaserCommand(false, false);
    bool enableZ = false;
    if (deviceProfile)
        deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
    if (originMode != 2 && enableZ && SupportsZAxis())
        EmitZMove(0.0f, out);
    if (originMode == 0) {
        out += "; return to starting pos\nG0 X";
        // The body counts its position from 0,0 at the job start, so the negated position is the
        // relative step home: ending at X 12.5 gives X-12.5. This needs G91, which mode 0 has kept
        // since the preamble.
        AppendNumber(float(-currentX) * lengthFactor, coordDecimals, out);
        out += rotaryLetter;
        AppendNumber(float(-currentY) * rotaryScale * lengthFactor, coordDecimals, out);
        out += '\n';
    } else if (originMode == 1 || originMode == 2) {
        // Needed even after a relative job, since the finish position is absolute; without a user
        // finish position the head stays where the job ended.
        out += "G90\n";
        if (EnableUserFinish) {
            out += "; return to user-defined finish pos\nG0 X";
            AppendNumber(UserFinishX * lengthFactor, coordDecimals, out);
            out += " Y";
            AppendNumber(UserFinishY * lengthFactor, coordDecimals, out);
            out += '\n';
        }
    }
    return out;
}

float Protocol_XTool::RotaryFeed(double dx, double a) const
{
    return RotaryFeed(dx, a, currentSpeed);
}

// Turns a surface speed into the feed for a move of dx mm and a degrees. With circumference 180, a
// = 8 covers 4 mm; with dx = 3 the path is 5 mm, which at speed 10 takes 0.5 s, so the feed is 3 /
// 0.5 = 6. With dx = 0 the same turn takes 0.4 s and the feed is 8 / 0.4 = 20 degrees per second.
float Protocol_XTool::RotaryFeed(double dx, double a, float speed) const
{
    if (a == 0.0)
        return speed;
    const double surface = a * circumference / 360.0;
    const double length = std::sqrt(dx * dx + surface * surface);
    // Both lower limits keep the divisions here and below from dividing by zero when the speed or
    // the path length is zero.
    const double time = std::max(0.000001, length / std::max(double(speed), 0.000001));
    return float(dx != 0.0 ? std::fabs(dx) / time : std::fabs(a) / time);
}

// Writes one G0 or G1 to a plan point, as a step under G91 or a target under G90, and leaves out
// axes, S and F that have not changed. With force both axes are written even for a zero step. A
// suppressed move leaves currentX and currentY untouched, so its distance is carried into the next
// one.
void Protocol_XTool::EmitMove(int mode, const Point2& point, QByteArray& out, bool force)
{
    double dx = double(point.x) - outputOriginX;
    double dy = double(point.y) - outputOriginY;
    if (!force && std::fabs(dx - currentX) < kSamePosition && std::fabs(dy - currentY) < kSamePosition)
        return;
    const bool relative = relativeCoordinates;
    double tolerance = kSamePosition;
    double movedX = std::fabs(dx - currentX);
    double movedY = std::fabs(dy - currentY);
    if (relative) {
        dx -= currentX;
        dy -= currentY;
        if (!force && std::fabs(dx) < kMinStep && std::fabs(dy) < kMinStep)
            return;
        tolerance = kMinStep;
        movedX = std::fabs(dx);
        movedY = std::fabs(dy);
    }
    out += mode == 1 ? "G1 " : "G0 ";
    motionState = mode == 1 ? 1 : 0;

    // Values for an axis that is not written: no travel in relative mode, the old coordinate in
    // absolute mode.
    double takenX = relative ? 0.0 : currentX;
    double takenY = relative ? 0.0 : currentY;
    if (force || movedX >= tolerance) {
        out += 'X';
        // The position follows the rounded number, not the wanted one, so rounding does not add
        // up. At three decimals in millimetres, a target of 0.3334 is written as 0.333; the next
        // target 0.6668 then gives a step of 0.3338, written as 0.334, and the position is 0.667.
        takenX = double(AppendNumber(float(dx) * lengthFactor, coordDecimals, out)) / lengthFactor;
    }
    double writtenA = 0.0;
    if (force || movedY >= tolerance) {
        out += rotaryLetter;
        // A is written in degrees, so it has three decimals and no length factor; dividing by
        // rotaryScale brings it back to plan millimetres for tracking.
        if (rotaryLetter == 'A') {
            writtenA = AppendNumber(float(dy) * rotaryScale, 3, out);
            takenY = writtenA / rotaryScale;
        } else {
            takenY = double(AppendNumber(float(dy) * rotaryScale * lengthFactor, coordDecimals, out)) / lengthFactor
                     / rotaryScale;
        }
    }
    if (mode == 1) {
        // S and F belong to cuts alone. A G0 leaves lastPower and lastFeed as they were, so the
        // next cut still compares with what was last written.
        if (force || ForceSValueOutput || std::fabs(currentPower - lastPower) >= kSamePosition) {
            out += 'S';
            AppendPower(currentPower, out);
            lastPower = currentPower;
        }
        // Must be worked out before currentX and currentY are updated at the end, because in
        // absolute mode the distance is the written target minus the old position.
        float feed = currentSpeed;
        if (rotaryOn && rotaryLetter == 'A') {
            // The turn of this move: in absolute mode the written A is where
            // the axis goes, not how far.
            const double turn = relative ? writtenA : (takenY - currentY) * rotaryScale;
            feed = RotaryFeed(relative ? takenX : takenX - currentX, turn);
        }
        if (force || std::fabs(feed - lastFeed) > 0.01f) {
            out += 'F';
            AppendFeed(feed, out);
            lastFeed = feed;
        }
    }
    out += '\n';
    if (relative) {
        currentX += takenX;
        currentY += takenY;
    } else {
        currentX = takenX;
        currentY = takenY;
    }
}

// Writes steps measured from the tracked position whatever relativeCoordinates says, so G91 must
// be in force; WriteRasterPass sees to that. A lit step is G1; a blank one is G0, or G1 with S0
// when force is set.
void Protocol_XTool::EmitRasterSegment(int mode, const Point2& point, QByteArray& out, bool force)
{
    const double x = double(point.x) - outputOriginX;
    const double y = double(point.y) - outputOriginY;
    if (std::fabs(x - currentX) < kSamePosition && std::fabs(y - currentY) < kSamePosition)
        return;
    const double dx = x - currentX;
    const double dy = y - currentY;
    if (std::fabs(dx) < kMinStep && std::fabs(dy) < kMinStep)
        return;
    const bool lit = mode == 1;
    out += lit || force ? "G1 " : "G0 ";
    motionState = lit || force ? 1 : 0;

    double wx = 0.0;
    double wy = 0.0;
    double writtenA = 0.0;
    if (std::fabs(dx) >= kMinStep) {
        out += 'X';
        wx = double(AppendNumber(float(dx) * lengthFactor, coordDecimals, out)) / lengthFactor;
    }
    if (std::fabs(dy) >= kMinStep) {
        out += rotaryLetter;
        if (rotaryLetter == 'A') {
            writtenA = AppendNumber(float(dy) * rotaryScale, 3, out);
            wy = writtenA / rotaryScale;
        } else {
            wy = double(AppendNumber(float(dy) * rotaryScale * lengthFactor, coordDecimals, out)) / lengthFactor
                 / rotaryScale;
        }
    }
    if (motionState == 1) {
        // Applies to forced blank steps longer than 1 mm on at least one axis. With currentSpeed
        // 100 and SkipWhiteSpeed 300, a 5 mm gap runs at 300, and the next lit step sees the
        // changed lastFeed and writes the feed for 100 again.
        const bool skipWhite = !lit && (std::fabs(dx) > 1.0 || std::fabs(dy) > 1.0) && SkipWhiteFlag
                               && SkipWhiteSpeed > currentSpeed;
        // A step that turns the rotary A axis, lit or blank, takes its feed
        // in degrees; the controller would read a length feed as one.
        const bool turnsA = rotaryOn && rotaryLetter == 'A' && writtenA != 0.0;
        if (skipWhite && !turnsA) {
            if (SkipWhiteSpeed > lastFeed) {
                out += 'F';
                AppendFeed(SkipWhiteSpeed, out);
                lastFeed = SkipWhiteSpeed;
            }
        } else {
            float feed = currentSpeed;
            if (turnsA)
                feed = RotaryFeed(wx, writtenA, skipWhite ? SkipWhiteSpeed : currentSpeed);
            if (std::fabs(feed - lastFeed) >= kSamePosition) {
                out += 'F';
                AppendFeed(feed, out);
                lastFeed = feed;
            }
        }
        // S0 is written on every blank G1, since the power of the previous lit step would
        // otherwise stay in force. Recording 0 makes the next lit step write its own S.
        if (!lit) {
            out += "S0";
            lastPower = 0.0f;
        } else if (std::fabs(currentPower - lastPower) >= kSamePosition) {
            out += 'S';
            AppendPower(currentPower, out);
            lastPower = currentPower;
        }
    }
    out += '\n';
    currentX += wx;
    currentY += wy;
}

// Takes a target height, not a step. Without RelativeZOnly the height is written as it is; with
// it, the difference from currentZ is written under G91, and G90 is restored if the job is
// absolute. Nothing is written when the rotary uses the letter Z.
void Protocol_XTool::EmitZMove(float z, QByteArray& out)
{
    if (rotaryLetter == 'Z')
        return;
    double value = z;
    if (RelativeZOnly) {
        // Steps are rounded to 0.01 mm and currentZ advances by the rounded step, so the remainder
        // carries over. From 0, a target of 1.004 steps 1.00; a following target of 2.008 then
        // steps 1.01.
        value = std::round((double(z) - currentZ) * 100.0) / 100.0;
        if (value == 0.0)
            return;
        if (!relativeCoordinates)
            out += "G91\n";
    } else if (std::fabs(double(z) - currentZ) < kSamePosition) {
        return;
    }
    out += "G0 Z";
    AppendNumber(float(value) * lengthFactor, coordDecimals, out);
    out += '\n';
    motionState = 0;
    if (RelativeZOnly) {
        currentZ += value;
        if (!relativeCoordinates)
            out += "G90\n";
    } else {
        currentZ = z;
    }
}

// Burns in place: power is set, the machine dwells for the given milliseconds, then power is cut
// and the usual laser mode word is restored.
void Protocol_XTool::EmitPulse(float power, float durationMs, QByteArray& out)
{
    out += "M3\nG1 F100 S";
    AppendPower(power, out);
    out += "\nG4 P";
    AppendNumber(durationMs, 0, out);
    out += "\nG1 S0\nG0\n";
    out += GetLaserModeWord();
    out += '\n';
    motionState = 0;
    lastPower = 0.0f;
    // The F100 above has replaced the job's feed, so an impossible value makes the next cut write
    // its own.
    lastFeed = -1.0f;
}

void Protocol_XTool::SetLaserState(bool, QByteArray&, bool) {}

void Protocol_XTool::WriteDelay(float delayMs, QByteArray& out)
{
    // Written as a negated comparison so that a NaN is dropped along with zero and negative
    // delays.
    if (!(delayMs > 0.0f))
        return;
    // A bare G0 ends the burning motion mode first, so the machine does not dwell with G1 and the
    // last power still active.
    if (motionState == 1) {
        out += "G0\n";
        motionState = 0;
    }
    out += "G4 P";
    AppendNumber(delayMs, 0, out);
    out += '\n';
}

// Expects WritePreamble to have run, with the head at the job's zero. Per entry the order is:
// layer comment and air assist, travel to the start, laser mode, Z, start delay, passes, end
// delay. Entries without a layer, of another shape type, without primitives or with bad indices
// are passed over.
void Protocol_XTool::WriteJobBody(CutBuilder& plan, JobOutputOptions& options, QByteArray& out)
{
    forcedConstantPower = false;
    currentX = 0;
    currentY = 0;
    // Negative values match no real feed or power, so the first cut writes both F and S.
    lastFeed = -1.0f;
    lastPower = -1.0f;
    motionState = -1;

    bool enableZ = false;
    if (deviceProfile) {
        deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
        deviceProfile->GetBool(QStringLiteral("RelativeZOnly"), RelativeZOnly);
        deviceProfile->GetBool(QStringLiteral("NegativeZ"), NegativeZ);
    }
    // Under G91 an absolute height would be run as a step, so a relative job forces relative Z as
    // well.
    if (relativeCoordinates)
        RelativeZOnly = true;
    // Far from any working height, so that the first absolute Z move is not taken for unchanged
    // and left out.
    if (!RelativeZOnly)
        currentZ = -10000;
    const float zSign = NegativeZ ? -1.0f : 1.0f;
    const bool writeZ = enableZ && SupportsZAxis();
    const DisplayUnits& units = CurrentDisplayUnits();

    const CutSetting* previousLayer = nullptr;
    const CutSetting* commentLayer = nullptr;
    int commentPass = -1;
    int index = -1;
    for (Shape* shape : plan.shapes) {
        // Counted before any check, so the index is the place in the plan even across empty
        // entries; resumeShape is compared with that place.
        ++index;
        if (!shape || (options.resumeEnabled && index < options.resumeShape))
            continue;
        CutSetting* layer = shape->layer;
        if (!layer) {
            qDebug("xTool job: plan entry %d has no layer; skipped", index);
            continue;
        }
        currentCutSetting = layer;
        const SubLayer& sub = layer->GetSubLayer();
        if (layer != previousLayer) {
            out += "; ";
            out += CutTypeKey(sub.type).toUtf8();
            out += " @ ";
            AppendNumber(sub.speed * units.speedFactor, coordDecimals, out);
            out += ' ';
            out += units.speedLabel.toUtf8();
            out += ", ";
            AppendNumber(sub.maxPower, 1, out);
            out += "% power\n";
            out += GetAirAssistCommand(sub.runBlower, layer);
        }
        previousLayer = layer;
        currentSpeed = sub.speed;

        EntryPower power;
        if (layer->IsImage() && layer->ditherMode == ImageMode::Grayscale)
            power.base = sub.minPower;
        // powerScale acts on the part above the base alone. Grayscale with minimum 10, maximum 60
        // and scale 0.5 gives span 25, so powers run from 10 to 35; other modes start from 0 and
        // would reach 30.
        power.span = shape->powerScale * (sub.maxPower - power.base);
        const float startDelay = layer->HasLine() ? sub.startDelay : 0.0f;
        const float endDelay = layer->HasLine() ? sub.endDelay : 0.0f;

        if (shape->GetType() != ShapeType::Path) {
            qDebug("Hit a non-PathShape entry in the group??");
            continue;
        }
        PathShape* path = static_cast<PathShape*>(shape);
        const int primCount = path->prims.Size();
        if (primCount == 0)
            continue;
        // Has to pass before the first access below, since verts is indexed straight from the
        // primitives from here on.
        if (!path->HasValidIndices()) {
            qWarning("xTool job: plan entry %d names vertices it does not have; skipped", index);
            continue;
        }

        // Forced, so each entry written states both axes even if the head is already there. Being
        // a G0, it also leaves the burning mode before the laser word, Z move and start delay.
        EmitMove(0, path->verts[path->prims[0].p0].Pos(), out, true);
        if (sub.forceConstantPower != forcedConstantPower) {
            forcedConstantPower = sub.forceConstantPower;
            out += GetLaserCommand(true, true);
        }
        if (writeZ)
            EmitZMove((options.zReference - sub.zOffset) * zSign, out);
        WriteDelay(startDelay, out);

        const bool raster = layer->IsImage() || layer->HasFill();
        const bool backwardEvenPasses = !path->IsSingleClosedLoop();
        const bool resumeEntry = options.resumeEnabled && index == options.resumeShape;
        // Reset per entry but kept across passes: a pass that begins at the vertex where the last
        // one ended needs no travel move.
        int lastVertex = kNoVertex;
        for (int pass = 0; pass < sub.numPasses; ++pass) {
            if (resumeEntry && pass < options.resumePass)
                continue;
            if (layer != commentLayer || pass != commentPass) {
                out += "; Layer ";
                out += layer->name.toUtf8();
                if (sub.numPasses > 1) {
                    out += " Pass ";
                    out += QByteArray::number(pass + 1);
                    out += " of ";
                    out += QByteArray::number(sub.numPasses);
                }
                out += '\n';
                commentLayer = layer;
                commentPass = pass;
            }
            // The first pass repeats the height set above and so writes nothing. With reference
            // 10, offset 1 and 0.5 per pass the heights are 9, 8.5 and 8; NegativeZ flips them to
            // -9, -8.5 and -8.
            if (writeZ)
                EmitZMove((options.zReference - sub.zOffset - float(pass) * sub.zPerPass) * zSign, out);
            int first = 0;
            // The limit includes primCount itself, which makes the resumed pass write no
            // primitives.
            if (resumeEntry && pass == options.resumePass)
                first = qBound(0, options.resumePrimitive, primCount);
            if (raster) {
                WriteRasterPass(*path, first, power.base, power.span, lastVertex, out);
            } else {
                // The second, fourth and further even passes over an open path run from its end
                // back, starting where the previous pass stopped. A single closed loop ends at its
                // start, so it keeps its direction.
                const bool backward = backwardEvenPasses && (pass % 2) == 1;
                WriteVectorPass(*path, first, power.base, power.span, backward, lastVertex, out);
            }
            if (pass == sub.numPasses - 1 && sub.overcut > 0.0f && path->IsClosed())
                WriteOvercut(*path, sub.overcut, power.base, power.span, lastVertex, out);
        }
        WriteDelay(endDelay, out);
        if (writeZ && !OptimizeZ)
            EmitZMove(zSign * options.zReference, out);
    }
    // With OptimizeZ the height is kept between entries and the return to the reference happens
    // once, here; otherwise it was done after each entry.
    if (writeZ && OptimizeZ && !plan.shapes.isEmpty())
        EmitZMove(zSign * options.zReference, out);
    out += GetAirAssistCommand(false, nullptr);
    forcedConstantPower = false;
}

// Travels only where a primitive does not continue from lastVertex. Vertices are compared by
// index, and EmitMove drops the travel if two different ones share a position. The power of a cut
// is that of the vertex it ends on, which is p0 when running backward.
void Protocol_XTool::WriteVectorPass(PathShape& path, int first, float base, float span, bool backward,
                                     int& lastVertex, QByteArray& out)
{
    const EntryPower power{base, span};
    const int count = path.prims.Size();
    if (!backward) {
        for (int i = first; i < count; ++i) {
            const PathPrim& prim = path.prims[i];
            if (prim.p0 != lastVertex) {
                currentPower = power.base;
                EmitMove(0, path.verts[prim.p0].Pos(), out, false);
            }
            const PathVertex& end = path.verts[prim.p1];
            currentPower = power.At(end);
            EmitMove(1, end.Pos(), out, false);
            lastVertex = prim.p1;
        }
        return;
    }
    for (int i = count - 1; i >= first; --i) {
        const PathPrim& prim = path.prims[i];
        if (prim.p1 != lastVertex) {
            currentPower = power.base;
            EmitMove(0, path.verts[prim.p1].Pos(), out, false);
        }
        const PathVertex& end = path.verts[prim.p0];
        currentPower = power.At(end);
        EmitMove(1, end.Pos(), out, false);
        lastVertex = prim.p0;
    }
}

// Goes on around the closed path from its first primitive until the overcut length is used up,
// wrapping round if it exceeds the loop.
void Protocol_XTool::WriteOvercut(PathShape& path, float overcut, float base, float span, int& lastVertex,
                                  QByteArray& out)
{
    const EntryPower power{base, span};
    const int count = path.prims.Size();
    Point2 from = lastVertex >= 0 ? path.verts[lastVertex].Pos() : path.verts[path.prims[0].p0].Pos();
    float left = overcut;
    // A loop whose segments have no length would never use the overcut up.
    int emptyInARow = 0;
    for (int i = 0; left > 0.0f && emptyInARow < count; i = (i + 1) % count) {
        const PathPrim& prim = path.prims[i];
        if (prim.p0 != lastVertex) {
            currentPower = power.base;
            from = path.verts[prim.p0].Pos();
            EmitMove(0, from, out, false);
        }
        const PathVertex& endVertex = path.verts[prim.p1];
        currentPower = power.At(endVertex);
        Point2 to = endVertex.Pos();
        const float length = (to - from).Length();
        if (!(length > 0.0f)) {
            ++emptyInARow;
        } else {
            emptyInARow = 0;
            // The last segment is cut in part. With overcut 3 and segments of 2 and 5 mm, the
            // first is run whole, leaving 1, and the second stops at 1 / 5 of its length.
            if (left < length) {
                to = Point2::Lerp(from, to, left / length);
                left = 0.0f;
            } else {
                left -= length;
            }
        }
        EmitMove(1, to, out, false);
        lastVertex = prim.p1;
        from = to;
    }
}

void Protocol_XTool::WriteRasterPass(PathShape& path, int first, float base, float span, int& lastVertex,
                                     QByteArray& out)
{
    const EntryPower power{base, span};
    // An absolute job is switched to G91 for this pass and back to G90 after it. Tracking needs no
    // correction, as EmitRasterSegment adds its steps to the same currentX and currentY that
    // absolute moves use.
    const bool bracket = !relativeCoordinates;
    if (bracket)
        out += "G91\n";
    const int count = path.prims.Size();
    bool blankToSinglePoint = false;
    for (int i = first; i < count; ++i) {
        const PathPrim& prim = path.prims[i];
        // A primitive with the same vertex at both ends burns nothing, since its lit step has no
        // length; it serves as a stop for blank travel.
        const bool singlePoint = prim.p0 == prim.p1;
        if (prim.p0 != lastVertex) {
            currentPower = power.base;
            // With UseG0ForOverscan both the blank step into a single point and the blank step out
            // of it are forced, which makes them G1 with S0; blankToSinglePoint carries that over
            // to the second one. With skipWhiteAtZeroSpeed every blank step is forced.
            const bool forced = skipWhiteAtZeroSpeed || (UseG0ForOverscan && (singlePoint || blankToSinglePoint));
            EmitRasterSegment(0, path.verts[prim.p0].Pos(), out, forced);
            blankToSinglePoint = singlePoint;
        }
        const PathVertex& end = path.verts[prim.p1];
        currentPower = power.At(end);
        EmitRasterSegment(1, end.Pos(), out, false);
        lastVertex = prim.p1;
    }
    if (bracket)
        out += "G90\n";
}
