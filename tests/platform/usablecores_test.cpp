// The worker threads of the canvas are sized by the processors the process
// may run on, which a pinned start (taskset) makes fewer than the machine's.
#include <gtest/gtest.h>

#include "platform/usablecores.h"

#include <sched.h>

#include <thread>

TEST(UsableCores, FollowTheAffinityMaskNotTheMachine)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(UsableCores(), CPU_COUNT(&all));
    // Pinned to the first processor it may use (in a thread of its own, so
    // the test's main thread keeps its mask), one core is counted.
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    int pinned = 0;
    std::thread probe([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof(one), &one) == 0)
            pinned = UsableCores();
    });
    probe.join();
    EXPECT_EQ(pinned, 1);
}
