#pragma once

#include "connections/linkclock.h"

// The DSP protocols' names for the link clock (connections/linkclock.h):
// their reply windows and poll pauses read and sleep through it, and so do
// the connection holds around their exchanges.
using DspLinkClock = LinkClock;

// Milliseconds on the current link clock.
inline qint64 DspNowMs() { return LinkNowMs(); }
// Sleeps on the current link clock.
inline void DspSleepMs(int ms) { LinkSleepMs(ms); }
// Installs a clock (not owned); null goes back to the real one. Set it while
// no DSP operation runs.
inline void SetDspLinkClock(DspLinkClock* clock) { SetLinkClock(clock); }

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
