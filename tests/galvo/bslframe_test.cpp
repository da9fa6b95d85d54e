/*
 * Checks red-light framing on the simulated card in its two forms: an outline the protocol repeats
 * for a fixed time, and a path the card loops by itself until it is stopped. ShowFrame returns
 * when its outline is over, while RunFrame leaves the list running and StopFrame has to end it.
 * Time is the rig's clock, moved by the protocol's own sleeps, so the seconds checked here cost no
 * real waiting. Jobs and frames share the one card, so an outline is refused while a job runs.
 */
#include "bslcard.h"

namespace bslframetest {

using namespace bsltest;

TEST(BslFrameTest, TheOutlineRunsForTwoSecondsAndEndsDark)
{
    Rig rig(QJsonObject{{"RedLightPortBit", 3}});
    ASSERT_TRUE(rig.p->Start());
    // The time per command decides how many passes fit into the outline, so the pass count below
    // depends on it.
    rig.card->SetMsPerCommand(100);
    const qint64 begin = rig.clock.Now();
    const int from = rig.Mark();
    ASSERT_TRUE(rig.p->ShowFrame(Rect2(40, 45, 20, 10), JobOutputOptions(), 100, 10, false, true));
    EXPECT_GE(rig.clock.Now() - begin, Protocol_BSLFiber::kOutlineMs);
    const QStringList sent = rig.Since(from);
    // Sent once. The light is switched on inside the first list (bit 3, mask 8), so it comes on
    // when the card runs that list.
    const QStringList head{"set_laser_control 1",
                           "set_laser_mode 2 1",
                           "set_start_list 1",
                           "write_io_port_mask_list 8 8",
                           "set_delay_mode 0 0 0 10.000",
                           "set_scanner_delays 0 0",
                           "set_laser_delays 0 0",
                           "set_jump_speed 4000.000",
                           "set_mark_speed 4000.000"};
    // The 20 by 10 rectangle at (40, 45) is centred in the 100 mm field, which gives x from -10 to
    // 10 and y from -5 to 5. Three sides are marked, and the jump that opens the next pass goes
    // along the fourth. Each pass ends by opening a new list, so the tail needs no set_start_list.
    const QStringList pass{"jump_abs -10.000 -5.000", "mark_abs 10.000 -5.000", "mark_abs 10.000 5.000",
                           "mark_abs -10.000 5.000",  "set_end_of_list",        "execute_list 1",
                           "set_start_list 1"};
    const QStringList tail{"write_io_port_mask_list 0 8", "set_end_of_list", "execute_list 1", "set_laser_control 0"};
    ASSERT_EQ(sent.mid(0, head.size()), head);
    const int passes = (sent.size() - head.size() - tail.size()) / pass.size();
    // The division above rounds down, so this catches a partial pass or a stray command.
    ASSERT_EQ(head.size() + passes * pass.size() + tail.size(), sent.size());
    // The first list holds 10 commands, later ones 4: 1 s, then 0.4 s each.
    EXPECT_EQ(passes, 4);
    for (int i = 0; i < passes; ++i)
        EXPECT_EQ(sent.mid(head.size() + i * pass.size(), pass.size()), pass) << i;
    EXPECT_EQ(sent.mid(sent.size() - tail.size()), tail);
    EXPECT_EQ(rig.card->Outputs() & 8, 0);
}

TEST(BslFrameTest, FramingWaitsForNoJobAndNoStuckList)
{
    GalvoLogCapture log;
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    Plan plan;
    plan.Path({{40, 40}, {60, 40}}, false, plan.Layer());
    rig.Build(plan.builder);
    // While a job runs the beam is not moved.
    const int from = rig.Mark();
    // Asked right after the build, without waiting for the worker to take the job: the refusal
    // must already hold then.
    EXPECT_FALSE(rig.p->ShowFrame(Rect2(40, 40, 10, 10), JobOutputOptions(), 0, 0, false, false));
    EXPECT_TRUE(Named(rig.Since(from), "jump_abs").isEmpty());
    // The clock is moved only once the list runs, because time that passes earlier does not bring
    // its end closer.
    ASSERT_TRUE(rig.WaitRunning());
    rig.clock.Advance(1000);
    ASSERT_TRUE(rig.WaitIdle());

    // A list the card never reports done holds the outline and the stop
    // for 5 s of the clock each, then they go on.
    rig.card->SetListStuck(true);
    qint64 begin = rig.clock.Now();
    EXPECT_TRUE(rig.p->ShowTightFrame({{40, 40}, {60, 40}, {50, 60}}, JobOutputOptions(), 0, 0, false, false));
    EXPECT_GE(rig.clock.Now() - begin, Protocol_BSLFiber::kListEndWaitMs);
    EXPECT_EQ(log.Count(QStringLiteral("after the outline")), 1);

    rig.p->SetFramePath({{10, 10}, {20, 10}}, 0, 0);
    rig.p->RunFrame();
    // The stop has a list to wait for only if the frame really runs.
    ASSERT_TRUE(rig.p->IsFrameRunning());
    // Taken anew, so the wait of the stop is measured apart from the one after the outline.
    begin = rig.clock.Now();
    rig.p->StopFrame();
    EXPECT_GE(rig.clock.Now() - begin, Protocol_BSLFiber::kListEndWaitMs);
    EXPECT_EQ(log.Count(QStringLiteral("after stopping the frame")), 1);
}

TEST(BslFrameTest, TheFramePathLoopsOnTheCardUntilStopped)
{
    // Width and height differ, and the X axis has its own offset and scale, so mixing up the axes
    // would change the coordinates.
    Rig rig(QJsonObject{{"RedLightPortBit", 2}, {"BusyPortBit", 0}, {"ReadyPortBit", 1}, {"RedDotOffsetX", 1},
                        {"RedDotScaleX", 2}, {"RedDotRestX", 3}, {"FrameSpeed", 1500}, {"RedLightJumpDelay", 70}},
            100, 80);
    ASSERT_TRUE(rig.p->Start());
    rig.p->ResetFramePath();
    // A negative x is a jump to (-x, -y); x = 0 is a corner.
    rig.p->SetFramePath({{0, 0}, {10, 0}, {-20, -5}, {30, 5}}, 2, 0);
    int from = rig.Mark();
    rig.p->RunFrame();
    ASSERT_TRUE(rig.p->IsFrameRunning());
    QStringList sent = rig.Since(from);
    // Origin (1 - 50 + 2, 0 - 40) = (-47, -40); X scaled by 2.
    const QStringList list{"set_start_list 1",
                           "start_loop",
                           "auto_change",
                           "set_jump_speed 1500.000",
                           "set_mark_speed 1500.000",
                           "jump_abs -94.000 -40.000",
                           "mark_abs -74.000 -40.000",
                           "long_delay 70",
                           "write_io_port_mask_list 0 4",
                           "jump_abs -54.000 -35.000",
                           "long_delay 70",
                           "write_io_port_mask_list 4 4",
                           "mark_abs -34.000 -35.000",
                           "set_end_of_list",
                           "execute_list 1"};
    // Laser setup comes before the list and is checked only for the mode; from here on the order
    // must match exactly.
    const int start = sent.indexOf(QStringLiteral("set_start_list 1"));
    ASSERT_GE(start, 0);
    EXPECT_EQ(sent.mid(start), list);
    EXPECT_TRUE(sent.mid(0, start).contains(QStringLiteral("set_laser_mode 2 1")));
    EXPECT_EQ(rig.card->Outputs() & 7, 5); // busy, not ready, red light on

    // Running it again changes nothing; the card repeats the list itself.
    from = rig.Mark();
    rig.p->RunFrame();
    EXPECT_TRUE(rig.Since(from).isEmpty());
    rig.clock.Advance(60000);
    EXPECT_TRUE(rig.card->ListRunning());
    // The list is running on the card, but it is no job, so there is no progress to report.
    EXPECT_FLOAT_EQ(rig.p->GetJobProgress(), -1.0f);

    from = rig.Mark();
    rig.p->StopFrame();
    EXPECT_FALSE(rig.p->IsFrameRunning());
    // The loop is left before execution stops. The rest position is sent as set, 3.000, without
    // the offset and scale used for the path. Busy is cleared before ready is raised.
    EXPECT_EQ(rig.Since(from), (QStringList{"quit_loop", "stop_execution", "goto_xy 3.000 0.000",
                                            "write_io_port_mask 0 4", "set_laser_control 0",
                                            "write_io_port_mask 0 1", "write_io_port_mask 2 2"}));
    // The path is gone: another run does nothing.
    from = rig.Mark();
    rig.p->RunFrame();
    EXPECT_TRUE(Named(rig.Since(from), "set_start_list").isEmpty());
}

TEST(BslFrameTest, BlankingNeedsAWiredRedLightAndRedLightAlwaysStaysOn)
{
    {
        // Blanking is asked for but no red-light bit is set. The path still needs two jumps, one
        // to its first point and one for the negative x, yet neither gets a delay or a light
        // command.
        Rig rig(QJsonObject{{"RedLightBlanking", true}});
        ASSERT_TRUE(rig.p->Start());
        rig.p->SetFramePath({{5, 5}, {-20, -5}, {30, 5}}, 0, 0);
        const int from = rig.Mark();
        rig.p->RunFrame();
        const QStringList sent = rig.Since(from);
        EXPECT_EQ(Named(sent, "jump_abs").size(), 2);
        EXPECT_TRUE(Named(sent, "long_delay").isEmpty());
        EXPECT_TRUE(Named(sent, "write_io_port_mask_list").isEmpty());
        rig.p->StopFrame();
    }
    // One protocol holds the library at a time.
    Rig always(QJsonObject{{"RedLightPortBit", 4}});
    ASSERT_TRUE(always.p->Start());
    always.p->SetRedLightAlways(true);
    // Starts as false, so the true checked below can only have come from the profile.
    bool stored = false;
    EXPECT_TRUE(always.profile.GetBool(QStringLiteral("RedLightAlways"), stored));
    EXPECT_TRUE(stored);
    // Not now: the stop of a frame applies it.
    EXPECT_EQ(always.card->Outputs() & 0x10, 0);
    always.p->SetFramePath({{5, 5}, {30, 5}}, 0, 0);
    always.p->RunFrame();
    always.p->StopFrame();
    // Bit 4 is 0x10. Stopping a frame normally switches the light off, as in the test above; with
    // this setting it ends switched on.
    EXPECT_EQ(always.card->Outputs() & 0x10, 0x10);
}

} // namespace bslframetest
