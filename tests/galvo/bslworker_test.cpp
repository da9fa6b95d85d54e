#include "bslcard.h"

#include <atomic>
#include <thread>

namespace bslworkertest {

using namespace bsltest;

// A job of `lines` one-mark lines, each a jump and a mark.
void AddLines(Plan& plan, int lines)
{
    CutSetting* layer = plan.Layer();
    for (int i = 0; i < lines; ++i)
        plan.Path({{40, 40.0f + float(i)}, {60, 40.0f + float(i)}}, false, layer);
}

TEST(BslWorkerTest, JobCompletedTextRoundsToWholeSeconds)
{
    struct Case
    {
        qint64 ms;
        const char* text;
    };
    // 59:59.6 rounds to a full hour, so the three-field form is used.
    for (const Case& c : {Case{3599600, "Job completed in 1:00:00"}, Case{3599400, "Job completed in 59:59"},
                          Case{65000, "Job completed in 1:05"}, Case{400, "Job completed in 0:00"}}) {
        SCOPED_TRACE(c.text);
        Rig rig;
        ASSERT_TRUE(rig.p->Start());
        Plan plan;
        AddLines(plan, 1);
        rig.Build(plan.builder);
        ASSERT_TRUE(rig.WaitRunning());
        rig.clock.Advance(c.ms);
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_EQ(rig.messages.Lines(), QStringList{QString::fromLatin1(c.text)});
        EXPECT_EQ(rig.messages.Codes(), QList<int>{0});
    }
}

// Start, run, pause, resume and the end, step by step on the card's time.
TEST(BslWorkerTest, AJobRunsPausesAndEndsOnTheCardsTime)
{
    Rig rig(QJsonObject{{"BusyPortBit", 0}, {"ReadyPortBit", 1}});
    ASSERT_TRUE(rig.p->Start());
    rig.p->SetIdleOutputs(true);
    Plan plan;
    AddLines(plan, 40);
    rig.card->SetMsPerCommand(10);
    rig.Build(plan.builder);
    // Building set busy and not ready.
    EXPECT_EQ(rig.card->Outputs() & 3, 1);
    EXPECT_TRUE(rig.p->IsJobRunning());
    ASSERT_TRUE(rig.WaitRunning());
    const uint32_t length = rig.W().listLength.load();
    ASSERT_GT(length, 80u);

    EXPECT_FLOAT_EQ(rig.p->GetElapsedSeconds(), 0.0f);
    const qint64 half = 10 * ((qint64(length) + 1) / 2);
    rig.clock.Advance(half);
    ASSERT_TRUE(WaitUntil([&] { return rig.p->GetJobProgress() >= 0.5f; }, kHang));
    EXPECT_LT(rig.p->GetJobProgress(), 0.55f);
    EXPECT_FLOAT_EQ(rig.p->GetElapsedSeconds(), float(half) / 1000.0f);
    EXPECT_TRUE(rig.p->CanSend());

    // A paused list keeps the job running and its progress still.
    ASSERT_TRUE(rig.p->Pause());
    EXPECT_TRUE(rig.p->IsPaused());
    EXPECT_FALSE(rig.p->Pause());
    rig.clock.Advance(100000);
    const int polls = rig.card->CallCount();
    ASSERT_TRUE(WaitUntil([&] { return rig.card->CallCount() > polls + 4; }, kHang));
    EXPECT_TRUE(rig.W().IsBusy());
    EXPECT_LT(rig.p->GetJobProgress(), 0.55f);

    ASSERT_TRUE(rig.p->Resume());
    EXPECT_FALSE(rig.p->IsPaused());
    rig.clock.Advance(10 * qint64(length));
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_EQ(rig.messages.Count(QStringLiteral("Job completed in")), 1);
    EXPECT_FLOAT_EQ(rig.p->GetJobProgress(), -1.0f);
    EXPECT_FLOAT_EQ(rig.p->GetElapsedSeconds(), -1.0f);
    EXPECT_EQ(rig.card->Outputs() & 3, 2);
    EXPECT_TRUE(rig.card->Calls().contains(QStringLiteral("set_laser_control 0")));
    EXPECT_FALSE(rig.p->Resume());
    EXPECT_FALSE(rig.p->Stop());
}

TEST(BslWorkerTest, StopOnAPausedJobResumesItFirstAndSaysTheJobStopped)
{
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    Plan plan;
    AddLines(plan, 5);
    rig.Build(plan.builder);
    ASSERT_TRUE(rig.WaitRunning());
    ASSERT_TRUE(rig.p->Pause());
    const int from = rig.Mark();
    ASSERT_TRUE(rig.p->Stop());
    const QStringList sent = rig.Since(from);
    EXPECT_EQ(sent, (QStringList{"restart_list", "stop_execution"}));
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_EQ(rig.messages.Lines(), QStringList{QStringLiteral("Job stopped")});
}

TEST(BslWorkerTest, ACardLostMidJobEndsItWithAWordAndIdleOutputsLater)
{
    struct Case
    {
        int statusResult;
        bool cardBit;
    };
    for (const Case& c : {Case{0x220004, true}, Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.statusResult);
        Rig rig(QJsonObject{{"BusyPortBit", 0}, {"ReadyPortBit", 1}});
        ASSERT_TRUE(rig.p->Start());
        Plan plan;
        AddLines(plan, 5);
        rig.Build(plan.builder);
        ASSERT_TRUE(rig.WaitRunning());
        rig.card->SetStatusResult(c.statusResult);
        rig.card->SetCardPresentBit(c.cardBit);
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_EQ(rig.messages.Lines(), QStringList{QStringLiteral("Marking card lost - job aborted")});
        EXPECT_EQ(rig.messages.Codes(), QList<int>{0});
        EXPECT_FLOAT_EQ(rig.p->GetJobProgress(), -1.0f);
        // Busy stays until the card answers again.
        EXPECT_EQ(rig.card->Outputs() & 3, 1);

        rig.card->SetStatusResult(0);
        rig.card->SetCardPresentBit(true);
        rig.card->stop_execution();
        const int from = rig.Mark();
        EXPECT_TRUE(rig.p->IsConnected());
        EXPECT_TRUE(rig.Since(from).contains(QStringLiteral("write_io_port_mask 2 2")));
        EXPECT_EQ(rig.card->Outputs() & 3, 2);

        // The next build finds the worker idle and starts a new job.
        EXPECT_FALSE(rig.W().IsBusy());
        rig.Build(plan.builder);
        ASSERT_TRUE(rig.WaitRunning());
        rig.clock.Advance(100000);
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_EQ(rig.messages.Count(QStringLiteral("Job completed in")), 1);
    }
}

TEST(BslWorkerTest, AFailedStatusReadKeepsTheJobRunning)
{
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    Plan plan;
    AddLines(plan, 5);
    rig.Build(plan.builder);
    ASSERT_TRUE(rig.WaitRunning());
    rig.card->SetStatusResult(7);
    rig.clock.Advance(100000); // the list has ended, but the card cannot say so
    const int polls = rig.card->CallCount();
    ASSERT_TRUE(WaitUntil([&] { return rig.card->CallCount() > polls + 4; }, kHang));
    EXPECT_TRUE(rig.W().IsBusy());
    EXPECT_TRUE(rig.messages.Lines().isEmpty());
    rig.card->SetStatusResult(0);
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_EQ(rig.messages.Count(QStringLiteral("Job completed in")), 1);
}

TEST(BslWorkerTest, APositionBelowTheBaseGivesProgressZero)
{
    Rig rig;
    rig.card->SetBaseIndex(1);
    ASSERT_TRUE(rig.p->Start());
    EXPECT_EQ(rig.p->ListBase(), 4096);
    Plan plan;
    AddLines(plan, 5);
    rig.Build(plan.builder);
    ASSERT_TRUE(rig.WaitRunning());
    rig.card->SetBaseIndex(0);
    rig.clock.Advance(3);
    const int polls = rig.card->CallCount();
    ASSERT_TRUE(WaitUntil([&] { return rig.card->CallCount() > polls + 4; }, kHang));
    EXPECT_FLOAT_EQ(rig.p->GetJobProgress(), 0.0f);
    // The base is kept from the first good read.
    EXPECT_EQ(rig.p->ListBase(), 4096);
}

// The worker polls the card while the user interface builds, frames and
// reads the inputs: the card never sees two callers at once.
TEST(BslWorkerTest, TheCardTakesOneCallerAtATime)
{
    Rig rig(QJsonObject{{"RedLightPortBit", 3}, {"StartFramePortBit", 1}});
    ASSERT_TRUE(rig.p->Start());
    AppState::DebugLogging.store(false); // a "canSend check" line for each status read
    rig.card->SetMsPerCommand(50);        // an outline of a few passes
    Plan plan;
    AddLines(plan, 20);
    for (int round = 0; round < 3; ++round) {
        rig.Build(plan.builder);
        ASSERT_TRUE(rig.WaitRunning());
        // While the worker polls the card five times: status reads, inputs
        // and a refused frame.
        const int workerCalls = rig.card->CallsFromOtherThreads();
        while (rig.card->CallsFromOtherThreads() < workerCalls + 10) {
            rig.p->IsExternalFrameTriggered();
            rig.p->CanSend();
            ASSERT_FALSE(rig.p->ShowFrame(Rect2(40, 40, 10, 10), JobOutputOptions(), 0, 0, false, false));
        }
        rig.clock.Advance(100000);
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_TRUE(rig.p->ShowFrame(Rect2(40, 40, 10, 10), JobOutputOptions(), 0, 0, false, false));
    }
    EXPECT_EQ(rig.card->Overlaps(), 0);
}

} // namespace bslworkertest
