#pragma once

#include <QMutex>

#include <atomic>

// Tells a waiting thread that a worker has answered a request. The waiter
// resets the flag before it issues the request, the worker sets it when the
// answer arrives, and the waiter polls it with a time limit.
class CompletionFlag
{
public:
    void Reset();
    void Set();

    // Polls every 20 ms until the flag is set or the time is up; true when
    // the answer came in time. A flag set before the call answers at once.
    bool Wait(int milliseconds) const;

    bool IsSet() const { return done.load(); }

private:
    QMutex mutex;
    // Polled without the mutex, so it is atomic.
    std::atomic<bool> done{false};
};
