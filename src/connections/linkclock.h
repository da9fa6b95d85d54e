#pragma once

#include <QtGlobal>

// The time of the controller links: every wait for a reply reads this clock,
// and every pause of a link (a hold's settle time before the first exchange
// and before the close, a pause between polls) sleeps through it, so that a
// test or a fuzz target can run the links on time of its own instead of
// waiting out windows of up to six seconds. The real clock is a steady
// millisecond count and a thread sleep.
class LinkClock
{
public:
    virtual ~LinkClock() = default;
    virtual qint64 NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// Milliseconds on the current link clock.
qint64 LinkNowMs();
// Sleeps on the current link clock.
void LinkSleepMs(int ms);
// Installs a clock (not owned); null goes back to the real one. Set it while
// no link operation runs.
void SetLinkClock(LinkClock* clock);
