#pragma once

#include "foundation/clock.h"

#include <atomic>

// A steady count that stands still until the test moves it on: handed to a
// class under test (a SteadyMsSource) in place of Clock::SteadyMs, so that a
// delay the product must keep is seen kept, step by step, without sitting
// it out and whatever the load of the machine. Read from any thread.
class ManualClock
{
public:
    SteadyMsSource Source()
    {
        return [this] {
            // Counted before the count is read: a read counted after the
            // test's last Advance sees that Advance.
            reads.fetch_add(1);
            return now.load();
        };
    }
    void Advance(qint64 ms) { now.fetch_add(ms); }
    qint64 Now() const { return now.load(); }
    // How often the class under test has looked at the count.
    int Reads() const { return reads.load(); }

private:
    std::atomic<qint64> now{1000};
    std::atomic<int> reads{0};
};
