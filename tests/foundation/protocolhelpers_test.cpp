/*
 * Checks three small helpers: the tolerance compare that decides whether an output value equals
 * the last one, a flag one thread sets while another waits with a timeout, and the value semantics
 * of a firmware setting row. The tolerance tests are tables of inputs on both sides of the bound.
 * The flag tests run through set, wait, reset and a second thread, so the order of the calls
 * matters.
 */
#include "foundation/completionflag.h"
#include "foundation/firmwaresettinginfo.h"
#include "foundation/templatevalue.h"

#include <QElapsedTimer>

#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include "support/testtime.h"

TEST(OutputValues, NearlyEqualWithinTolerance)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The tolerance is absolute and its bound lies between 0.0024 and 0.0025: 100 and 100.002
    // match as 0 and 0.002 would. The difference counts, not the size of either side: -0.001 and
    // 0.001 are 0.002 apart and match. NaN equals nothing, itself included.
    const struct {
        float a, b;
        bool equal;
    } cases[] = {
        {0, 0, true},          {0, 0.0024f, true},     {0, 0.0025f, false},
        {0.0024f, 0, true},    {-0.001f, 0.001f, true}, {-0.002f, 0.002f, false},
        {100, 100.002f, true}, {100, 100.003f, false},  {nan, nan, false},
        {0, nan, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearlyEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(OutputValues, MatchesLastValueOnlyWhenKnown)
{
    GCodeTemplateValues values;
    values[3].lastValue = 12.5f;
    values[3].lastSet = true;
    values[4].lastValue = 12.5f;  // never written
    values[4].value = 12.5f;
    values[4].isSet = true;

    // Slot 4 holds the same 12.5 as slot 3 but lastSet is false, so it must not match. Indexes -1
    // and 14 must give false as well.
    const struct {
        int index;
        float x;
        bool match;
    } cases[] = {
        {3, 12.5f, true},   {3, 12.502f, true}, {3, 12.503f, false}, {3, 0, false},
        {4, 12.5f, false},  {0, 0, false},      {-1, 0, false},      {14, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesLastValue(values, c.index, c.x), c.match) << c.index << " " << c.x;
}

TEST(CompletionFlag, WaitSeesTheAnswer)
{
    CompletionFlag flag;
    EXPECT_FALSE(flag.IsSet());

    flag.Set();
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(flag.Wait(10000)) << "set before the wait";
    // A wait on a flag already set must return early, well before its 10000 ms timeout.
    EXPECT_LT(t.elapsed(), TestBound(5000));

    flag.Reset();
    EXPECT_FALSE(flag.IsSet());

    // Answered by another thread while the caller waits.
    std::thread worker([&flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        flag.Set();
    });
    EXPECT_TRUE(flag.Wait(30000));
    worker.join();
}

TEST(CompletionFlag, WaitGivesUpWhenNoAnswerComes)
{
    CompletionFlag flag;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(flag.Wait(60));
    // The wait must last its whole timeout, not return early with false.
    EXPECT_GE(t.elapsed(), 60);

    t.restart();
    EXPECT_FALSE(flag.Wait(0));
    EXPECT_FALSE(flag.Wait(-5));
}

TEST(FirmwareSettingInfo, CopyOwnsItsChoicesMoveTakesThem)
{
    FirmwareSettingInfo row;
    row.Id = 32;
    row.Name = "Laser mode";
    row.Type = FirmwareSettingEnum;
    row.EnumItems = {{0, "Off"}, {1, "On"}};

    FirmwareSettingInfo copy = row;
    // Changing an element and appending one touch different paths of the list; neither may reach
    // the row copied from.
    copy.EnumItems[1].Text = "Enabled";
    copy.EnumItems.append({2, "Dynamic"});
    EXPECT_EQ(row.EnumItems.size(), 2);
    EXPECT_EQ(row.EnumItems[1].Text, "On");
    EXPECT_EQ(copy.Name, row.Name);

    FirmwareSettingInfo assigned;
    assigned = row;
    assigned.EnumItems[0].Value = 7;
    EXPECT_EQ(row.EnumItems[0].Value, 0);

    FirmwareSettingInfo moved = std::move(copy);
    EXPECT_EQ(moved.EnumItems.size(), 3);
    EXPECT_TRUE(copy.EnumItems.isEmpty());  // NOLINT(bugprone-use-after-move)

    FirmwareSettingInfo target;
    // The target starts with an item of its own, which the move must replace rather than add to: 3
    // items, not 4.
    target.EnumItems = {{5, "x"}};
    target = std::move(moved);
    EXPECT_EQ(target.EnumItems.size(), 3);
    EXPECT_EQ(target.EnumItems[2].Text, "Dynamic");
    EXPECT_TRUE(moved.EnumItems.isEmpty());  // NOLINT(bugprone-use-after-move)
}
