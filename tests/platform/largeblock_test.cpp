#include "platform/largeblock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// A block is at least what was asked, every byte of it can be written and
// read back, and it changes hands whole.
TEST(LargeBlock, HoldsWhatWasAskedAndMovesWhole)
{
    EXPECT_TRUE(LargeBlock::Allocate(0).IsEmpty());
    for (const std::size_t bytes : {std::size_t(1), std::size_t(4096), (std::size_t(5) << 20) + 3}) {
        SCOPED_TRACE(bytes);
        LargeBlock block = LargeBlock::Allocate(bytes);
        ASSERT_FALSE(block.IsEmpty());
        ASSERT_GE(block.Size(), bytes);
        auto* bytesOf = static_cast<unsigned char*>(block.Data());
        std::memset(bytesOf, 0x5a, block.Size());
        bytesOf[block.Size() - 1] = 0xa5;
        LargeBlock moved(std::move(block));
        EXPECT_TRUE(block.IsEmpty());
        ASSERT_EQ(moved.Data(), static_cast<void*>(bytesOf));
        EXPECT_EQ(bytesOf[0], 0x5a);
        EXPECT_EQ(bytesOf[moved.Size() - 1], 0xa5);
        LargeBlock other = LargeBlock::Allocate(64);
        other = std::move(moved);
        EXPECT_TRUE(moved.IsEmpty());
        EXPECT_EQ(other.Data(), static_cast<void*>(bytesOf));
    }
}

namespace {

constexpr std::size_t kMegabyte = std::size_t(1) << 20;

// Whether this system lays pages in on request at all (older kernels
// refuse the advice; the block then leaves every page to its writer).
bool SystemLaysPagesIn()
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool laid = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(probe, 4096);
    return laid;
#else
    return false;
#endif
}

bool Resident(const unsigned char* from, std::size_t bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (mincore(const_cast<unsigned char*>(from), bytes, pages.data()) != 0)
        return false;
    for (const unsigned char p : pages)
        if (!(p & 1))
            return false;
    return true;
}

}  // namespace

// Pages laid in ahead by another thread while the owner writes below them:
// what was written before and during it stays as written, what was not
// written reads as zero, the pages asked for come to be resident, and the
// block moves and is let go whole while its pages are still being laid in.
TEST(LargeBlock, PagesLaidInAheadKeepWhatIsWritten)
{
    LargeBlock block = LargeBlock::Allocate(32 * kMegabyte);
    ASSERT_FALSE(block.IsEmpty());
    auto* bytes = static_cast<unsigned char*>(block.Data());
    const std::size_t written = 3 * kMegabyte + 5;
    std::memset(bytes, 0x5a, written);
    const bool laysIn = SystemLaysPagesIn();
    // Waits for the other thread's work, not for a time: the bound is only
    // there so that a fault ends the test.
    auto becomeResident = [&](std::size_t from, std::size_t to) {
        bool resident = false;
        for (int i = 0; i < 3000 && !(resident = Resident(bytes + from, to - from)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return resident;
    };
    // Asked over what is written and past it, to an offset within a page,
    // then again further on (the earlier offset of the second ask is below
    // what is already wanted): the thread goes on past the odd offset.
    block.PrepareAhead(kMegabyte + 5, 16 * kMegabyte + 12345);
    if (laysIn) {
        EXPECT_TRUE(becomeResident(2 * kMegabyte, 16 * kMegabyte));
    }
    block.PrepareAhead(0, 20 * kMegabyte);
    const std::size_t more = 12 * kMegabyte;
    for (std::size_t i = written; i < more; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    LargeBlock moved(std::move(block));
    EXPECT_TRUE(block.IsEmpty());
    ASSERT_EQ(moved.Data(), static_cast<void*>(bytes));
    moved.PrepareAhead(more, 24 * kMegabyte);
    moved.PrepareAhead(0, moved.Size() + kMegabyte);  // past the end: clipped
    if (laysIn) {
        EXPECT_TRUE(becomeResident(more, 24 * kMegabyte));
    }
    int wrong = 0;
    for (std::size_t i = 0; i < moved.Size(); ++i) {
        const unsigned char want = i < written ? 0x5a : i < more ? static_cast<unsigned char>(i * 7) : 0;
        wrong += bytes[i] != want ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    // Let go (and another block put in its place) while a large stretch is
    // still being laid in: the thread is done before the pages are unmapped.
    moved.PrepareAhead(24 * kMegabyte, moved.Size());
    moved = LargeBlock::Allocate(64);
    LargeBlock dropped = LargeBlock::Allocate(256 * kMegabyte);
    dropped.PrepareAhead(0, dropped.Size());
    LargeBlock empty;
    empty.PrepareAhead(0, kMegabyte);  // nothing to lay in
    EXPECT_TRUE(empty.IsEmpty());
}
