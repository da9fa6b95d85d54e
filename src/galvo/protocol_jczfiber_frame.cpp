// Red-light framing: the galvos trace a path with the laser off, streamed
// as an endless list of jumps through the worker's block queue.
#include "galvo/protocol_jczfiber.h"

#include "connections/connection.h"
#include "devicecore/deviceprofile.h"
#include "foundation/clock.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"
#include "galvo/jczlistbuilder.h"
#include "galvo/jczpacket.h"
#include "galvo/protocol_jczfiber_thread.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

using LmcWorker = Protocol_JCZFiber_Thread;
using Cache = LmcWorker::ListCache;

// The frame keeps this many blocks ahead of the board, and no more.
constexpr int kFrameBlocks = 4;
// Upper limit for the wait in SetFramePath; when it runs out, the new path is taken over anyway.
constexpr int kStopWaitMs = 4999;

} // namespace

// Shifts the point by the origin, applies the red-dot scale about the field centre and then maps
// it to board units. With field size 110 and no offsets the origin is -55, so x = 55 becomes 0,
// the middle. A result that is not finite is replaced by 0 first, because llround has no defined
// value for it.
void Protocol_JCZFiber::FramePoint(float x, float y, float originX, float originY, uint16_t& bx,
                                   uint16_t& by) const
{
    const Point2 centred((x + originX) * settings.redDotScaleX, (y + originY) * settings.redDotScaleY);
    const Point2 p = fieldTransform.Map(centred);
    bx = JczPacket::BoardCoordinate(std::isfinite(p.x) ? std::llround(double(p.x)) : 0);
    by = JczPacket::BoardCoordinate(std::isfinite(p.y) ? std::llround(double(p.y)) : 0);
}

// Forgets the path and goes back to the plain red-dot origin. It sends nothing to the worker.
void Protocol_JCZFiber::ResetFramePath()
{
    frameOriginX = settings.redDotOffsetX - settings.fieldSize / 2.0f;
    frameOriginY = settings.redDotOffsetY - settings.fieldSize / 2.0f;
    frameNext = 0;
    framePath.clear();
    frameRunning = false;
}

void Protocol_JCZFiber::SetFramePath(const QVector<Point2>& path, float offsetX, float offsetY)
{
    if (frameRunning) {
        frameRunning = false;
        if (worker) {
            worker->PostCommand(LmcWorker::kStopJob);
            // The stop sequence brings the worker back to ready; the next
            // frame list must not start before it did.
            const long long start = Clock::SteadyMs();
            // A stop that is still pending counts as unfinished, because linkState can read ready
            // before the worker has taken the command up. A closed connection or the time limit
            // also ends the wait.
            while (Clock::SteadyMs() - start < kStopWaitMs && connection && connection->IsOpen() &&
                   (worker->linkState.load() != LmcWorker::kReady || worker->PendingCommand() == LmcWorker::kStopJob))
                QThread::msleep(1);
        }
    }
    framePath = path;
    frameNext = 0;
    frameOriginX = settings.redDotOffsetX - settings.fieldSize / 2.0f + offsetX;
    frameOriginY = settings.redDotOffsetY - settings.fieldSize / 2.0f + offsetY;
}

// Opens a new list in an emptied queue, so no block of an earlier run is traced, and posts the
// start command last. The caller must have checked that the worker exists.
void Protocol_JCZFiber::BeginFrameList()
{
    LmcWorker& w = *worker;
    w.ClearQueue();
    const uint32_t at = w.galvoPosition.load();
    JczListBuilder list(w);
    // The position is packed with X in the upper 16 bits and Y in the lower: 0x80007000 is X
    // 0x8000, Y 0x7000.
    list.SetPosition(uint16_t(at >> 16), uint16_t(at & 0xFFFF));
    list.SetJumpDelays(settings.minJumpDelay, settings.maxJumpDelay, double(settings.maxJumpDistance) * UnitsPerMm());
    list.Append(JczPacket::kListBegin);
    // Clamped before rounding, so the speed fits a 16-bit value whatever the setting and the
    // factor give.
    const int speed = int(std::lround(std::clamp(double(settings.frameSpeed) * SpeedFactor(), 0.0, 65535.0)));
    list.Parameter(&Cache::jumpSpeed, JczPacket::kListJumpSpeed, speed);
    list.Parameter(&Cache::markSpeed, JczPacket::kListMarkSpeed, speed);
    list.SignedParameter(&Cache::laserOnDelay, JczPacket::kListLaserOnDelay, 0);
    list.SignedParameter(&Cache::laserOffDelay, JczPacket::kListLaserOffDelay, 0);
    list.Parameter(&Cache::polygonDelay, JczPacket::kListPolygonDelay, 0);
    list.Parameter(&Cache::jumpDelay, JczPacket::kListJumpDelay, 0);
    // Both modes must be set before the start command is posted: StartExecution reads framingMode
    // to decide whether the red light goes on.
    w.framingMode.store(true);
    w.markingMode.store(false);
    w.PostCommand(LmcWorker::kStartExecution);
}

// Appends points from frameNext on until enough blocks are queued, the path wraps or the list is
// stopped. True means that another call can make progress; false means that the list stopped or
// the pass added nothing. The path must not be empty.
bool Protocol_JCZFiber::FramePass(JczListBuilder& list)
{
    // Compared at the wrap; without that check RunFrame would loop forever on a path that adds
    // nothing to the list.
    const long long before = list.appended;
    const int bit = settings.redLightPortBit;
    const bool blanking = settings.redLightBlanking && bit >= 0 && bit <= 15;
    // Bit 3 gives mask 8. Active high, the light is on with 8 and off with 0; active low, it is on
    // with 0 and off with 8. A bit outside 0 to 15 turns blanking off, which also keeps the shift
    // in range.
    const uint32_t mask = blanking ? (1u << bit) : 0u;
    const uint32_t inactive = settings.redLightBitHigh ? 0u : mask;
    const uint32_t active = settings.redLightBitHigh ? mask : 0u;
    while (!list.Stopped()) {
        if (worker->QueuedBlockCount() >= kFrameBlocks)
            return true;
        const Point2 stored = framePath.at(frameNext);
        // The first point of a polyline is stored with both coordinates negated: (-10, -20) means
        // start a new line at (10, 20).
        const bool polylineStart = stored.x < 0.0f;
        const float x = polylineStart ? -stored.x : stored.x;
        const float y = polylineStart ? -stored.y : stored.y;
        uint16_t bx, by;
        FramePoint(x, y, frameOriginX, frameOriginY, bx, by);
        if (polylineStart && blanking) {
            // The light is off only for the jump between two polylines, so the connecting move is
            // not drawn.
            list.Delay(settings.redLightJumpDelay);
            list.Append(JczPacket::kListWriteOutputs, inactive);
            list.Jump(bx, by, false);
            list.Delay(settings.redLightJumpDelay);
            list.Append(JczPacket::kListWriteOutputs, active);
        } else {
            list.Jump(bx, by, false);
        }
        if (++frameNext >= framePath.size()) {
            frameNext = 0;
            // Points that all coincide never fill the queue.
            if (list.appended == before)
                return false;
            return true;
        }
    }
    return false;
}

// One step of the frame, to be called again and again: the first call starts the list, and each
// later one tops up the queue from where frameNext stopped.
void Protocol_JCZFiber::RunFrame()
{
    if (framePath.isEmpty() || !worker)
        return;
    // The count of connects also reveals a link that dropped and came back between two calls, when
    // the board looks connected again.
    if (frameRunning && worker->connects.load() != frameConnects) {
        // The board went away under the frame: it does not pick the frame
        // up again by itself when it comes back, and the board that came
        // back runs nothing that needs stopping.
        frameRunning = false;
        framePath.clear();
        frameNext = 0;
        Refuse(tr("The connection to the board was lost: the frame was stopped."));
        return;
    }
    if (!frameRunning) {
        if (RefuseWithoutBoard(tr("The board is not connected: the frame was not shown.")))
            return;
        BeginFrameList();
        frameConnects = worker->connects.load();
        frameRunning = true;
    }
    JczListBuilder list(*worker);
    while (worker->QueuedBlockCount() < kFrameBlocks && !list.Stopped())
        if (!FramePass(list))
            break;
    QThread::msleep(1);
}

// Only asks for the stop and returns at once; SetFramePath is the one that waits for the worker.
void Protocol_JCZFiber::StopFrame()
{
    if (worker)
        worker->SetCommand(LmcWorker::kStopJob);
    frameRunning = false;
    framePath.clear();
    frameNext = 0;
}

// Blocks the caller for kTightFrameMs while it traces the polygon lap after lap, then posts the
// stop without waiting for it. The origin uses the device's process offset instead of the red-dot
// offset. An empty polygon draws nothing but still takes the full time and returns true.
bool Protocol_JCZFiber::ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions&, float, float, bool,
                                       bool)
{
    if (!worker || RefuseWithoutBoard(tr("The board is not connected: the frame was not shown.")))
        return false;
    float offsetX = 0.0f, offsetY = 0.0f;
    if (deviceProfile && deviceProfile->EnableProcessOffset) {
        offsetX = deviceProfile->ProcessOffsetX;
        offsetY = deviceProfile->ProcessOffsetY;
    }
    const float originX = offsetX - settings.fieldSize / 2.0f;
    const float originY = offsetY - settings.fieldSize / 2.0f;
    BeginFrameList();
    JczListBuilder list(*worker);
    const long long start = Clock::SteadyMs();
    while (Clock::SteadyMs() - start < kTightFrameMs && !list.Stopped()) {
        if (worker->QueuedBlockCount() < kFrameBlocks && !polygon.isEmpty()) {
            // The queue is checked only between laps, so a long polygon can go past kFrameBlocks.
            for (const Point2& p : polygon) {
                uint16_t bx, by;
                FramePoint(p.x, p.y, originX, originY, bx, by);
                list.Jump(bx, by, false);
            }
        }
        QThread::msleep(1);
    }
    worker->PostCommand(LmcWorker::kStopJob);
    return true;
}

bool Protocol_JCZFiber::ShowFrame(const Rect2& b, const JobOutputOptions& options, float speed, float power,
                                  bool keepLaserOn, bool wait)
{
    // The closing edge is not listed: it comes from the jump of the next lap back to the first
    // corner.
    const QVector<Point2> corners{Point2(b.x, b.y), Point2(b.x + b.w, b.y), Point2(b.x + b.w, b.y + b.h),
                                  Point2(b.x, b.y + b.h)};
    return ShowTightFrame(corners, options, speed, power, keepLaserOn, wait);
}
