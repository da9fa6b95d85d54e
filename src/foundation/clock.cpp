#include "foundation/clock.h"

#include <QElapsedTimer>

#include <atomic>

namespace {
// Set only by tests, read on the UI thread.
QDateTime& FixedMoment()
{
    static QDateTime moment;
    return moment;
}

// Atomic: the steady count is read on worker threads as well.
std::atomic<qint64>& SteadyOffset()
{
    static std::atomic<qint64> offset{0};
    return offset;
}

const QElapsedTimer& SteadyBase()
{
    static const QElapsedTimer base = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return base;
}
} // namespace

QDateTime Clock::Now()
{
    const QDateTime& fixed = FixedMoment();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

qint64 Clock::EpochSeconds() { return Now().toSecsSinceEpoch(); }

void Clock::SetFixedNow(const QDateTime& moment)
{
    FixedMoment() = moment;
}

qint64 Clock::SteadyMs() { return SteadyBase().elapsed() + SteadyOffset().load(); }

void Clock::Advance(qint64 ms)
{
    SteadyOffset() += ms;
    QDateTime& fixed = FixedMoment();
    if (fixed.isValid())
        fixed = fixed.addMSecs(ms);
}
