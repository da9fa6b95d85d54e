#include "gcode/protocol_gcode.h"

#include "foundation/point2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Clustered raster lines: a run of equal steps along one direction, each
// with its own power, goes out as one move with the powers as a list
// ("G1 X0.4S500:520:0:480"). A firmware that reads such lists takes far
// fewer lines per image.

namespace {

constexpr double kClusterTolerance = 0.002;
// Below this an axis counts as not moving at all when ratios are taken.
constexpr double kNoMovement = 1e-6;

// The ratio of a to b per axis where b moves; false when the axes disagree
// or nothing moves.
bool AxisRatio(double ax, double ay, double bx, double by, double& ratio)
{
    const bool hasX = std::fabs(bx) > kNoMovement;
    const bool hasY = std::fabs(by) > kNoMovement;
    if (!hasX && !hasY)
        return false;
    const double gx = hasX ? ax / bx : 0.0;
    const double gy = hasY ? ay / by : 0.0;
    if (hasX && hasY && std::fabs(gx - gy) > kClusterTolerance)
        return false;
    ratio = hasX ? gx : gy;
    return true;
}

// 1 to 4 when the ratio is that whole number within the tolerance, else 0.
int WholeRatio(double ratio)
{
    for (int n = 1; n <= 4; ++n)
        if (std::fabs(ratio - n) <= kClusterTolerance)
            return n;
    return 0;
}

} // namespace

bool Protocol_GCode::AccumulateCluster(int& count, float* values, Point2& step, const Point2& next,
                                       const Point2& current, float power) const
{
    const double dx = double(next.x) - current.x;
    const double dy = double(next.y) - current.y;
    if (dx * dx + dy * dy < 1e-7)
        return true;
    const int size = std::clamp(maxClusterSize, 1, kClusterCapacity);
    if (count <= 0) {
        values[0] = power;
        count = 1;
        step = Point2(float(dx), float(dy));
        return true;
    }
    if (count >= size)
        return false;

    const double sx = step.x;
    const double sy = step.y;
    double ratio = 0.0;
    if (std::fabs(sx) > std::fabs(dx) || std::fabs(sy) > std::fabs(dy)) {
        // A shorter stretch: the run is resampled at the finer step.
        if (!AxisRatio(sx, sy, dx, dy, ratio))
            return false;
        if (std::fabs(dx * ratio - sx) > kClusterTolerance || std::fabs(dy * ratio - sy) > kClusterTolerance)
            return false;
        const int n = WholeRatio(ratio);
        if (n == 1) {
            values[count++] = power;
            return true;
        }
        if (n == 0 || count > (size - 1) / n)
            return false;
        for (int i = count - 1; i >= 0; --i)
            for (int k = 0; k < n; ++k)
                values[i * n + k] = values[i];
        count *= n;
        values[count++] = power;
        step = Point2(float(dx), float(dy));
        return true;
    }

    // A stretch of one or more whole steps.
    if (!AxisRatio(dx, dy, sx, sy, ratio))
        return false;
    if (std::fabs(sx * ratio - dx) > kClusterTolerance || std::fabs(sy * ratio - dy) > kClusterTolerance)
        return false;
    const int n = WholeRatio(ratio);
    if (n == 0 || count > size - n)
        return false;
    for (int k = 0; k < n; ++k)
        values[count++] = power;
    return true;
}

void Protocol_GCode::EmitClusteredSegment(int, const Point2& target, int count, const float* values, QByteArray& out,
                                          bool)
{
    if (count <= 0)
        return;
    const double dx = double(target.x) - outputOriginX - currentX;
    const double dy = double(target.y) - outputOriginY - currentY;
    if (std::fabs(dx) < kSamePosition && std::fabs(dy) < kSamePosition)
        return;

    // A run is always lit. Where the firmware does not switch the laser by
    // itself it is switched on here, and the motion word is never left out
    // after a rapid, or the powers would be burnt at rapid speed.
    if (ToolStateIsAutomatic == 0 && motionState != 1)
        out += GetLaserCommand(true, true);
    AppendMotionWord(true, out);

    double wx = 0.0;
    double wy = 0.0;
    if (std::fabs(dx) >= kSamePosition) {
        out += firstAxisLetter;
        wx = AppendFirstAxisValue(dx, out);
    }
    if (std::fabs(dy) >= kSamePosition)
        wy = AppendSecondAxisWord(dy, out);

    const float feed = StepFeed(wx, wy);
    if (std::fabs(lastSpeed - feed) >= kSamePosition) {
        out += 'F';
        AppendFeed(feed, out);
        lastSpeed = feed;
    }
    out += 'S';
    // A lit run repeats its power over all its pixels: the text is made
    // once and copied (from a copy, as the output may move as it grows).
    char text[64];
    int length = 0;
    auto appendPower = [&](float power) {
        const int from = out.size();
        AppendPower(power, out);
        length = std::min(int(sizeof(text)), out.size() - from);
        std::memcpy(text, out.constData() + from, size_t(length));
    };
    appendPower(values[0]);
    for (int i = 1; i < count; ++i) {
        out += ':';
        if (values[i] == values[i - 1])
            out.append(text, length);
        else
            appendPower(values[i]);
    }
    lastPower = values[0];
    out += '\n';
    currentX += wx;
    currentY += wy;
}
