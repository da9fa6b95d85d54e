// The board's one stepper axis: moves and position reads are worker
// commands; the protocol object only posts them.
#include "galvo/protocol_jczfiber.h"

#include "foundation/clock.h"
#include "foundation/laserevent.h"
#include "galvo/protocol_jczfiber_thread.h"

#include <QThread>

namespace {
using LmcWorker = Protocol_JCZFiber_Thread;
}

// Accepted only while the worker is idle. The values are stored before the command is posted,
// because the command itself carries none of them; true means posted, not arrived.
bool Protocol_JCZFiber::MoveAxis(int, int minSpeed, int maxSpeed, int accelTime, int distance, bool relative)
{
    // The board has one axis: the number is not sent.
    if (!worker || worker->busy.load() || worker->axisMoving.load() ||
        worker->PendingCommand() != LmcWorker::kNoCommand)
        return false;
    worker->axisMinSpeed.store(minSpeed);
    worker->axisMaxSpeed.store(maxSpeed);
    worker->axisAccelTime.store(accelTime);
    worker->axisDistance.store(distance);
    worker->axisRelative.store(relative);
    return worker->PostCommand(LmcWorker::kMoveAxis);
}

bool Protocol_JCZFiber::IsAxisMoving()
{
    return worker && worker->axisMoving.load();
}

bool Protocol_JCZFiber::ReadAxisPosition(int, int timeoutMs, int& position)
{
    if (!worker || worker->busy.load() || worker->axisMoving.load() ||
        worker->PendingCommand() != LmcWorker::kNoCommand)
        return false;
    // Cleared to the "no value" mark first, so an answer left from an earlier read cannot be taken
    // for this one.
    worker->axisResult.store(LmcWorker::kNoAxisValue);
    if (!worker->PostCommand(LmcWorker::kReadAxis))
        return false;
    const long long start = Clock::SteadyMs();
    for (;;) {
        const int32_t value = worker->axisResult.load();
        // The value counts only once the command has left the slot and the worker reports done.
        if (worker->done.load() && worker->PendingCommand() == LmcWorker::kNoCommand && value != LmcWorker::kNoAxisValue) {
            position = value;
            return true;
        }
        // On a time-out position stays unchanged. The loop blocks the calling thread for up to
        // timeoutMs.
        if (Clock::SteadyMs() - start >= timeoutMs)
            return false;
        QThread::msleep(1);
    }
}

void Protocol_JCZFiber::FinishRun()
{
    if (!worker)
        return;
    // The exchange takes the flag as it tests it, so a skipped end step is made up for once.
    if (!worker->busy.load() && worker->PendingCommand() == LmcWorker::kNoCommand &&
        worker->endStepSkipped.exchange(false)) {
        worker->PostCommand(LmcWorker::kSignalDone);
        constexpr unsigned kJobCompleted = 1026;
        if (worker->eventHook)
            worker->eventHook(kJobCompleted);
        else
            PostLaserEvent(kJobCompleted);
    }
    // Limited to two seconds because IsJobRunning stays true while the link is not ready.
    const long long start = Clock::SteadyMs();
    while (IsJobRunning() && Clock::SteadyMs() - start < 2000)
        QThread::msleep(1);
}
