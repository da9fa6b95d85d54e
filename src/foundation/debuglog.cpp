/*
 * Keeps one process-wide on/off flag, read and written with relaxed atomics that order no other
 * memory.
 */
#include "foundation/debuglog.h"

#include <atomic>

namespace {
std::atomic<bool>& Flag()
{
    static std::atomic<bool> flag{false};
    return flag;
}
} // namespace

bool IsDebugLogEnabled()
{
    return Flag().load(std::memory_order_relaxed);
}

void SetDebugLogEnabled(bool on)
{
    Flag().store(on, std::memory_order_relaxed);
}
