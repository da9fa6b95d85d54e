/*
 * Takes the cost of a piece of work as the difference of two kernel readings, VmRSS just before it
 * and VmHWM after it. The work runs on the calling thread while a second thread sleeps on a
 * condition variable and ends the process if `done` is not set in time. Both threads share locals
 * of RunBoundedWork, so the watchdog is joined before they go.
 */
#include "support/boundedwork.h"

#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/testtime.h"

namespace {

// A line of /proc/self/status ("VmHWM:  1234 kB"), in kB; -1 when absent.
long long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atoll(line.c_str() + prefix.size());
    }
    return -1;
}

} // namespace

BoundedWorkCost RunBoundedWork(const std::string& what, int boundMs, const std::function<void()>& work)
{
    BoundedWorkCost cost;
    // Writing 5 resets the peak resident size to the current one.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    const bool canReset = reset.good();
    reset.close();
    const long long before = StatusKb("VmRSS");

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    const int bound = TestBound(boundMs);
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers work that ended before this thread came to wait, when the
        // notification alone would be missed.
        if (!ended.wait_for(lock, std::chrono::milliseconds(bound), [&] { return done; })) {
            std::fprintf(stderr, "%s did not end within %d ms: a hang\n", what.c_str(), bound);
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
    work();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_all();
    watchdog.join();

    const long long peak = StatusKb("VmHWM");
    if (canReset && before >= 0 && peak >= 0) {
        // With 5000 kB resident before and a peak of 5200 kB, the work added 200 kB.
        cost.addedKb = peak > before ? peak - before : 0;
        cost.measured = true;
    }
    return cost;
}
