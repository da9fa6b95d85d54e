/*
 * Checks two lifetime rules. The current record is the innermost live AppState: making one takes
 * over, and destroying it hands back to the one before, or to null. Owned objects are followed
 * through Probe, whose destructor writes its id to a log that must outlive it.
 */
#include "foundation/appstate.h"

#include <gtest/gtest.h>

namespace {
struct Probe
{
    explicit Probe(std::vector<int>* log, int id) : log_(log), id_(id) {}
    ~Probe() { log_->push_back(id_); }
    std::vector<int>* log_;
    int id_;
};
} // namespace

TEST(AppState, CurrentIsTheLiveRecordAndNullOtherwise)
{
    EXPECT_EQ(AppState::Current(), nullptr);
    {
        AppState outer;
        EXPECT_EQ(AppState::Current(), &outer);
        EXPECT_EQ(outer.currentLayer, -1);
        EXPECT_EQ(outer.DecimalPoint, QLatin1Char('.'));
        EXPECT_EQ(outer.GroupSeparator, QLatin1Char(','));
        EXPECT_FALSE(outer.ApplicationDisplayName.isEmpty());
        EXPECT_EQ(outer.document, nullptr);
        EXPECT_EQ(outer.deviceProfile, nullptr);
        {
            AppState inner;
            EXPECT_EQ(AppState::Current(), &inner);
        }
        EXPECT_EQ(AppState::Current(), &outer);
    }
    EXPECT_EQ(AppState::Current(), nullptr);
}

TEST(AppState, OwnedObjectsDieWithTheirOwner)
{
    std::vector<int> log;
    {
        std::vector<Owned<Probe>> list;
        list.push_back(MakeOwned<Probe>(&log, 1));
        list.push_back(MakeOwned<Probe>(&log, 2));
        list[0] = MakeOwned<Probe>(&log, 3);  // replacing deletes the old one
        EXPECT_EQ(log, (std::vector<int>{1}));
    }
    // Slot 0 holds probe 3 by now, so front-to-back destruction logs 3, then 2.
    EXPECT_EQ(log, (std::vector<int>{1, 3, 2}));
}
