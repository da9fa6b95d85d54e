/*
 * Keeps a process-wide count of requests, guarded by a mutex so that threads may call both
 * functions. Each request needs its own release.
 */
#include "foundation/timerresolution.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
struct TimerResolutionState
{
    QMutex mutex;
    int count = 0;
};

TimerResolutionState& State()
{
    static TimerResolutionState state;
    return state;
}
} // namespace

void SetHighTimerResolution(bool on)
{
    TimerResolutionState& state = State();
    QMutexLocker lock(&state.mutex);
    // A release without a request leaves the count at 0.
    if (on)
        ++state.count;
    else if (state.count > 0)
        --state.count;
}

int HighTimerResolutionCount()
{
    TimerResolutionState& state = State();
    QMutexLocker lock(&state.mutex);
    return state.count;
}
