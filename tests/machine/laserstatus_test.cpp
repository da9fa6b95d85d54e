/*
 * Checks the one-line machine status: a state number gives the leading word, and job times, mode
 * tags or a reason are added to it, with a progress bar beside it for a busy or paused job. A
 * table covers single combinations on a new object each, while the later tests make several calls
 * on one object, because the line depends on what was set before. Text() reads the label itself,
 * so a marker written into the label survives until the line is rebuilt. The tests use this to
 * tell a rebuild from a call that changed nothing.
 */
#include "machine/laserstatus.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

struct TimesCase {
    int state;
    // A negative elapsed time stands for no job, and the line then shows no times.
    float elapsed;
    // Here -1 means that no remaining time is known and the brackets are left out. Another
    // negative value is an overrun and is shown: -7 gives (-0:07).
    float remaining;
    bool printAndCut;
    bool scaled;
    bool mirror;
    bool autoFeed;
    const char* text;
    bool bar;
};

class StatusLine : public ::testing::TestWithParam<TimesCase>
{
};

// The order of the setters matters for the row with both modes on: mirror is set after print and
// cut and so replaces it. A mode that is off in the row is not set at all, so these rows also rely
// on both being off in a new object.
TEST_P(StatusLine, ShowsStateTimesTagsAndBar)
{
    const TimesCase& c = GetParam();
    LaserStatus status;
    status.SetAutoFeed(c.autoFeed);
    if (c.printAndCut)
        status.SetPrintAndCut(true, c.scaled);
    if (c.mirror)
        status.SetMirrorOutput(true);
    status.SetJobTimes(c.elapsed, c.remaining);
    status.SetState(c.state);
    EXPECT_EQ(status.Text(), QString::fromUtf8(c.text));
    EXPECT_EQ(status.ProgressShown(), c.bar);
    // The status widget is not shown here, so isVisible() would be false in every row. isVisibleTo
    // asks whether the bar would appear if its parent did.
    EXPECT_EQ(status.Bar()->isVisibleTo(&status), c.bar);
}

// Hours appear only when there are some: 3725 s is 1 h, 2 min and 5 s, so 1:02:05, while 307 s is
// 5:07. Rounding comes before the split into minutes and seconds, so 59.6 s becomes 60 and reads
// 1:00, not 0:60.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusLine,
    ::testing::Values(TimesCase{0, -1, -1, false, false, false, false, "Disconnected", false},
                      TimesCase{1, -1, -1, false, false, false, false, "Ready", false},
                      TimesCase{2, 3725, 65, false, false, false, false, "Busy : 1:02:05 (1:05)", true},
                      TimesCase{2, 307, -1, false, false, false, false, "Busy : 5:07", true},
                      TimesCase{2, 59.6f, -7, false, false, false, false, "Busy : 1:00 (-0:07)", true},
                      TimesCase{2, 10, 3700, false, false, false, false, "Busy : 0:10 (1:01:40)", true},
                      TimesCase{3, -1, -1, false, false, false, false, "Framing", false},
                      // A paused job says so, with its times and its bar.
                      TimesCase{4, 307, 65, false, false, false, false, "Paused : 5:07 (1:05)", true},
                      TimesCase{7, -1, -1, false, false, false, false, "Unknown", false},
                      // Mode tags only while no job time is shown; auto feed always.
                      TimesCase{1, -1, -1, true, false, false, false, "Ready    (Print & Cut) (Unscaled)", false},
                      TimesCase{1, -1, -1, true, true, false, true, "Ready    (Print & Cut)    (Auto Feed)", false},
                      TimesCase{1, -1, -1, false, false, true, false, "Ready    (Mirror output)", false},
                      TimesCase{2, 5, 1, true, true, false, true, "Busy : 0:05 (0:01)    (Auto Feed)", true},
                      // The one switched on last wins.
                      TimesCase{1, -1, -1, true, true, true, false, "Ready    (Mirror output)", false}));

// Each switch takes effect on the text at once, with no further SetState.
TEST(StatusLineModes, PrintAndCutClearsMirrorAndTheOtherWayRound)
{
    LaserStatus status;
    status.SetState(1);
    status.SetMirrorOutput(true);
    status.SetPrintAndCut(true, true);
    EXPECT_EQ(status.Text(), QStringLiteral("Ready    (Print & Cut)"));
    EXPECT_FALSE(status.MirrorOutput());
    status.SetMirrorOutput(true);
    EXPECT_EQ(status.Text(), QStringLiteral("Ready    (Mirror output)"));
    EXPECT_FALSE(status.PrintAndCut());
}

// Why a machine cannot be used stays on the line while it is disconnected,
// whatever status messages come and go elsewhere; a connected machine
// shows its state alone.
TEST(StatusLineModes, TheReasonStaysBesideDisconnected)
{
    LaserStatus status;
    status.SetState(0);
    status.SetReason(QStringLiteral("This marking card needs its vendor's library."));
    EXPECT_EQ(status.Text(), QStringLiteral("Disconnected: This marking card needs its vendor's library."));
    status.SetState(1);
    EXPECT_EQ(status.Text(), QStringLiteral("Ready"));
    status.SetState(0);
    EXPECT_EQ(status.Text(), QStringLiteral("Disconnected: This marking card needs its vendor's library."));
    // An empty reason takes the colon away too.
    status.SetReason(QString());
    EXPECT_EQ(status.Text(), QStringLiteral("Disconnected"));
}

TEST(StatusLineModes, ProgressIsTruncatedThousandthsAndBarFollowsBusy)
{
    LaserStatus status;
    // 0.9995 of 1000 is 999.5; rounding would show a full bar before the job is done.
    status.SetProgress(0.9995f);
    EXPECT_EQ(status.Progress(), 999);
    EXPECT_EQ(status.Bar()->value(), 999);
    status.SetState(2);
    EXPECT_TRUE(status.Bar()->isVisibleTo(&status));
    status.SetState(1);
    EXPECT_FALSE(status.Bar()->isVisibleTo(&status));
    status.SetState(2);
    EXPECT_TRUE(status.Bar()->isVisibleTo(&status));
}

TEST(StatusLineModes, OnlyANewElapsedSecondRebuildsTheLine)
{
    LaserStatus status;
    status.SetState(2);
    status.SetJobTimes(10.2f, 50);
    EXPECT_EQ(status.Text(), QStringLiteral("Busy : 0:10 (0:50)"));
    // A marker shows whether the line is rebuilt.
    status.Label()->setText(QStringLiteral("marker"));
    // 9.8 rounds to 10, the second already shown, so the new remaining time of 40 does not appear
    // yet. It comes with the next new second, 11.
    status.SetJobTimes(9.8f, 40);
    EXPECT_EQ(status.Text(), QStringLiteral("marker"));
    status.SetJobTimes(11, 40);
    EXPECT_EQ(status.Text(), QStringLiteral("Busy : 0:11 (0:40)"));
    status.SetJobTimes(-1, -1);
    EXPECT_EQ(status.Text(), QStringLiteral("Busy"));
}

TEST(StatusLineModes, JobTimesRoundHalvesAwayFromZeroAndRebuildOnlyOnANewSecond)
{
    // Each step: the times handed in, whether the line is rebuilt, and the
    // line when it is.
    const struct
    {
        float elapsed;
        float remaining;
        bool rebuilt;
        const char* text;
    } steps[] = {
        {12.4f, 30.0f, true, "Busy : 0:12 (0:30)"},
        {12.2f, 10.0f, false, nullptr}, // 12 is shown already, whatever the remaining time
        {12.5f, 29.5f, true, "Busy : 0:13 (0:30)"}, // halves go up
        {13.49f, 1.0f, false, nullptr},
        {-1.0f, -1.0f, true, "Busy"},
        {-1.0f, 5.0f, false, nullptr},
        {0.4f, 2.5f, true, "Busy : 0:00 (0:03)"},
    };
    // One object goes through all steps, since each result depends on the second shown before it.
    // 12.5 rounds to 13 and rebuilds, 13.49 is still 13 and does not. After a step without a job,
    // 0.4 rounds to 0 and must rebuild, as second 0 is not the same as no job.
    LaserStatus status;
    status.SetState(2);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.elapsed);
        status.Label()->setText(QStringLiteral("marker"));
        status.SetJobTimes(s.elapsed, s.remaining);
        EXPECT_EQ(status.Text(), s.rebuilt ? QString::fromUtf8(s.text) : QStringLiteral("marker"));
    }

    // The first "no job" after construction rebuilds; the next one does not.
    LaserStatus fresh;
    fresh.Label()->setText(QStringLiteral("marker"));
    fresh.SetJobTimes(-1, -1);
    EXPECT_NE(fresh.Text(), QStringLiteral("marker"));
    fresh.Label()->setText(QStringLiteral("marker"));
    fresh.SetJobTimes(-1, -1);
    EXPECT_EQ(fresh.Text(), QStringLiteral("marker"));
}

// A QLabel guesses the format by default and would render text that looks like markup.
TEST(StatusLineModes, LineIsPlainText)
{
    LaserStatus status;
    EXPECT_EQ(status.Label()->textFormat(), Qt::PlainText);
}

} // namespace
