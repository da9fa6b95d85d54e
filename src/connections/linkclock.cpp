/*
 * Sends the link code's time reads and sleeps to the installed clock, or to a steady real one
 * while the pointer is null.
 */
#include "connections/linkclock.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

class RealLinkClock : public LinkClock
{
public:
    RealLinkClock() { timer.start(); }
    qint64 NowMs() override { return timer.elapsed(); }
    void SleepMs(int ms) override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer timer;
};

RealLinkClock& RealLink()
{
    // Built at the first call that needs it, so its count starts near 0 there; only differences
    // between readings mean anything.
    static RealLinkClock clock;
    return clock;
}

std::atomic<LinkClock*> installedLinkClock{nullptr};

LinkClock& LinkClockInUse()
{
    LinkClock* clock = installedLinkClock.load();
    return clock ? *clock : RealLink();
}

} // namespace

qint64 LinkNowMs() { return LinkClockInUse().NowMs(); }
void LinkSleepMs(int ms) { LinkClockInUse().SleepMs(ms); }
void SetLinkClock(LinkClock* clock) { installedLinkClock.store(clock); }
