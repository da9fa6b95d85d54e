/*
 * Turns moves, delays and parameter changes into list commands that all reach the worker's queue
 * through Append, which drops them once the builder has stopped. The last position and the
 * parameter values sit in the worker's cache, and each method here takes the block mutex to use
 * them and releases it before it appends. A jump resets the direction history that the next mark's
 * angle is worked out from, so moves must be given in marking order. Finish comes last, as it
 * pushes the block still being filled.
 */
#include "galvo/jczlistbuilder.h"

#include "galvo/jczpacket.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegrees = 57.29577951308232;
// How long one wait for room lasts; short, so a progress dialog on the
// calling thread stays responsive.
constexpr unsigned long kWaitMs = 2;
// A delay from a damaged layer (hours of start delay) is kept to an hour
// rather than filling the list with hundreds of thousands of steps.
constexpr double kLongestDelayUs = 3.6e9;

} // namespace

// Both counters are noted here so that a stop or a reconnect that begins and ends between two
// looks still shows as a changed number.
JczListBuilder::JczListBuilder(Protocol_JCZFiber_Thread& w)
    : worker(w)
    , stopsAtStart(w.stopsBegun.load())
    , connectsAtStart(w.connects.load())
{
}

void JczListBuilder::SetJumpDelays(int minDelayUs, int maxDelayUs, double limitUnits)
{
    minJumpDelay = minDelayUs;
    maxJumpDelay = maxDelayUs;
    jumpLimit = limitUnits;
}

bool JczListBuilder::CheckStopped()
{
    if (stopped)
        return true;
    // A stop is tested before the link, so when both have happened LinkLost stays false.
    if (worker.PendingCommand() == Protocol_JCZFiber_Thread::kStopJob ||
        worker.stopsBegun.load() != stopsAtStart || worker.StopRequested()) {
        stopped = true;
    } else if (worker.linkState.load() == Protocol_JCZFiber_Thread::kConnecting ||
               worker.linkState.load() == Protocol_JCZFiber_Thread::kDetecting ||
               worker.connects.load() != connectsAtStart) {
        stopped = true;
        linkLost = true;
    }
    return stopped;
}

bool JczListBuilder::WaitForRoom()
{
    while (!CheckStopped() && worker.QueuedBlockCount() > Protocol_JCZFiber_Thread::kMaxQueuedBlocks) {
        if (onWait)
            onWait(waitContext);
        // Events are handled only on the application's own thread, which means other handlers can
        // run in the middle of an Append made there.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(kWaitMs));
        QThread::msleep(kWaitMs);
    }
    return !stopped;
}

void JczListBuilder::Append(uint16_t opcode, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    if (stopped)
        return;
    worker.AppendListCommand(opcode, p1, p2, p3, p4, p5);
    ++appended;
    // One look per block's worth of commands keeps the look cheap.
    if (++sinceCheck >= JczPacket::kPacketsPerBlock) {
        sinceCheck = 0;
        WaitForRoom();
    }
}

void JczListBuilder::Delay(double us)
{
    // Written as a negated test so that NaN is refused along with zero and negative delays.
    if (!(us > 0.0))
        return;
    // The cap comes before the cast, so even an infinite delay converts to a valid integer. A
    // delay of 1,000,000 µs is 100000 steps and goes out as two commands, 65000 and 35000.
    for (uint16_t steps : JczPacket::DelaySteps((long long)std::min(us, kLongestDelayUs)))
        Append(JczPacket::kListDelay, steps);
}

// The comparison and the store share one lock, and the lock ends before Append, which may wait for
// room.
void JczListBuilder::Parameter(int Cache::*field, uint16_t opcode, int value)
{
    {
        QMutexLocker lock(&worker.BlockMutex());
        int& cached = worker.Cache().*field;
        if (cached == value)
            return;
        cached = value;
    }
    Append(opcode, uint32_t(value));
}

void JczListBuilder::SignedParameter(int Cache::*field, uint16_t opcode, int us)
{
    {
        QMutexLocker lock(&worker.BlockMutex());
        int& cached = worker.Cache().*field;
        if (cached == us)
            return;
        cached = us;
    }
    uint16_t magnitude = 0, sign = 0;
    JczPacket::SignedDelay(us, magnitude, sign);
    Append(opcode, magnitude, sign);
}

// Making the segment start equal to the end leaves a previous segment without length, so the next
// Mark sends an angle change of 0.
void JczListBuilder::SetPosition(uint16_t x, uint16_t y)
{
    QMutexLocker lock(&worker.BlockMutex());
    Cache& c = worker.Cache();
    c.positionKnown = true;
    c.lastX = x;
    c.lastY = y;
    c.lastXf = float(int(x) - JczPacket::kCentre);
    c.lastYf = float(int(y) - JczPacket::kCentre);
    c.markStartX = c.lastXf;
    c.markStartY = c.lastYf;
    c.lastDirection = 0.0f;
}

bool JczListBuilder::PositionIs(uint16_t x, uint16_t y)
{
    QMutexLocker lock(&worker.BlockMutex());
    const Cache& c = worker.Cache();
    return c.positionKnown && c.lastX == x && c.lastY == y;
}

void JczListBuilder::Jump(uint16_t x, uint16_t y, bool withDelay)
{
    bool known = false;
    double length = 0.0;
    {
        QMutexLocker lock(&worker.BlockMutex());
        const Cache& c = worker.Cache();
        known = c.positionKnown;
        if (known && c.lastX == x && c.lastY == y)
            return;
        length = std::hypot(double(x) - double(c.lastX), double(y) - double(c.lastY));
    }
    if (withDelay) {
        double delay = maxJumpDelay;
        // Short jumps get a share of the range: with delays of 200 and 400 µs and a limit of 1000
        // units, a jump of 250 units gives 250 µs, cached and sent as 25. From an unknown position
        // the maximum delay stays.
        if (known && jumpLimit > 0.0 && length < jumpLimit)
            delay = std::round(minJumpDelay + (maxJumpDelay - minJumpDelay) * length / jumpLimit);
        Parameter(&Cache::jumpDelay, JczPacket::kListJumpDelay, int(delay / 10.0));
    }
    // With no known start the length means nothing, so the largest distance is sent.
    Append(JczPacket::kListJump, x, y, 0, known ? JczPacket::Distance(std::round(length)) : 0xFFFF);
    SetPosition(x, y);
}

void JczListBuilder::Mark(uint16_t x, uint16_t y)
{
    double d = 0.0, angleChange = 0.0;
    float direction = 0.0f;
    {
        QMutexLocker lock(&worker.BlockMutex());
        Cache& c = worker.Cache();
        const float fx = float(int(x) - JczPacket::kCentre);
        const float fy = float(int(y) - JczPacket::kCentre);
        const double dx = double(fx) - c.lastXf;
        const double dy = double(fy) - c.lastYf;
        d = std::round(std::hypot(dx, dy));
        direction = c.lastDirection;
        // A mark to the current point keeps the old direction, since atan2 of two zeros would give
        // a made-up one, and goes out with distance 0.
        if (d > 0.0) {
            direction = float(std::atan2(dy, dx) * kDegrees);
            // The cache still describes the previous mark here; these lines must run before the
            // start point is moved up below.
            const bool previousHadLength = c.lastXf != c.markStartX || c.lastYf != c.markStartY;
            if (previousHadLength)
                angleChange = std::min(90.0, std::fabs(double(direction) - double(c.lastDirection)));
        }
        c.markStartX = c.lastXf;
        c.markStartY = c.lastYf;
        c.lastDirection = direction;
        c.positionKnown = true;
        c.lastX = x;
        c.lastY = y;
        c.lastXf = fx;
        c.lastYf = fy;
    }
    // Scales 0..90 degrees to 0..32768: a turn of 45 degrees becomes 16384.
    const uint32_t angleWord = uint32_t(std::min(angleChange * 32768.0 / 90.0, 32768.0));
    Append(JczPacket::kListMark, x, y, angleWord, JczPacket::Distance(d));
}

void JczListBuilder::Finish()
{
    if (stopped)
        return;
    worker.PushBlock(true);
}
