#include "foundation/pointermap.h"

#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks every key of the reference in the map and the map's size, and
// that iteration meets each entry once.
void ExpectSame(const PointerMap<int>& map, const std::unordered_map<const void*, int>& reference)
{
    ASSERT_EQ(map.Size(), int(reference.size()));
    for (const auto& entry : reference) {
        const int* v = map.Find(entry.first);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, entry.second);
    }
    std::unordered_map<const void*, int> seen;
    map.ForEach([&](const void* key, int value) { EXPECT_TRUE(seen.emplace(key, value).second); });
    EXPECT_EQ(seen, reference);
}

// Random inserts, replacements and removals against the standard map, over
// keys that are real neighbouring addresses (as heap objects are) and over
// keys a large power of two apart, which share their low bits.
TEST(PointerMap, AgreesWithTheStandardMapUnderChurn)
{
    std::vector<char> block(1 << 16);
    for (size_t stride : {size_t(8), size_t(4096)}) {
        SCOPED_TRACE(stride);
        std::vector<const void*> keys;
        for (size_t i = 0; i * stride < block.size() && keys.size() < 1500; ++i)
            keys.push_back(block.data() + i * stride);
        PointerMap<int> map;
        std::unordered_map<const void*, int> reference;
        std::mt19937 random(7);
        for (int step = 0; step < 20000; ++step) {
            const void* key = keys[random() % keys.size()];
            const int op = int(random() % 3);
            if (op < 2) {
                const bool added = map.Insert(key, step);
                EXPECT_EQ(added, reference.count(key) == 0);
                reference[key] = step;
            } else {
                EXPECT_EQ(map.Remove(key), reference.erase(key) == 1);
            }
            if (step % 997 == 0)
                ExpectSame(map, reference);
        }
        ExpectSame(map, reference);
        // Emptied entry by entry, then used again.
        for (const void* key : keys)
            map.Remove(key);
        EXPECT_TRUE(map.IsEmpty());
        EXPECT_FALSE(map.Contains(keys[0]));
        map[keys[3]] += 5;
        EXPECT_EQ(map.Value(keys[3]), 5);
    }
}

TEST(PointerMap, EmptyMissingAndNullKeys)
{
    PointerMap<std::unique_ptr<int>> map;
    int a = 0, b = 0;
    EXPECT_EQ(map.Find(&a), nullptr);
    EXPECT_FALSE(map.Remove(&a));
    EXPECT_FALSE(map.Contains(nullptr));
    map.Reserve(1000);
    EXPECT_EQ(map.Find(&a), nullptr);
    map.Insert(&a, std::make_unique<int>(4));
    EXPECT_EQ(**map.Find(&a), 4);
    EXPECT_EQ(map.Find(&b), nullptr);
    EXPECT_FALSE(map.Contains(nullptr));
    // A removed value is released at once, not kept in its old slot.
    std::weak_ptr<int> watch;
    {
        PointerMap<std::shared_ptr<int>> shared;
        auto value = std::make_shared<int>(1);
        watch = value;
        shared.Insert(&a, std::move(value));
        shared.Remove(&a);
        EXPECT_TRUE(watch.expired());
    }
    map.Clear();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.Find(&a), nullptr);
}

} // namespace
