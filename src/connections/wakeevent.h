#pragma once

// A sticky wake-up between threads: Set() from any thread makes the next (or
// the current) Wait() return at once. One waiter at a time. It is a file
// descriptor, so a thread that also waits on a port can wait on both at once.
class WakeEvent
{
public:
    WakeEvent();
    ~WakeEvent();

    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void Set();
    // Waits until Set() or timeoutMs have passed; true when it was set. The
    // event is cleared on return.
    bool Wait(int timeoutMs);
    // Clears the event without waiting.
    void Clear();
    // For poll(): readable while the event is set.
    int Handle() const { return fd; }

private:
    int fd = -1;
};
