/*
 * Counts the processors in the calling thread's affinity mask, falling back to Qt's count when
 * that yields nothing.
 */
#include "platform/usablecores.h"

#include <QThread>

#include <algorithm>

#ifdef __linux__
#include <sched.h>
#endif

int UsableCores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
#endif
    return std::max(1, QThread::idealThreadCount());
}
