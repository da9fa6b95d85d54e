/*
 * Wraps a non-blocking eventfd as a sticky flag: Set() adds to its counter, and Clear(), which
 * Wait() calls after a successful poll, reads it back to zero, so several sets before a wait merge
 * into one wake-up.
 */
#include "connections/wakeevent.h"

#include <QtGlobal>

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

WakeEvent::WakeEvent() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd < 0)
        qWarning("eventfd failed (%d): waits fall back to their time limit", errno);
}

WakeEvent::~WakeEvent()
{
    if (fd >= 0)
        ::close(fd);
}

void WakeEvent::Set()
{
    if (fd < 0)
        return;
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already set: nothing more to do.
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void WakeEvent::Clear()
{
    if (fd < 0)
        return;
    std::uint64_t value = 0;
    // One read takes the whole counter; when it is already zero, the non-blocking descriptor
    // returns EAGAIN instead of holding the thread.
    [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
}

bool WakeEvent::Wait(int timeoutMs)
{
    if (fd < 0) {
        ::usleep(static_cast<useconds_t>(std::max(timeoutMs, 0)) * 1000u);
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    Clear();
    return true;
}
