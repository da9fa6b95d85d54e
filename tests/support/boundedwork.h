#pragma once

#include <functional>
#include <string>

// Runs work that must end quickly and stay small (a hostile file through a
// reader) and measures it. A watchdog thread ends the test process with a
// message naming the work when it has not ended within TestBound(boundMs):
// a bound against a hang only, never a measure of speed. The memory is the
// most resident memory the work added, from the kernel's high-water mark
// reset just before it (0 where the kernel cannot reset it).
struct BoundedWorkCost {
    long long addedKb = 0;
    bool measured = false;
};

BoundedWorkCost RunBoundedWork(const std::string& what, int boundMs, const std::function<void()>& work);
