#include "platform/largeblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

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
