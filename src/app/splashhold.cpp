/*
 * Loops over the caller's clock, event and sleep callbacks; events are handled once even when the
 * minimum is zero.
 */
#include "app/splashhold.h"

#include <algorithm>

void HoldSplash(qint64 minimumMs, const std::function<qint64()>& elapsedMs,
                const std::function<void()>& processEvents, const std::function<void(qint64)>& sleepMs)
{
    for (;;) {
        processEvents();
        const qint64 left = minimumMs - elapsedMs();
        if (left <= 0)
            return;
        sleepMs(std::min<qint64>(100, left));
    }
}
