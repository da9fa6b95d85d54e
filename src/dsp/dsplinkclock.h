#pragma once

#include <QtGlobal>

// The time of the DSP links: every wait for a controller reply reads this
// clock and every pause between polls sleeps through it, so that a test can
// run the links on time of its own instead of waiting out windows of up to
// six seconds. The real clock is a steady millisecond count and a thread
// sleep.
class DspLinkClock
{
public:
    virtual ~DspLinkClock() = default;
    virtual qint64 NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// Milliseconds on the current link clock.
qint64 DspNowMs();
// Sleeps on the current link clock.
void DspSleepMs(int ms);
// Installs a clock (not owned); null goes back to the real one. Set it while
// no DSP operation runs.
void SetDspLinkClock(DspLinkClock* clock);

// An interval timer on the link clock.
class DspTimer
{
public:
    DspTimer() : started(DspNowMs()) {}
    void Restart() { started = DspNowMs(); }
    qint64 Elapsed() const { return DspNowMs() - started; }

private:
    qint64 started;
};
