/*
 * Checks that raising and lowering the system timer stays paired across nested holds, jobs and
 * threads. The fixture points the begin and end function pointers in AppState at two recorders
 * that append to a shared log; the tests then drive SetHighTimerResolution or AllowSystemSleep and
 * compare the log with the calls they expect. The count, the flag and the pointers are
 * process-wide, so the fixture resets them around its tests. The last test covers the keep-awake
 * request without a desktop bus.
 */
#include "platform/timerresolution.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "foundation/appstate.h"
#include "platform/keepawake.h"

namespace {

// A recording stand-in for the system timer functions.
struct Call
{
    char kind;  // 'B' begin, 'E' end
    unsigned period;
    bool operator==(const Call& o) const { return kind == o.kind && period == o.period; }
};

// One test takes holds from several threads, so both recorders append under this lock.
std::mutex gCallsLock;
std::vector<Call> gCalls;

unsigned RecordBegin(unsigned period)
{
    std::lock_guard<std::mutex> lock(gCallsLock);
    gCalls.push_back({'B', period});
    return 0;
}

unsigned RecordEnd(unsigned period)
{
    std::lock_guard<std::mutex> lock(gCallsLock);
    gCalls.push_back({'E', period});
    return 0;
}

class TimerResolution : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        AppState::TimerHoldCount = 0;
        AppState::TimerRaised = false;
        AppState::BeginPeriodFunction = &RecordBegin;
        AppState::EndPeriodFunction = &RecordEnd;
    }
    void TearDown() override
    {
        // Leaves no pointer to the recorders behind for tests that run later.
        UnloadTimerFunctions();
        AppState::TimerHoldCount = 0;
        AppState::TimerRaised = false;
    }
    // Copies the log without taking gCallsLock, so call it only while no other thread is changing
    // holds.
    static std::vector<Call> Calls() { return gCalls; }
};

} // namespace

TEST_F(TimerResolution, HoldsAreCountedAndTheLastReleaseLowersTheTimer)
{
    SetHighTimerResolution(true);
    SetHighTimerResolution(true);
    // The count goes 1, 2, 1: one hold is left, so no end call is logged yet.
    SetHighTimerResolution(false);
    EXPECT_TRUE(AppState::TimerRaised);
    EXPECT_EQ(Calls(), (std::vector<Call>{{'B', 4}}));

    SetHighTimerResolution(false);
    EXPECT_FALSE(AppState::TimerRaised);
    EXPECT_EQ(Calls(), (std::vector<Call>{{'B', 4}, {'E', 4}}));
}

TEST_F(TimerResolution, AnUnmatchedReleaseDoesNotBlockLaterHolds)
{
    SetHighTimerResolution(false);
    // The count stops at 0. At -1 the next hold would only bring it back to 0 and the timer would
    // stay low.
    EXPECT_EQ(AppState::TimerHoldCount, 0);
    SetHighTimerResolution(true);
    EXPECT_TRUE(AppState::TimerRaised);
    SetHighTimerResolution(false);
    EXPECT_EQ(Calls(), (std::vector<Call>{{'B', 4}, {'E', 4}}));
}

TEST_F(TimerResolution, JobRaisesAndLowersWithItsOwnPeriod)
{
    AllowSystemSleep(false);
    EXPECT_TRUE(AppState::TimerRaised);
    AllowSystemSleep(true);
    EXPECT_FALSE(AppState::TimerRaised);
    EXPECT_EQ(Calls(), (std::vector<Call>{{'B', 5}, {'E', 5}}));
}

TEST_F(TimerResolution, JobDuringAHoldDoesNotRaiseAgain)
{
    SetHighTimerResolution(true);
    // The hold has already raised the timer, so the job logs no begin of its own.
    AllowSystemSleep(false);
    AllowSystemSleep(true);
    EXPECT_FALSE(AppState::TimerRaised);
    EXPECT_EQ(Calls(), (std::vector<Call>{{'B', 4}, {'E', 5}}));
    SetHighTimerResolution(false);
}

TEST_F(TimerResolution, WithoutTimerFunctionsNothingIsCalledOrRaised)
{
    UnloadTimerFunctions();
    SetHighTimerResolution(true);
    AllowSystemSleep(false);
    EXPECT_FALSE(AppState::TimerRaised);
    AllowSystemSleep(true);
    SetHighTimerResolution(false);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(AppState::TimerHoldCount, 0);
}

TEST_F(TimerResolution, TheLinuxFunctionsSucceedWithoutDoingAnything)
{
    // Replaces the recorders, which is why the flag changes below while the log stays empty.
    LoadTimerFunctions();
    SetHighTimerResolution(true);
    EXPECT_TRUE(AppState::TimerRaised);
    SetHighTimerResolution(false);
    EXPECT_FALSE(AppState::TimerRaised);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TimerResolution, HoldsFromManyThreadsStayBalanced)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                SetHighTimerResolution(true);
                SetHighTimerResolution(false);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(AppState::TimerHoldCount, 0);
    EXPECT_FALSE(AppState::TimerRaised);
    int depth = 0;
    // Overlapping holds share one begin, so the length of the log varies from run to run; only the
    // alternation is fixed.
    for (const Call& c : Calls()) {
        depth += c.kind == 'B' ? 1 : -1;
        ASSERT_TRUE(depth == 0 || depth == 1) << "begin and end must alternate";
    }
    EXPECT_EQ(depth, 0);
}

TEST(KeepAwake, WithoutADesktopBusNothingIsHeld)
{
    // The tests run without any bus; the request must quietly come to nothing.
    EXPECT_FALSE(RequestKeepAwake());
    EXPECT_EQ(AppState::SleepInhibitFd, -1);
    EXPECT_EQ(AppState::SleepInhibitCookie, 0u);
    ReleaseKeepAwake();
}
