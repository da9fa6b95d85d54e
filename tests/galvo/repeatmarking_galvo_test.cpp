/*
 * Drives the repeat-marking window step by step against a fake marker and checks the moves, jobs,
 * boxes and button states that result. Each test builds a RepeatRig, sets count, increment and
 * delay, presses Start by calling its slot, and lets Run() call RunStep() until the window is idle
 * or a wanted state is reached. The tests compare raw RunState() numbers: 0 is idle, 2 is where a
 * refused move waits, 6 is the settling delay and 8 is a job in progress. The message box
 * responder, the selected motor and MultiJobRunActive are global, so the rig puts them back when
 * it goes.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>

#include "controller/galvoexternalaxissettings.h"
#include "foundation/clock.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/repeatmarking_galvo.h"
#include "galvotestsupport.h"
#include "support/fakegalvoprotocol.h"
#include "ui_repeatmarking_galvo.h"

namespace {

// A repeat-marking window on the fake marker, with recorded jobs and
// boxes. Each job reports running for `jobTicks` polls.
struct RepeatRig {
    DeviceProfile profile = GalvoDevice({});
    FakeGalvoProtocol protocol;
    std::unique_ptr<RepeatMarking_Galvo> dialog;
    QStringList boxes;
    int boxAnswer = 1;  // No
    // The value of MultiJobRunActive at the moment each job starts, one entry per job, in order.
    QList<bool> flagAtJob;
    int jobTicks = 3;
    // The responder that was installed before this rig, handed back in the destructor. With two
    // rigs in one test, the later one holds the earlier one's responder, and destruction in
    // reverse order unwinds them correctly.
    MessageBoxResponder previous;

    // The responder and the motor choice are in place before the window is built, so a box raised
    // while it is being built or shown is recorded too. The motor is given to the protocol, the
    // window class and the profile alike, so that all three agree.
    explicit RepeatRig(const GalvoExternalAxisSettings& axis, int motor = 0)
    {
        protocol.SetDeviceProfile(&profile);
        protocol.SetExternalAxisSettings(axis, motor);
        RepeatMarking_Galvo::SetSelectedMotor(motor);
        profile.SetInt("RepeatMark_Motor", motor);
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return boxAnswer;
        });
        dialog = std::make_unique<RepeatMarking_Galvo>(nullptr, &protocol, &profile);
        RepeatMarking_Galvo::Hooks hooks;
        // Stands in for the real marking job: it only logs "Job" and queues the answers for later
        // running polls, jobTicks times true and then one false. With jobTicks at 3 that is true,
        // true, true, false.
        hooks.runJob = [this] {
            flagAtJob << MultiJobRunActive.load();
            protocol.calls << "Job";
            for (int i = 0; i < jobTicks; ++i)
                protocol.runningScript.push_back(true);
            protocol.runningScript.push_back(false);
        };
        dialog->SetHooks(hooks);
        dialog->show();
    }
    ~RepeatRig()
    {
        // The window goes first, while the protocol and the recording responder still exist,
        // because destroying it in the middle of a run sends a stop to the protocol. Clearing the
        // flag afterwards keeps a failed test from affecting the next one.
        dialog.reset();
        SetMessageBoxResponder(previous);
        MultiJobRunActive.store(false);
        RepeatMarking_Galvo::SetSelectedMotor(0);
    }
    Ui::RepeatMarking_Galvo* ui() const { return dialog->Form(); }
    void Set(int count, double increment, int delay)
    {
        ui()->sbRepCount->setValue(count);
        ui()->sbIncrement->setValue(increment);
        ui()->sbPauseAfterMove->setValue(delay);
    }
    // Steps the sequence until it is idle again or `until` says stop;
    // the settling delay is passed by moving the clock on.
    void Run(const std::function<bool()>& until = {}, int limit = 2000)
    {
        // The limit keeps a stuck sequence from hanging the test. Reaching it reports nothing, so
        // callers check RunState() or the recorded calls themselves.
        for (int i = 0; i < limit && dialog->RunState() != 0; ++i) {
            if (until && until())
                return;
            // One more than the delay puts the clock past its end, even for a delay of 0, so no
            // test really waits.
            if (dialog->RunState() == 6)
                Clock::Advance(ui()->sbPauseAfterMove->value() + 1);
            dialog->RunStep();
        }
    }
    QStringList Moves() const { return protocol.calls.filter("MoveAxis"); }
};

// A rotary axis with 5000 steps to the turn, so 90 degrees is 90 / 360 * 5000 = 1250 steps. The
// return speed differs from the maximum speed, which lets the tests tell a return move from an
// ordinary one in the call log.
GalvoExternalAxisSettings RmRotatingAxis(bool reverse = false)
{
    GalvoExternalAxisSettings a;
    a.steps = 5000;
    a.minSpeed = 500;
    a.maxSpeed = 3000;
    a.accelTime = 100;
    a.returnSpeed = 2000;
    a.isRotary = true;
    a.reverse = reverse;
    a.returnToStart = true;
    return a;
}

} // namespace

TEST(RepeatMarking, FourQuarterTurnsThenTheShorterWayBack)
{
    // In each expected string the axis is followed by minimum speed, top speed, acceleration time
    // and steps. Four marks need three moves and end at 270 degrees; going on by 90 is shorter
    // than going back by 270, so the last move keeps its direction and differs only in its speed
    // of 2000. Reverse flips every sign.
    struct Case { bool reverse; QStringList moves; };
    const Case cases[] = {
        {false, {"MoveAxis 0 500 3000 100 1250 rel", "MoveAxis 0 500 3000 100 1250 rel",
                 "MoveAxis 0 500 3000 100 1250 rel", "MoveAxis 0 500 2000 100 1250 rel"}},
        {true, {"MoveAxis 0 500 3000 100 -1250 rel", "MoveAxis 0 500 3000 100 -1250 rel",
                "MoveAxis 0 500 3000 100 -1250 rel", "MoveAxis 0 500 2000 100 -1250 rel"}},
    };
    for (const Case& c : cases) {
        RepeatRig rig(RmRotatingAxis(c.reverse));
        rig.Set(4, 90, 50);
        rig.dialog->on_pbStart_clicked();
        // Checked before any RunStep(), so the Start slot itself has to lock both buttons.
        EXPECT_FALSE(rig.ui()->pbStart->isEnabled());
        EXPECT_FALSE(rig.ui()->buttonBox->button(QDialogButtonBox::Close)->isEnabled());
        rig.Run();
        EXPECT_EQ(rig.dialog->RunState(), 0);
        EXPECT_EQ(rig.Moves(), c.moves);
        EXPECT_EQ(rig.protocol.Count("Job"), 4);
        // The board skips the end step of every job but the last.
        EXPECT_EQ(rig.flagAtJob, (QList<bool>{true, true, true, false}));
        EXPECT_FALSE(MultiJobRunActive.load());
        EXPECT_EQ(rig.ui()->sbCompleted->value(), 4);
        EXPECT_EQ(rig.ui()->lblPosition->text(), "Pos: 0.0deg");
        EXPECT_TRUE(rig.ui()->pbStart->isEnabled());
        EXPECT_TRUE(rig.ui()->buttonBox->button(QDialogButtonBox::Close)->isEnabled());
    }
}

TEST(RepeatMarking, ZeroIncrementMarksWithoutMovingAndTheCounterRunsOnUntilClear)
{
    RepeatRig rig(RmRotatingAxis());
    rig.Set(3, 0, 10);
    rig.dialog->on_pbStart_clicked();
    rig.Run();
    EXPECT_TRUE(rig.Moves().isEmpty());
    EXPECT_EQ(rig.protocol.Count("Job"), 3);
    // A second run without clearing adds to the counter: 3 + 3 = 6.
    rig.dialog->on_pbStart_clicked();
    rig.Run();
    EXPECT_EQ(rig.ui()->sbCompleted->value(), 6);
    rig.dialog->on_pbClearCount_clicked();
    EXPECT_EQ(rig.ui()->sbCompleted->value(), 0);
}

TEST(RepeatMarking, EveryMoveOfAMotorGoesToItsStoredAxis)
{
    GalvoExternalAxisSettings linear = RmRotatingAxis();
    linear.isRotary = false;
    linear.steps = 6400;
    linear.axis = 1;
    RepeatRig rig(linear, 1);
    // A linear axis advances in millimetres, as far as it jogs.
    EXPECT_EQ(rig.ui()->sbIncrement->suffix(), "mm");
    EXPECT_EQ(rig.ui()->sbJogDist->suffix(), "mm");
    EXPECT_GT(rig.ui()->sbIncrement->maximum(), 360);
    EXPECT_FALSE(rig.ui()->pbCalc->isEnabled());
    EXPECT_TRUE(rig.protocol.calls.contains("ReadAxisPosition 1"));
    rig.Set(2, 400, 0);
    rig.dialog->on_pbStart_clicked();
    rig.Run();
    // Here steps count per millimetre: 400 * 6400 = 2560000. A linear axis has no shorter way
    // round, so it returns by the same distance with the sign turned.
    EXPECT_EQ(rig.Moves(), (QStringList{"MoveAxis 1 500 3000 100 2560000 rel", "MoveAxis 1 500 2000 100 -2560000 rel"}));
    // Drops the moves of the run, so that Moves() below holds only the jogs: 2.5 * 6400 = 16000
    // steps out, the same back, then a move of zero length.
    rig.protocol.calls.clear();
    rig.ui()->sbJogDist->setValue(2.5);
    rig.dialog->on_pbJogPos_clicked();
    rig.dialog->on_pbJogZero_clicked();
    rig.dialog->on_pbSetZero_clicked();
    EXPECT_EQ(rig.Moves(), (QStringList{"MoveAxis 1 500 3000 100 16000 rel", "MoveAxis 1 500 3000 100 -16000 rel",
                                        "MoveAxis 1 500 3000 100 0 rel"}));
    EXPECT_EQ(rig.ui()->lblPosition->text(), "Pos: 0.00mm");
}

TEST(RepeatMarking, RefusedMovesAreRetriedAndStopDuringTheDelayEndsAtOnce)
{
    RepeatRig rig(RmRotatingAxis());
    rig.Set(4, 90, 5000);
    rig.protocol.moveAnswer = false;
    rig.dialog->on_pbStart_clicked();
    // The first run needs no move; the second's is refused and tried again.
    rig.Run([&] { return rig.protocol.Count("MoveAxis") >= 3; });
    EXPECT_EQ(rig.dialog->RunState(), 2);
    rig.protocol.moveAnswer = true;
    // Steps by hand instead of through Run(), which would move the clock on and let the delay of
    // 5000 pass.
    for (int i = 0; i < 20 && rig.dialog->RunState() != 6; ++i)
        rig.dialog->RunStep();
    ASSERT_EQ(rig.dialog->RunState(), 6);
    rig.dialog->on_pbStop_clicked();
    // The clock has not moved since the delay began, so reaching idle in this one step shows that
    // the stop does not wait for the delay to end.
    rig.dialog->RunStep();
    EXPECT_EQ(rig.dialog->RunState(), 0);
    EXPECT_TRUE(rig.ui()->pbStart->isEnabled());
    EXPECT_FALSE(MultiJobRunActive.load());
    // No return move after a stop.
    EXPECT_EQ(rig.protocol.calls.filter("MoveAxis 0 500 2000").size(), 0);
}

TEST(RepeatMarking, PauseWhileMarkingAndResumeWithTheDoorOpen)
{
    RepeatRig rig(RmRotatingAxis());
    rig.Set(2, 90, 0);
    // Long enough that the job is still running at every check below.
    rig.jobTicks = 1000;
    rig.dialog->on_pbStart_clicked();
    rig.Run([&] { return rig.dialog->RunState() == 8; });
    rig.dialog->on_pbPause_clicked();
    // The pause request reaches the machine on the next step, whereas the resume further down
    // takes effect within the click.
    rig.dialog->RunStep();
    EXPECT_TRUE(rig.dialog->IsPaused());
    EXPECT_EQ(rig.protocol.Count("Pause"), 1);
    EXPECT_EQ(rig.ui()->pbPause->text(), "Resume");
    rig.protocol.doorOpen = true;
    rig.dialog->on_pbPause_clicked();
    EXPECT_TRUE(rig.dialog->IsPaused());
    EXPECT_EQ(rig.boxes, QStringList{"Cannot start with door open: Please close door / check the door switch and try again"});
    rig.protocol.doorOpen = false;
    rig.dialog->on_pbPause_clicked();
    EXPECT_FALSE(rig.dialog->IsPaused());
    EXPECT_EQ(rig.protocol.Count("Resume"), 1);
    EXPECT_EQ(rig.ui()->pbPause->text(), "Pause");

    // A stop that the machine refuses stays requested and is tried again.
    rig.protocol.stopAnswer = false;
    rig.dialog->on_pbStop_clicked();
    rig.dialog->RunStep();
    rig.dialog->RunStep();
    EXPECT_EQ(rig.protocol.Count("Stop"), 2);
    EXPECT_EQ(rig.dialog->RunState(), 8);
    rig.protocol.stopAnswer = true;
    rig.dialog->RunStep();
    EXPECT_EQ(rig.dialog->RunState(), 0);
}

TEST(RepeatMarking, ExternalStartIsIgnoredDuringARunAndStopIsHonoured)
{
    RepeatRig rig(RmRotatingAxis());
    rig.Set(3, 90, 0);
    rig.jobTicks = 1000;
    rig.protocol.externalStart = true;
    rig.dialog->PollInputs();
    // Waiting runs the event loop, so the start may come either inside PollInputs() or from an
    // event queued by it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.dialog->RunState() != 0; }, 5000));
    rig.Run([&] { return rig.dialog->RunState() == 8; });
    const int jobs = rig.protocol.Count("Job");
    rig.dialog->PollInputs();
    // Gives a wrongly queued second start the chance to run before the jobs are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.protocol.Count("Job"), jobs);
    rig.protocol.externalStart = false;
    rig.protocol.externalStop = true;
    rig.dialog->PollInputs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.dialog->RunState() == 0; }, 5000));
    rig.protocol.externalStop = false;
    rig.Run();
    EXPECT_EQ(rig.dialog->RunState(), 0);
    EXPECT_EQ(rig.protocol.Count("Stop"), 1);
}

TEST(RepeatMarking, ClosingMidRunAsksAndStopsTheMachine)
{
    RepeatRig rig(RmRotatingAxis());
    rig.Set(3, 90, 0);
    rig.jobTicks = 100000;
    rig.dialog->on_pbStart_clicked();
    rig.Run([&] { return rig.dialog->RunState() == 8; });
    ASSERT_TRUE(MultiJobRunActive.load());
    // No: the run goes on.
    rig.dialog->reject();
    EXPECT_EQ(rig.boxes.size(), 1);
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->RunState(), 8);
    // Yes: the job is stopped, the board's end step run and the flag
    // cleared before the window closes.
    rig.boxAnswer = 0;
    rig.dialog->reject();
    EXPECT_FALSE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->RunState(), 0);
    EXPECT_EQ(rig.protocol.Count("Stop"), 1);
    EXPECT_EQ(rig.protocol.Count("FinishRun"), 1);
    EXPECT_FALSE(MultiJobRunActive.load());

    // Torn down without asking (the main window closing): the same.
    RepeatRig other(RmRotatingAxis());
    other.Set(3, 90, 0);
    other.jobTicks = 100000;
    other.dialog->on_pbStart_clicked();
    other.Run([&] { return other.dialog->RunState() == 8; });
    // The protocol outlives the window here, so the calls made by its destructor can still be
    // read.
    other.dialog.reset();
    EXPECT_EQ(other.protocol.Count("Stop"), 1);
    EXPECT_EQ(other.protocol.Count("FinishRun"), 1);
    EXPECT_FALSE(MultiJobRunActive.load());
}

TEST(RepeatMarking, RunSettingsAreReadAtFirstShowAndStoredOnClose)
{
    RepeatRig rig(RmRotatingAxis());
    EXPECT_EQ(rig.ui()->sbRepCount->value(), 4);
    EXPECT_EQ(rig.ui()->sbIncrement->suffix(), "deg");
    rig.ui()->sbRepCount->setValue(8);
    // Divides the full turn by the count: 360 / 8 = 45 degrees.
    rig.dialog->on_pbCalc_clicked();
    EXPECT_DOUBLE_EQ(rig.ui()->sbIncrement->value(), 45);
    rig.ui()->buttonBox->button(QDialogButtonBox::Close)->click();
    // Both start at values that differ from the expected ones, so a read that leaves them
    // untouched fails the checks below.
    int count = 0;
    float increment = 0;
    EXPECT_TRUE(rig.profile.GetInt("RepeatMark_Count", count));
    EXPECT_TRUE(rig.profile.GetFloat("RepeatMark_Increment", increment));
    EXPECT_EQ(count, 8);
    EXPECT_FLOAT_EQ(increment, 45);
}
