/*
 * Single reply lines from G-code controllers are fed by hand to reader threads that are not
 * started, so each call runs to its end on the test's own thread. The effects are checked in the
 * return value, the logged messages, and the position and settings kept afterwards. The first
 * tests share a fixture that joins a GRBL protocol, its log and its reader; the others build
 * objects locally or call static parsers. The transfer error sound is tested here as well.
 */
#include "foundation/appstate.h"
#include "gcode/grblbuildoptions.h"
#include "gcode/protocol_gcode_thread_grbl.h"
#include "gcode/protocol_gcode_thread_marlin.h"
#include "gcode/protocol_gcode_thread_smoothie.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_linuxcnc.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocol_smoothie.h"
#include "gcode/transfererrorsound.h"
#include "services/preferences.h"
#include "streamrig.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSoundEffect>

// The reply interpretation, on a thread object that is never started: the
// test calls the thread's reader itself.
class ControllerReplies : public ::testing::Test
{
protected:
    void SetUp() override { grbl.SetMsgCallback(&log); }

    Protocol_GRBL grbl;
    MessageLog log;
    Protocol_GCode_Thread_Grbl thread{&grbl};
};

TEST_F(ControllerReplies, AcknowledgementsErrorsAndAlarms)
{
    struct Case
    {
        const char* line;
        int state;
        bool completes;
        bool result;                    // the protocol's result afterwards
        // Compared whole and in order, so an extra or swapped message fails the row and an empty
        // list demands silence. Raw error and alarm lines have level 2, their explanations 1.
        QList<QPair<QString, int>> messages;
    };
    // A closed {1} prefix is dropped before ok is recognised, while the unclosed {1ok is shown as
    // it came and completes nothing. The same error:9 is silent while connecting but logs two
    // messages when idle. Errors and alarms complete the request just as ok does.
    const Case cases[] = {
        {"ok\r\n", Protocol_GCode_Thread::Idle, true, true, {{"ok", 0}}},
        {"{1}ok", Protocol_GCode_Thread::Idle, true, true, {{"ok", 0}}},
        {"{1ok", Protocol_GCode_Thread::Idle, false, false, {{"{1ok", 0}}},
        {"error:9", Protocol_GCode_Thread::Connecting, true, false, {}},
        {"error:9", Protocol_GCode_Thread::Idle, true, false,
         {{"error:9", 2}, {"G-code locked out during alarm or jog state.", 1}}},
        {"error:17", Protocol_GCode_Thread::Idle, true, false, {{"error:17", 2}}},
        {"ALARM:2", Protocol_GCode_Thread::Idle, true, false,
         {{"ALARM:2", 2},
          {"G-code motion target exceeds machine travel. Machine position safely retained. Alarm may be unlocked. "
           "(Right-click the 'Devices' button to reset the connection)",
           1}}},
        {"ALARM:Abort during cycle", Protocol_GCode_Thread::Idle, true, false, {{"ALARM:Abort during cycle", 2}}},
        {"[MSG:Caution: Unlocked]", Protocol_GCode_Thread::Idle, false, false, {{"[MSG:Caution: Unlocked]", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.Clear();
        grbl.result = false;
        thread.state = c.state;
        thread.busy = true; // a request waits for this reply
        EXPECT_EQ(thread.ProcessReply(c.line, true), c.completes);
        // The reply's meaning for a request (c.result) is decided by the
        // reader that owns the request, never here: a late answer or the
        // answer to the thread's own command must not decide a job.
        EXPECT_FALSE(grbl.result.load());
        EXPECT_EQ(log.All(), c.messages) << log.Dump().toStdString();
    }
    log.Clear();
    EXPECT_TRUE(thread.ProcessReply("ok", false));
    EXPECT_TRUE(log.All().isEmpty()) << "an acknowledgement is shown only when asked";

    // With nothing in progress a reply is still read and shown, but it
    // decides no request's outcome.
    thread.state = Protocol_GCode_Thread::Idle;
    thread.busy = false;
    // The result starts as false before an ok and as true before an error, so a reply that decided
    // the outcome would flip the value in one of the two checks.
    grbl.result = false;
    EXPECT_TRUE(thread.ProcessReply("ok", false));
    EXPECT_FALSE(grbl.result.load());
    grbl.result = true;
    EXPECT_TRUE(thread.ProcessReply("error:17", true));
    EXPECT_TRUE(grbl.result.load());
    EXPECT_TRUE(log.Has("error:17", 2));
}

// While captureFlag is set, each line is kept as text with a newline behind it, and usable
// settings also land in the map. The closing ok clears the flag and is not part of the text.
TEST_F(ControllerReplies, SettingLinesAndCapture)
{
    thread.captureFlag = true;
    EXPECT_FALSE(thread.ProcessReply("$110=5000.000 (x max rate, mm/min)", false));
    EXPECT_FALSE(thread.ProcessReply("$N0=", false));
    // The second equals sign makes this unusable as a setting, so the map stays at 2 entries, yet
    // the line is still captured.
    EXPECT_FALSE(thread.ProcessReply("$1=2=3", false));
    const QMap<int, float> settings = thread.GrblSettings();
    EXPECT_EQ(settings.size(), 2);
    EXPECT_FLOAT_EQ(settings.value(110), 5000.0f);
    // The fallback of -1 tells a stored 0 from a missing entry: $N0= has an empty value and is
    // kept under 0 as 0.
    EXPECT_FLOAT_EQ(settings.value(0, -1), 0.0f);
    EXPECT_TRUE(thread.ProcessReply("ok", false));
    EXPECT_FALSE(thread.captureFlag.load());
    EXPECT_EQ(thread.TakeCapture(), "$110=5000.000 (x max rate, mm/min)\n$N0=\n$1=2=3\n");
    EXPECT_TRUE(thread.TakeCapture().isEmpty());
}

TEST_F(ControllerReplies, GrblStatusReports)
{
    // The head position is the machine position less the work offset: 10 - 1 = 9 and 20 - 2 = 18.
    // The offset stands behind the position in the line, so the whole report must be read before
    // the subtraction.
    thread.ProcessReply("<Idle|MPos:10.000,20.000,0.000|FS:0,0|WCO:1.000,2.000,0.000>", false);
    EXPECT_FLOAT_EQ(grbl.headX, 9.0f);
    EXPECT_FLOAT_EQ(grbl.headY, 18.0f);
    EXPECT_TRUE(grbl.workOffsetKnown.load());
    // The offset seen before still applies to a report without it.
    thread.ProcessReply("<Run|MPos:5.000,7.000,1.000|FS:500,0>", false);
    EXPECT_FLOAT_EQ(grbl.headX, 4.0f);
    EXPECT_FLOAT_EQ(grbl.headY, 5.0f);
    EXPECT_FLOAT_EQ(grbl.headZ, 1.0f);
    // A work position is taken as it is, scaled and swapped as configured.
    grbl.positionScale = 2.0f;
    grbl.swapXY = true;
    thread.ProcessReply("<Idle|WPos:3.000,4.000,0.500|FS:0,0>", false);
    // Swapped and doubled, X is 4 * 2 = 8 and Y is 3 * 2 = 6. Z stays 0.5, so neither option
    // touches it, and the known offset is not subtracted from a work position.
    EXPECT_FLOAT_EQ(grbl.headX, 8.0f);
    EXPECT_FLOAT_EQ(grbl.headY, 6.0f);
    EXPECT_FLOAT_EQ(grbl.headZ, 0.5f);
}

TEST_F(ControllerReplies, GrblReportsThatLeaveThePositionAlone)
{
    // None of the reports contains 42 or 43, so finding them afterwards proves that the position
    // was not written, not even in part.
    grbl.headX = 42;
    grbl.headY = 43;
    // No work offset yet and no work position.
    thread.ProcessReply("<Idle|MPos:10.000,20.000,0.000|FS:0,0>", false);
    // The older format with both positions: the machine item runs into the
    // work position's label and fails.
    thread.ProcessReply("<Idle,MPos:1.000,2.000,3.000,WPos:1.000,2.000,3.000>", false);
    // Garbage.
    thread.ProcessReply("<Idle|MPos:x,y,z|WPos:|WCO:>", false);
    EXPECT_FLOAT_EQ(grbl.headX, 42.0f);
    EXPECT_FLOAT_EQ(grbl.headY, 43.0f);
    EXPECT_FALSE(grbl.workOffsetKnown.load());
}

TEST(ControllerReplyParsing, BuildOptionsPlannerDepth)
{
    using Field = GrblBuildOptions::Field;
    struct Case
    {
        const char* line;
        Field field;
        int blocks;  // left at -1 unless read
    };
    // The depth is the second item and must be a whole number from 1 to 65535: 65535 is read,
    // 65536 and 0 are garbled. A comma or the bracket must end it, so a line cut after 12 is not
    // taken as 12. Without a comma the field is absent, which is kept apart from garbled.
    const Case cases[] = {
        {"[OPT:V,15,128]", Field::Read, 15},
        {"[OPT:VL,35,255]", Field::Read, 35},
        {"[OPT:VNMHSL,100,1024,3,0]", Field::Read, 100},  // later firmware adds fields
        {"[OPT:V,0015]", Field::Read, 15},
        {"[OPT:V,65535,128]", Field::Read, 65535},
        {"[OPT:V,65536,128]", Field::Garbled, -1},
        {"[OPT:V,99999999999999999999,128]", Field::Garbled, -1},
        {"[OPT:V,0,128]", Field::Garbled, -1},
        {"[OPT:V,-3,128]", Field::Garbled, -1},
        {"[OPT:V,x5,128]", Field::Garbled, -1},
        {"[OPT:V,1 5,128]", Field::Garbled, -1},
        {"[OPT:V,,128]", Field::Garbled, -1},
        {"[OPT:V,12", Field::Garbled, -1},  // cut short: digits may be missing
        {"[OPT:V]", Field::Absent, -1},
        {"[OPT:", Field::Absent, -1},
    };
    for (const Case& c : cases) {
        // No valid line gives -1, so it shows that a failed read leaves the caller's variable
        // untouched.
        int blocks = -1;
        EXPECT_EQ(GrblBuildOptions::ReadPlannerBlocks(c.line, blocks), c.field) << c.line;
        EXPECT_EQ(blocks, c.blocks) << c.line;
    }
    // A reported depth replaces the family's default.
    Protocol_GRBL grbl;
    Protocol_Marlin marlin;
    EXPECT_EQ(grbl.GetPlannerBlocks(), 15);
    EXPECT_EQ(marlin.GetPlannerBlocks(), 0);
    grbl.reportedPlannerBlocks = 100;
    marlin.reportedPlannerBlocks = 32;
    EXPECT_EQ(grbl.GetPlannerBlocks(), 100);
    EXPECT_EQ(marlin.GetPlannerBlocks(), 32);
}

TEST(ControllerReplyParsing, AxisValues)
{
    struct Case
    {
        const char* item;
        bool ok;
        float expected[4];
    };
    // At least two numbers are needed and at most four are stored, so the fifth in the second row
    // is ignored. WCO:1,x,3 fails at its second part after the first was already stored: a caller
    // must not use the array when the result is false.
    const Case cases[] = {
        {"MPos:1.5,2,3", true, {1.5f, 2, 3, -1}},
        {"MPos:1,2,3,4,5", true, {1, 2, 3, 4}},
        {"WCO:1,x,3", false, {1, -1, -1, -1}},
        {"MPos:1", false, {-1, -1, -1, -1}},
        {"MPos", false, {-1, -1, -1, -1}},
        {"MPos:1,2>", true, {1, 2, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        float out[4] = {-1, -1, -1, -1};
        EXPECT_EQ(Protocol_GCode_Thread_Grbl::ParseAxisValues(QString::fromLatin1(c.item), out), c.ok);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << i;
    }
}

TEST(ControllerReplyParsing, ErrorAndAlarmExplanations)
{
    EXPECT_EQ(Protocol_GCode_Thread_Grbl::Explanation("error:20"),
              "Unsupported or invalid g-code command found in block.");
    EXPECT_EQ(Protocol_GCode_Thread_Grbl::Explanation("error:8"),
              QString::fromUtf8("Grbl \u2018$\u2019 command cannot be used unless Grbl is IDLE. Ensures smooth "
                                "operation during a job."));
    EXPECT_TRUE(Protocol_GCode_Thread_Grbl::Explanation("ALARM:9").startsWith("Homing fail. Could not find"));
    // A number without an entry, a word in place of a number and a plain ok all give an empty
    // string, which is why error:17 logs only one message in the first test.
    for (const char* none : {"error:17", "error:37", "error:99", "error:abc", "ALARM:10", "ALARM:", "ok"})
        EXPECT_TRUE(Protocol_GCode_Thread_Grbl::Explanation(none).isEmpty()) << none;
}

TEST(ControllerReplyParsing, GrblVersionsThatSupportVariablePower)
{
    // Within 1.1 the letter decides: f passes, e does not, and a bare 1.1 fails too. Higher
    // numbers such as 1.2 pass without a letter.
    for (const char* good : {"1.1f", "1.1h ['$' for help]", "1.2", "1.1.", "2.0", "1.1g"})
        EXPECT_TRUE(Protocol_GCode_Thread::GrblVersionSupportsM4(good)) << good;
    for (const char* old : {"1.1e", "0.9j", "1.1", "1.0c", ""})
        EXPECT_FALSE(Protocol_GCode_Thread::GrblVersionSupportsM4(old)) << old;
}

TEST(ControllerReplyParsing, CompletionTexts)
{
    EXPECT_EQ(Protocol_GCode_Thread::CompletionText(0), "Stream completed in 0:00");
    // 425.9 is 7 * 60 + 5.9, and the fraction is cut, not rounded.
    EXPECT_EQ(Protocol_GCode_Thread::CompletionText(425.9), "Stream completed in 7:05");
    EXPECT_EQ(Protocol_GCode_Thread::CompletionText(3599), "Stream completed in 59:59");
    // From one hour on a third part appears and the minutes are padded: 3725 = 3600 + 2 * 60 + 5.
    EXPECT_EQ(Protocol_GCode_Thread::CompletionText(3725), "Stream completed in 1:02:05");
    EXPECT_EQ(Protocol_GCode_Thread::CompletionText(3729), "Stream completed in 1:02:09");
    EXPECT_EQ(Protocol_GCode_Thread::CompletionText(36000), "Stream completed in 10:00:00");
    // A job that did not complete says how it ended instead.
    EXPECT_EQ(Protocol_GCode_Thread::UnfinishedText(19.4, true), "Job stopped after 0:19");
    EXPECT_EQ(Protocol_GCode_Thread::UnfinishedText(3725, false), "Job failed after 1:02:05");
}

TEST(ControllerReplyParsing, MarlinAndSmoothiePositions)
{
    Protocol_Marlin marlin;
    Protocol_GCode_Thread_Marlin marlinThread(&marlin);
    // X occurs twice in this line, and the one before Count must win; the later X:800 would put
    // the head at 800.
    marlinThread.ProcessReply("X:10.00 Y:20.00 Z:0.50 E:7.00 Count X:800 Y:1600 Z:0", false);
    EXPECT_FLOAT_EQ(marlin.headX, 10.0f);
    EXPECT_FLOAT_EQ(marlin.headY, 20.0f);
    EXPECT_FLOAT_EQ(marlin.headZ, 0.5f);

    // LinuxCNC shares the thread but not the position lines.
    Protocol_LinuxCNC linuxcnc;
    Protocol_GCode_Thread_Marlin linuxThread(&linuxcnc);
    linuxThread.ProcessReply("X:10.00 Y:20.00 Z:0.50", false);
    EXPECT_FLOAT_EQ(linuxcnc.headX, 0.0f);

    Protocol_Smoothie smoothie;
    Protocol_GCode_Thread_Smoothie smoothieThread(&smoothie);
    smoothie.headA = 9;
    // The first three parts after MPos go to X, Y and Z. The fourth is the text WPos:1.0, which is
    // no number, so A keeps its 9.
    smoothieThread.ProcessReply("<Idle,MPos:5.0000,6.0000,7.0000,WPos:1.0,2.0,3.0>", false);
    EXPECT_FLOAT_EQ(smoothie.headX, 5.0f);
    EXPECT_FLOAT_EQ(smoothie.headY, 6.0f);
    EXPECT_FLOAT_EQ(smoothie.headZ, 7.0f);
    EXPECT_FLOAT_EQ(smoothie.headA, 9.0f) << "a part that does not read leaves its axis";
    EXPECT_TRUE(smoothieThread.FireCommandsUnacknowledged());
    EXPECT_FALSE(marlinThread.FireCommandsUnacknowledged());
}

TEST(TransferErrorSound, FollowsThePreferenceAndNeverNeedsAudio)
{
    EXPECT_TRUE(TransferErrorSoundWanted()) << "the preference's default";
    AppState app;
    app.preferences = MakeOwned<Preferences>();
    app.preferences->PlayFailedTransferSound = false;
    EXPECT_FALSE(TransferErrorSoundWanted());
    PlayTransferErrorSound();
    app.preferences->PlayFailedTransferSound = true;
    EXPECT_TRUE(TransferErrorSoundWanted());
    // Whether or not a sound device exists, this returns at once, and the
    // effect goes away by itself once it has played or failed.
    QElapsedTimer clock;
    clock.start();
    PlayTransferErrorSound();
    EXPECT_LT(clock.elapsed(), TestBound(500));
    EXPECT_TRUE(Eventually(
        [] {
            // Without a running event loop processEvents does not carry out deferred deletions, so
            // they are delivered explicitly; otherwise a finished effect could stay a child of the
            // application until the wait runs out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return qApp->findChildren<QSoundEffect*>().isEmpty();
        },
        30000));
}

TEST(ControllerReplyParsing, MarlinSettingWords)
{
    QMap<char, QVariant> words;
    // A leftover entry shows that the map is emptied before parsing: Q is missing from the keys
    // below.
    words.insert('Q', QStringLiteral("stale"));
    Protocol_Marlin::ParseSettingWords(QStringLiteral("M203 X500.00  Y500.00 Z10.00 9bad X600"), words);
    // The command itself counts as a word, M with 203. 9bad is dropped because it does not start
    // with a letter, and the double space adds nothing.
    EXPECT_EQ(words.keys(), QList<char>({'M', 'X', 'Y', 'Z'}));
    EXPECT_EQ(words.value('M').toString(), "203");
    EXPECT_EQ(words.value('X').toString(), "600") << "a later word of the same letter wins";
    EXPECT_EQ(words.value('Y').toString(), "500.00");
    EXPECT_EQ(words.value('Z').toString(), "10.00");
}
