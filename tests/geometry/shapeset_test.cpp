#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

#include "geometry/shapeset.h"

namespace {

// Stand-ins for shapes: the set keeps addresses and never reads them.
Shape* At(std::uintptr_t address)
{
    return reinterpret_cast<Shape*>(address);
}

} // namespace

TEST(ShapeSet, AgreesWithAnOrderedSetThroughInsertsAndRemovals)
{
    // Addresses a heap hands out (16 bytes apart) and far apart ones, few
    // enough that the table stays small: runs of neighbours wrap around
    // its end, and a removal from the middle of a run must leave every
    // later entry of the run reachable.
    std::vector<Shape*> pool;
    for (std::uintptr_t i = 1; i <= 120; ++i)
        pool.push_back(At(0x7f0000001000u + 16 * i));
    for (std::uintptr_t i = 1; i <= 40; ++i)
        pool.push_back(At(0x10000u * i * 977));
    std::mt19937 random(152);
    ShapeSet set;
    std::set<Shape*> expected;
    for (int step = 0; step < 20000; ++step) {
        Shape* s = pool[random() % pool.size()];
        if (random() % 3 == 0) {
            set.Remove(s);
            expected.erase(s);
        } else {
            set.Insert(s);
            expected.insert(s);
        }
        ASSERT_EQ(set.Size(), expected.size()) << "step " << step;
        if (step % 97 == 0) {
            for (Shape* p : pool)
                ASSERT_EQ(set.Contains(p), expected.count(p) == 1) << "step " << step;
            std::set<Shape*> visited;
            set.ForEach([&](Shape* p) { EXPECT_TRUE(visited.insert(p).second); });
            ASSERT_EQ(visited, expected) << "step " << step;
        }
    }
    // Emptied, it holds nothing; an empty set answers without a table.
    for (Shape* p : pool)
        set.Remove(p);
    EXPECT_EQ(set.Size(), 0u);
    for (Shape* p : pool)
        EXPECT_FALSE(set.Contains(p));
    const ShapeSet none;
    EXPECT_FALSE(none.Contains(pool[0]));
}
