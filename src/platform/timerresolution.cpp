/*
 * Raises and lowers the system timer period through two function pointers in AppState; while they
 * are null, nothing is raised. A starting job raises the period and asks for keep-awake, and its
 * end undoes both. Connection holders share a count under a mutex, so only the first hold raises
 * and only the last release lowers. Both paths record a raise in the same TimerRaised flag.
 */
#include "platform/timerresolution.h"

#include <QDebug>

#include "foundation/appstate.h"
#include "platform/keepawake.h"

namespace {

// The whole backend on Linux: success, nothing to change.
unsigned NoTimerChange(unsigned /*periodMs*/)
{
    return 0;
}

constexpr unsigned kJobPeriodMs = 5;
constexpr unsigned kHoldPeriodMs = 4;

} // namespace

void LoadTimerFunctions()
{
    AppState::BeginPeriodFunction = &NoTimerChange;
    AppState::EndPeriodFunction = &NoTimerChange;
}

void UnloadTimerFunctions()
{
    AppState::BeginPeriodFunction = nullptr;
    AppState::EndPeriodFunction = nullptr;
}

void AllowSystemSleep(bool allow)
{
    if (!allow) {
        AppState::TimerPeriodFunction begin = AppState::BeginPeriodFunction;
        if (!AppState::TimerRaised && begin && begin(kJobPeriodMs) == 0)
            AppState::TimerRaised = true;
        RequestKeepAwake();
    } else {
        ReleaseKeepAwake();
        if (AppState::TimerRaised) {
            if (AppState::TimerPeriodFunction end = AppState::EndPeriodFunction)
                end(kJobPeriodMs);
            AppState::TimerRaised = false;
        }
    }
}

void SetHighTimerResolution(bool hold)
{
    std::lock_guard<std::mutex> lock(AppState::TimerHoldLock);
    if (hold) {
        AppState::TimerPeriodFunction begin = AppState::BeginPeriodFunction;
        // Two holds and two releases take the count through 1, 2, 1, 0: begin runs on the first
        // hold, end on the last release. The count grows even when begin fails, so each hold still
        // has its release.
        if (AppState::TimerHoldCount == 0 && begin && begin(kHoldPeriodMs) == 0)
            AppState::TimerRaised = true;
        ++AppState::TimerHoldCount;
        return;
    }
    // An unmatched release would drive the count negative and keep every
    // later first hold from raising the timer.
    if (AppState::TimerHoldCount == 0) {
        qDebug() << "SetHighTimerResolution: release without a hold";
        return;
    }
    if (--AppState::TimerHoldCount == 0) {
        if (AppState::TimerPeriodFunction end = AppState::EndPeriodFunction) {
            end(kHoldPeriodMs);
            AppState::TimerRaised = false;
        }
    }
}
