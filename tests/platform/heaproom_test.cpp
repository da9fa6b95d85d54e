#include "platform/heaproom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

long ThreadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Many small blocks, about `bytes` in all, each written whole, as the
// tracing library makes them; the page faults that took.
long FaultsOfSmallBlocks(std::size_t bytes, std::vector<void*>& blocks)
{
    const long before = ThreadPageFaults();
    std::size_t made = 0;
    for (std::size_t size = 48; made < bytes; size = size * 7 % 6000 + 48) {
        void* p = std::malloc(size);
        if (!p)
            break;
        std::memset(p, 0x5a, size);
        blocks.push_back(p);
        made += size;
    }
    return ThreadPageFaults() - before;
}

} // namespace

// The room's pages are present before the blocks are made in it: writing
// 8 MB of small blocks on a thread new to the process takes a small share
// of the faults it takes without (about one for each 4 KB page). The two
// threads live at once, so each has a heap of its own, fresh.
TEST(HeapRoom, BlocksMadeInTheRoomTakeFewPageFaults)
{
    constexpr std::size_t Bytes = std::size_t(8) << 20;
    std::atomic<int> measured{0};
    long faults[2] = {0, 0};
    std::size_t roomBytes[2] = {0, 0};
    auto run = [&](int withRoom) {
        HeapRoom ready(withRoom ? Bytes + Bytes / 4 : 0);
        roomBytes[withRoom] = ready.Bytes();
        std::vector<void*> blocks;
        blocks.reserve(Bytes / 48);
        faults[withRoom] = FaultsOfSmallBlocks(Bytes, blocks);
        ++measured;
        while (measured.load() < 2)
            std::this_thread::yield();
        for (void* p : blocks)
            std::free(p);
    };
    std::thread with(run, 1);
    std::thread without(run, 0);
    with.join();
    without.join();
    if (roomBytes[1] == 0)
        GTEST_SKIP() << "no room is made under this allocator (a memory checker, or not glibc)";
    EXPECT_GE(roomBytes[1], Bytes);
    EXPECT_EQ(roomBytes[0], 0u);
    EXPECT_GT(faults[0], long(Bytes / 4096 / 2));
    EXPECT_LT(faults[1], faults[0] / 4) << "with the room " << faults[1] << ", without " << faults[0];
}

// Too little to be worth a room: nothing is taken.
TEST(HeapRoom, SmallRoomIsNotMade)
{
    HeapRoom none(0);
    EXPECT_EQ(none.Bytes(), 0u);
    HeapRoom small(4096);
    EXPECT_EQ(small.Bytes(), 0u);
}
