#pragma once

#include <QtGlobal>

#include <functional>

// Keeps the splash up for its minimum time while events are handled: events,
// then a pause of at most 100 ms, until the time is over. The time left is
// taken after the events, since on a busy machine they can outlast it.
void HoldSplash(qint64 minimumMs, const std::function<qint64()>& elapsedMs,
                const std::function<void()>& processEvents, const std::function<void(qint64)>& sleepMs);
