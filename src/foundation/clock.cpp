#include "foundation/clock.h"

namespace {
// Set only by tests, read on the UI thread.
QDateTime& FixedMoment()
{
    static QDateTime moment;
    return moment;
}
} // namespace

QDateTime Clock::Now()
{
    const QDateTime& fixed = FixedMoment();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

void Clock::SetFixedNow(const QDateTime& moment)
{
    FixedMoment() = moment;
}
