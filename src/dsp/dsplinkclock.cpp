/*
 * Reads time and sleeps through a replaceable clock: the installed one, or else a monotonic timer
 * created on first use.
 */
#include "dsp/dsplinkclock.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

class RealClock : public DspLinkClock
{
public:
    RealClock() { timer.start(); }
    // Counts from the clock's construction, so only differences between two readings mean
    // anything.
    qint64 NowMs() override { return timer.elapsed(); }
    void SleepMs(int ms) override
    {
        // A negative value cast to unsigned would become an enormous sleep.
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer timer;
};

RealClock& Real()
{
    static RealClock clock;
    return clock;
}

std::atomic<DspLinkClock*> installed{nullptr};

DspLinkClock& Current()
{
    // Loaded once, so that the test and the use see the same pointer.
    DspLinkClock* clock = installed.load();
    return clock ? *clock : Real();
}

} // namespace

qint64 DspNowMs() { return Current().NowMs(); }
void DspSleepMs(int ms) { Current().SleepMs(ms); }
void SetDspLinkClock(DspLinkClock* clock) { installed.store(clock); }
