/*
 * Drives the rotary runner dialog and its framing window against a fake marker, so that moves,
 * jobs and stops show up as recorded calls. A rig owns the profile, protocol, plan and runner, and
 * steps the run by hand until a wanted state is reached. The message box responder and
 * MultiJobRunActive are global, and a rig resets both when it ends. Run state 0 means idle, and 7
 * is the state the tests wait for to catch a slice job being marked. The framing tests feed
 * hand-made slices to the window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <vector>

#include "document/pathshape.h"
#include "foundation/clock.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/rotaryrunner_frame.h"
#include "galvo/rotaryrunner_galvo.h"
#include "galvo/rotarysetupdialog_galvo.h"
#include "ui_rotarysetupdialog_galvo.h"
#include "galvotestsupport.h"
#include "planning/cutbuilder.h"
#include "support/fakegalvoprotocol.h"
#include "ui_rotaryrunner_galvo.h"

namespace {

// The fake marker whose jobs run for a few polls each.
class TimedGalvo : public FakeGalvoProtocol
{
public:
    // Each job reports running for this many polls before it ends. Tests that act in the middle of
    // a job raise it to 1000 or more, so the job cannot finish first.
    int jobTicks = 3;
    QList<bool> flagAtJob;
    bool BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra, float centreX,
                       float centreY) override
    {
        // The flag is sampled as the job is built, because the runner changes it during the run:
        // with three slices it is true for two jobs and false from the third on.
        flagAtJob << MultiJobRunActive.load();
        FakeGalvoProtocol::BuildGalvoJob(plan, options, out, extra, centreX, centreY);
        for (int i = 0; i < jobTicks; ++i)
            runningScript.push_back(true);
        // The closing false lets the runner see the job end; with jobTicks at 3 a job adds true,
        // true, true, false.
        runningScript.push_back(false);
        return true;
    }
    using FakeGalvoProtocol::BuildGalvoJob;
};

// Makes one straight stroke, 1 mm wide and 2 mm high. The caller owns it and must keep it alive
// while a plan lists it by raw pointer.
std::unique_ptr<PathShape> RrStroke(float x, float y)
{
    auto path = std::make_unique<PathShape>();
    const int a = path->AddVertex(PathVertex::Line(Point2(x, y)));
    const int b = path->AddVertex(PathVertex::Line(Point2(x + 1, y + 2)));
    path->AddPrim(0, a, b);
    return path;
}

// A 300 × 200 galvo device, rotary on X, and a plan of three strokes that
// fall into bands 0, 2 and 4.
struct RunnerRig {
    DeviceProfile profile = GalvoDevice({}, 300, 200);
    TimedGalvo protocol;
    CutBuilder plan;
    std::vector<std::unique_ptr<PathShape>> strokes;
    std::unique_ptr<RotaryRunner_Galvo> runner;
    QStringList boxes;
    // Answer given to each message box. In the close prompt 1 keeps the window open and 0 lets it
    // close.
    int boxAnswer = 1;
    MessageBoxResponder previous;
    int afterRuns = 0;

    RunnerRig()
    {
        protocol.SetDeviceProfile(&profile);
        // Set before Setup reads the profile; a later change would need LoadRotarySettings to be
        // seen.
        profile.SetFloat("rotarySplitOverlap", 0.3f);
        for (float x : {150.0f, 161.0f, 172.0f}) {
            strokes.push_back(RrStroke(x, 50));
            plan.shapes.append(strokes.back().get());
        }
        // The responder holds this rig's address, so it must be taken out again before the rig is
        // gone.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return boxAnswer;
        });
        runner = std::make_unique<RotaryRunner_Galvo>();
        runner->Setup(&protocol, &profile, &plan, {}, Matrix2x3());
        RotaryRunner_Galvo::Hooks hooks;
        // Counts the runs that reached their end; a stopped run leaves the count alone.
        hooks.afterRun = [this] {
            ++afterRuns;
            return false;
        };
        runner->SetHooks(hooks);
        runner->show();
    }
    ~RunnerRig()
    {
        // The runner goes first, while the protocol still exists, since destroying it during a run
        // sends Stop and FinishRun.
        runner.reset();
        // With two rigs alive in one test, the later one is destroyed first and puts back the
        // earlier one's responder, which then restores the original.
        SetMessageBoxResponder(previous);
        // The flag is global, so a test that ends in mid-run would otherwise pass it on to the
        // next.
        MultiJobRunActive.store(false);
    }
    Ui::RotaryRunner_Galvo* ui() const { return runner->Form(); }
    // Calls RunStep until the run is idle, the condition holds or the limit is used up. The
    // condition is tested before each step, so a state already reached costs no step. Reaching the
    // limit is silent, so the caller has to check RunState afterwards.
    void Run(const std::function<bool()>& until = {}, int limit = 2000)
    {
        for (int i = 0; i < limit && runner->RunState() != 0; ++i) {
            if (until && until())
                return;
            runner->RunStep();
        }
    }
};

} // namespace

TEST(RotaryRunner, MarksEachSliceAtItsPositionThenClosesAndReturns)
{
    RunnerRig rig;
    // The output centre starts at the middle of the 300 mm field width.
    EXPECT_DOUBLE_EQ(rig.ui()->sbOutputCenter->value(), 150);
    EXPECT_EQ(rig.ui()->lblPosition->text(), "Pos: 0.000mm");
    rig.runner->on_pbStart_clicked();
    EXPECT_FALSE(rig.ui()->buttonBox->button(QDialogButtonBox::Close)->isEnabled());
    EXPECT_TRUE(MultiJobRunActive.load());
    EXPECT_EQ(rig.runner->SliceCount(), 3);
    QStringList status;
    // The condition never returns true here; it is a probe before each step that collects each new
    // status text once.
    rig.Run([&] {
        const QString s = rig.ui()->lblStatus->text();
        if (!s.isEmpty() && !status.contains(s))
            status << s;
        return false;
    });
    EXPECT_EQ(rig.runner->RunState(), 0);
    // The targets are absolute and the last one returns to 0. Successive slices lie about 10 mm or
    // 318.3 steps apart, so cutting to whole steps gives gaps of 318 and then 319.
    EXPECT_EQ(rig.protocol.calls.filter("MoveAxis"),
              (QStringList{"MoveAxis 0 500 3000 100 83 abs", "MoveAxis 0 500 3000 100 401 abs",
                           "MoveAxis 0 500 3000 100 720 abs", "MoveAxis 0 500 3000 100 0 abs"}));
    EXPECT_EQ(status, (QStringList{"Processing slice 1 of 3", "Processing slice 2 of 3", "Processing slice 3 of 3"}));
    // Three slice jobs centred so that each snapped centre lands on the
    // output centre, then the closing job at the field centre.
    const double step = 3.1415927 * 50 / 5000;
    // One step is 157.08 / 5000 = 0.0314 mm, so the first job is centred at 150 + 83 × 0.0314 =
    // 152.61.
    const double centres[] = {150 + 83 * step, 150 + 401 * step, 150 + 720 * step, 150};
    ASSERT_EQ(rig.protocol.jobCentres.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(rig.protocol.jobCentres[i].x(), centres[i], 1e-3) << i;
        EXPECT_NEAR(rig.protocol.jobCentres[i].y(), 100, 1e-6) << i;
    }
    // The board holds its end step for all but the last slice and the
    // closing job, and is told the run is over.
    EXPECT_EQ(rig.protocol.flagAtJob, (QList<bool>{true, true, false, false}));
    EXPECT_EQ(rig.protocol.Count("FinishRun"), 1);
    EXPECT_FALSE(MultiJobRunActive.load());
    EXPECT_EQ(rig.afterRuns, 1);
    EXPECT_TRUE(rig.ui()->pbStart->isEnabled());
    EXPECT_EQ(rig.ui()->lblPosition->text(), "Pos: 0.000mm");
}

TEST(RotaryRunner, StopDuringASliceJobSkipsTheClosingJobAndTheReturn)
{
    RunnerRig rig;
    rig.protocol.jobTicks = 1000;
    rig.runner->on_pbStart_clicked();
    rig.Run([&] { return rig.runner->RunState() == 7; });
    rig.runner->on_pbStop_clicked();
    // The stop is checked after one more step, whereas a stop while paused must take effect
    // without one.
    rig.runner->RunStep();
    EXPECT_EQ(rig.runner->RunState(), 0);
    EXPECT_EQ(rig.protocol.Count("Stop"), 1);
    EXPECT_EQ(rig.protocol.Count("BuildGalvoJob"), 1);
    // The one move is the turn to the first slice, so no return to 0 was sent.
    EXPECT_EQ(rig.protocol.calls.filter("MoveAxis").size(), 1);
    EXPECT_EQ(rig.afterRuns, 0);   // nothing advances after a stop
    EXPECT_FALSE(MultiJobRunActive.load());
}

TEST(RotaryRunner, PauseWhileMarkingAndTheDoor)
{
    RunnerRig rig;
    rig.protocol.doorOpen = true;
    rig.runner->on_pbStart_clicked();
    EXPECT_EQ(rig.runner->RunState(), 0);
    EXPECT_EQ(rig.boxes, QStringList{"Cannot start with door open: Please close door / check the door switch and try again"});
    rig.protocol.doorOpen = false;
    rig.protocol.jobTicks = 1000;
    rig.runner->on_pbStart_clicked();
    rig.Run([&] { return rig.runner->RunState() == 7; });
    rig.runner->on_pbPause_clicked();
    rig.runner->RunStep();
    EXPECT_TRUE(rig.runner->IsPaused());
    EXPECT_EQ(rig.ui()->pbPause->text(), "Resume");
    rig.protocol.doorOpen = true;
    rig.runner->on_pbPause_clicked();
    // Resume is refused while the door is open, which is why a single Resume call is counted
    // below.
    EXPECT_TRUE(rig.runner->IsPaused());
    rig.protocol.doorOpen = false;
    rig.runner->on_pbPause_clicked();
    EXPECT_FALSE(rig.runner->IsPaused());
    EXPECT_EQ(rig.protocol.Count("Resume"), 1);
    // A stop while paused ends the run at once.
    rig.runner->on_pbPause_clicked();
    rig.runner->RunStep();
    ASSERT_TRUE(rig.runner->IsPaused());
    rig.runner->on_pbStop_clicked();
    EXPECT_EQ(rig.runner->RunState(), 0);
    EXPECT_FALSE(rig.runner->IsPaused());
}

TEST(RotaryRunner, SettingsWithoutAWholeStepOrADiameterAreRefused)
{
    {
        RunnerRig chuck;
        EXPECT_GT(chuck.ui()->sbObjDiameter->minimum(), 0);
    }
    // The diameter box of a chuck cannot go to zero; a roller's stored
    // diameter is not in the form.
    for (const char* key : {"rotarySteps", "rotaryDiameter"}) {
        RunnerRig rig;
        rig.profile.SetFloat(key, 0);
        rig.profile.SetBool("rotaryIsChuck", false);
        // The profile was changed after Setup had read it, so the runner must load the settings
        // again before Start can see the zero.
        rig.runner->LoadRotarySettings();
        rig.runner->on_pbStart_clicked();
        EXPECT_EQ(rig.runner->RunState(), 0) << key;
        EXPECT_EQ(rig.boxes.size(), 1) << key;
        EXPECT_TRUE(rig.protocol.calls.filter("MoveAxis").isEmpty());
        EXPECT_FALSE(MultiJobRunActive.load());
        EXPECT_TRUE(rig.ui()->pbStart->isEnabled());
    }
}

TEST(RotaryRunner, ExternalStartIsIgnoredDuringARunAndStopIsHonoured)
{
    RunnerRig rig;
    rig.protocol.jobTicks = 1000;
    rig.protocol.externalStart = true;
    rig.runner->PollInputs();
    // The start is awaited through the event loop, so the test does not assume that the run begins
    // before PollInputs returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.runner->RunState() != 0; }, 5000));
    rig.Run([&] { return rig.runner->RunState() == 7; });
    const int built = rig.protocol.Count("BuildGalvoJob");
    // The start input is still on, and a second poll during the job must not build another one.
    rig.runner->PollInputs();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.protocol.Count("BuildGalvoJob"), built);
    rig.protocol.externalStart = false;
    rig.protocol.externalStop = true;
    // No poll is made by hand here: the runner has to notice the stop input by itself while the
    // event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.runner->RunState() == 0; }, 5000));
    EXPECT_EQ(rig.protocol.Count("Stop"), 1);
}

TEST(RotaryRunner, ClosingMidRunStopsTheMachineAndClearsTheFlag)
{
    RunnerRig rig;
    rig.protocol.jobTicks = 100000;
    rig.runner->on_pbStart_clicked();
    rig.Run([&] { return rig.runner->RunState() == 7; });
    rig.runner->reject();
    EXPECT_TRUE(rig.runner->isVisible());
    EXPECT_EQ(rig.runner->RunState(), 7);
    rig.boxAnswer = 0;
    rig.runner->reject();
    EXPECT_FALSE(rig.runner->isVisible());
    EXPECT_EQ(rig.protocol.Count("Stop"), 1);
    EXPECT_EQ(rig.protocol.Count("FinishRun"), 1);
    EXPECT_FALSE(MultiJobRunActive.load());

    RunnerRig other;
    other.protocol.jobTicks = 100000;
    other.runner->on_pbStart_clicked();
    other.Run([&] { return other.runner->RunState() == 7; });
    // Destroying the runner in mid-run must leave the machine as closing it does: one Stop, one
    // FinishRun and the flag cleared.
    other.runner.reset();
    EXPECT_EQ(other.protocol.Count("Stop"), 1);
    EXPECT_EQ(other.protocol.Count("FinishRun"), 1);
    EXPECT_FALSE(MultiJobRunActive.load());
}

TEST(RotaryRunner, ElapsedTimeSplitWarningAndStoredForm)
{
    RunnerRig rig;
    rig.protocol.jobTicks = 1000;
    rig.runner->on_pbStart_clicked();
    rig.Run([&] { return rig.runner->RunState() == 7; });
    // 65010 ms shows as 1:05, and the extra 10 ms keep the value clear of the second's edge.
    // Another 3600 s gives 1:01:05, with the hours put in front.
    Clock::Advance(65 * 1000 + 10);
    rig.runner->RunStep();
    EXPECT_EQ(rig.ui()->lblTime->text(), "Elapsed time: 1:05");
    Clock::Advance(3600 * 1000);
    rig.runner->RunStep();
    EXPECT_EQ(rig.ui()->lblTime->text(), "Elapsed time: 1:01:05");
    rig.runner->on_pbStop_clicked();
    rig.Run();
    ASSERT_EQ(rig.runner->RunState(), 0);

    // A split of 0.01 mm is smaller than one motor step, 157.08 / 5000 = 0.031 mm, so the motor
    // could not resolve it.
    rig.ui()->sbSplitSize->setValue(0.01);
    EXPECT_EQ(rig.ui()->lblStatus->text(), "Smallest possible split size is 0.031 mm");
    rig.ui()->sbSplitSize->setValue(4);
    EXPECT_TRUE(rig.ui()->lblStatus->text().isEmpty());
    rig.ui()->cbRunWholeShapes->setChecked(true);
    EXPECT_TRUE(rig.ui()->sbMaxShapeSize->isEnabled());
    // Close also stores the form, which the reads from the profile below confirm.
    rig.ui()->buttonBox->button(QDialogButtonBox::Close)->click();
    float split = 0, centre = 0;
    bool whole = false;
    EXPECT_TRUE(rig.profile.GetFloat("rotarySplitSize", split));
    EXPECT_TRUE(rig.profile.GetFloat("rotaryOutputCenter", centre));
    EXPECT_TRUE(rig.profile.GetBool("rotarySplitByShape", whole));
    EXPECT_FLOAT_EQ(split, 4);
    EXPECT_FLOAT_EQ(centre, 150);
    EXPECT_TRUE(whole);
}

TEST(RotaryFraming, StepsWrapAndTurnOnlyWhenTheTargetChanges)
{
    FakeGalvoProtocol protocol;
    GalvoRotarySettings settings;
    RotaryRunner_Frame framing;
    framing.SetProtocol(&protocol, settings);
    std::vector<FrameSlice> slices(4);
    const int steps[] = {0, 100, 100, 300};
    for (int i = 0; i < 4; ++i) {
        slices[size_t(i)].slice.steps = steps[i];
        slices[size_t(i)].outline = {Point2(0, 0), Point2(1, 1), Point2(0, 0)};
    }
    slices.push_back(FrameSlice());   // an empty outline is dropped
    framing.SetSlices(std::move(slices));
    ASSERT_EQ(framing.SliceCount(), 4);
    framing.StepSegment(0);
    EXPECT_EQ(framing.StatusLabel()->text(), "Framing segment 1 of 4");
    // Stepping back from the first slice wraps to the last, and stepping forward from there wraps
    // to the first. The targets are thus 0, 300, 0 and 100, and the second 100 adds no move.
    framing.StepSegment(-1);
    EXPECT_EQ(framing.CurrentSlice(), 3);
    framing.StepSegment(+1);
    EXPECT_EQ(framing.CurrentSlice(), 0);
    framing.StepSegment(+1);
    framing.StepSegment(+1);   // same target: no turn
    EXPECT_EQ(protocol.calls.filter("MoveAxis"),
              (QStringList{"MoveAxis 0 500 3000 100 0 abs", "MoveAxis 0 500 3000 100 300 abs",
                           "MoveAxis 0 500 3000 100 0 abs", "MoveAxis 0 500 3000 100 100 abs"}));
    framing.EndFraming();
}

namespace {
// A rotary that never reports the end of its move; each answer moves the
// steady clock on, as a slow machine would.
class StuckRotaryGalvo : public FakeGalvoProtocol
{
public:
    int movingAnswers = 0;
    bool IsAxisMoving() override
    {
        ++movingAnswers;
        // At 100 ms an answer, the 5 s wait runs out after about 50 answers without the test
        // really waiting.
        Clock::Advance(100);
        return true;
    }
};
} // namespace

TEST(RotaryFraming, RefusedAndEndlessMovesAndSharedPositions)
{
    StuckRotaryGalvo protocol;
    RotaryRunner_Frame framing;
    framing.SetProtocol(&protocol, GalvoRotarySettings());
    std::vector<FrameSlice> slices(8);
    for (int i = 0; i < 8; ++i) {
        slices[size_t(i)].slice.steps = i < 2 ? 0 : i * 100;   // slices 1 and 2 share a position
        slices[size_t(i)].outline = {Point2(1, 1), Point2(2, 2)};
    }
    framing.SetSlices(std::move(slices));

    // A move that never ends is waited for 5 s on the clock, then no longer.
    const qint64 start = Clock::SteadyMs();
    framing.StepSegment(0);
    EXPECT_GE(Clock::SteadyMs() - start, 5000);
    EXPECT_LT(Clock::SteadyMs() - start, 9000);
    EXPECT_EQ(framing.StatusLabel()->text(), "Framing segment 1 of 8");

    // The neighbour at the same position: no turn, the status text stays,
    // and the new outline is framed.
    protocol.calls.clear();
    framing.StepSegment(+1);
    EXPECT_EQ(framing.CurrentSlice(), 1);
    EXPECT_EQ(protocol.Count("MoveAxis"), 0);
    EXPECT_EQ(framing.StatusLabel()->text(), "Framing segment 1 of 8");

    // A refused move leaves the status text; the next step turns again.
    protocol.moveAnswer = false;
    framing.StepSegment(+1);
    EXPECT_EQ(protocol.Count("MoveAxis"), 1);
    EXPECT_EQ(framing.StatusLabel()->text(), "Framing segment 1 of 8");
    protocol.moveAnswer = true;
    // The refused step had already moved on to slice 3. Stepping by 0 retries that slice, and the
    // second MoveAxis shows that the refused target was not taken as reached.
    framing.StepSegment(0);
    EXPECT_EQ(protocol.Count("MoveAxis"), 2);
    EXPECT_EQ(framing.StatusLabel()->text(), "Framing segment 3 of 8");
    framing.EndFraming();
}

TEST(RotaryRunner, SetupOpensTheRotarySetupWithoutItsEnableSwitch)
{
    RunnerRig rig;
    bool sawHidden = false;
    RotaryRunner_Galvo::Hooks hooks;
    hooks.runModal = [&](QDialog* dialog) {
        dialog->show();
        // For a dialog of another type the cast gives null and sawHidden stays false, so the test
        // fails.
        auto* setup = qobject_cast<RotarySetupDialog_Galvo*>(dialog);
        sawHidden = setup && setup->Form()->cbEnableRotary->isHidden();
        if (setup)
            setup->Form()->sbSplitSize->setValue(7.5);
        dialog->done(QDialog::Accepted);
        return dialog->result();
    };
    rig.runner->SetHooks(hooks);
    rig.runner->on_pbSetup_clicked();
    EXPECT_TRUE(sawHidden);
    // The runner reads the settings again.
    EXPECT_DOUBLE_EQ(rig.ui()->sbSplitSize->value(), 7.5);
}
