/*
 * Writes vector moves and raster segments as G0 and G1 lines, putting M03 or M05 in front when the
 * laser state has to change. Both methods work from the shared current position, motionState and
 * lastPower, so they must be called in output order.
 */
#include "gcode/protocol_cancam.h"

#include "foundation/point2.h"

#include <cmath>

// CanCam controllers switch the laser by command around every move and take
// no S words; they ignore steps finer than a hundredth.

namespace {

constexpr double kCanCamSame = 0.01;
constexpr double kCanCamRelativeStep = 0.005;

} // namespace

float Protocol_CanCam::EmitMove(int mode, const Point2& target, QByteArray& out, bool, float, bool force)
{
    double x = double(target.x) - outputOriginX;
    double y = double(target.y) - outputOriginY;
    // The position stays put when a move is skipped, so small steps add up: three of 0.004 reach
    // 0.012 and the third is written.
    if (!force && std::fabs(x - currentX) < kCanCamSame && std::fabs(y - currentY) < kCanCamSame)
        return float(currentX);
    const bool relative = relativeCoordinates;
    if (relative) {
        x -= currentX;
        y -= currentY;
    }

    const bool cut = mode == 1;
    if (cut) {
        // motionState holds the last G word's kind, so a run of cuts gets one M03, not one per
        // line.
        if (motionState != 1)
            out += GetLaserCommand(true, true);
        out += "G1";
        motionState = 1;
    } else {
        if (motionState != 0)
            out += GetLaserCommand(false, true);
        out += "G0";
        motionState = 0;
    }

    const bool writeX = AppendMoveWords(relative, force, kCanCamRelativeStep, kCanCamSame, x, y, out);
    if (cut) {
        lastPower = currentPower;
        double xStep = 0.0;
        double yStep = 0.0;
        CutSteps(relative, writeX, x, y, xStep, yStep);
        AppendChangedFeed(StepFeed(xStep, yStep), force, out);
    }
    return FinishMove(relative, x, y, out);
}

void Protocol_CanCam::EmitRasterSegment(int mode, const Point2& target, QByteArray& out, bool rapidAllowed)
{
    const double dx = double(target.x) - outputOriginX - currentX;
    const double dy = double(target.y) - outputOriginY - currentY;
    if (std::fabs(dx) < kCanCamRelativeStep && std::fabs(dy) < kCanCamRelativeStep)
        return;

    const bool lit = mode == 1;
    if (lit || !rapidAllowed) {
        if (std::fabs(currentPower - lastPower) >= kCanCamSame)
            out += GetLaserCommand(currentPower != 0.0f, true);
        out += "G1";
        motionState = 1;
    } else {
        if (motionState != 0)
            out += GetLaserCommand(false, true);
        out += "G0";
        motionState = 0;
    }

    double wx = 0.0;
    double wy = 0.0;
    AppendRasterStepWords(dx, dy, lit, kCanCamRelativeStep, kCanCamSame, wx, wy, out);
    // Storing 0 after an unlit segment makes the next lit one, say at 0.5, differ from lastPower
    // and send M03 again.
    lastPower = lit ? currentPower : 0.0f;
    out += '\n';
    // Advancing by the step reported back, not by dx and dy, carries any difference into the next
    // segment.
    currentX += wx;
    currentY += wy;
}
