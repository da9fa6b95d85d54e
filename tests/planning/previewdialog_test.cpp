/*
 * Drives the job preview dialog through its real controls and checks what it shows, what it stores
 * in the preferences and what it hands back to its caller; one plain test covers the duration
 * format it relies on. A shared fixture owns the application state, a hand-built plan and the
 * dialog, and tests look the controls up by object name. File dialogs and message boxes are
 * answered by responders the fixture installs, so no test waits for a person. A test sets up
 * preferences, protocol and plan before it opens the dialog, and opening another one deletes the
 * dialog before it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "document/cuttypes.h"
#include "document/sublayer.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/formatduration.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol_dummy.h"
#include "planning/cutbuilder.h"
#include "planning/previewdialog.h"
#include "planning/simulationwidget.h"
#include "platform/inputmodifiers.h"
#include "plantestsupport.h"
#include "services/preferences.h"
#include "support/manualclock.h"
#include "support/testtime.h"

namespace {

// A protocol whose send and job-file answers the test chooses.
class MenuProtocol : public Protocol_Dummy
{
public:
    MenuProtocol(bool send, bool jobFile)
        : send(send)
        , jobFile(jobFile)
    {
    }
    bool CanSend() override { return send; }
    bool SupportsJobFile() override { return jobFile; }
    bool send;
    bool jobFile;
};

// An application record with preferences, both responders installed, and a
// plan of two lines on one line layer that runs 10 s from (0, 0): the first
// line's 99.9667 mm at 10 mm/s with its two ramps of 1/300 s, then a rapid
// and a short second line.
struct PreviewFixture : ::testing::Test {
    AppState state;
    CutBuilder plan;
    std::unique_ptr<PreviewDialog> dialog;
    // What the next file dialog returns. The responder reads it at the moment of the call, so a
    // test may change it between two clicks; an empty list stands for a cancelled dialog.
    QStringList fileAnswer;
    QList<MessageBoxCall> boxes;
    FileDialogResponder previousFiles;
    MessageBoxResponder previousBoxes;

    PreviewFixture()
    {
        state.preferences = MakeOwned<Preferences>();
        // Without antialiasing a drawn line has its exact colour, which the pixel comparisons
        // depend on.
        state.preferences->Antialiasing = false;
        previousFiles = SetFileDialogResponder([this](const FileDialogRequest&, int&) { return fileAnswer; });
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes.append(call);
            return 0;
        });
        // The recorded modifiers outlive a single test, so a Shift left over from another one
        // would change what saving an image or showing the dialog does. They are cleared here and
        // again in the destructor.
        InputModifiers::Record(Qt::NoModifier);
    }
    ~PreviewFixture() override
    {
        // The dialog goes first, while the plan it points to and the responders are still there.
        // The responders capture this fixture, so they must be replaced before it is gone.
        dialog.reset();
        SetFileDialogResponder(previousFiles);
        SetMessageBoxResponder(previousBoxes);
        InputModifiers::Record(Qt::NoModifier);
    }

    // Each call makes a setting of its own, so two lines never share a layer, and the order of the
    // calls is the order of the shapes in the plan. The raw layer pointer stays good when the
    // settings list grows, because the list holds owning pointers and not the settings themselves.
    void AddLine(Point2 a, Point2 b, float speed)
    {
        plan.settings.push_back(plantest::Layer({CutType::Line}));
        CutSetting* layer = plan.settings.back().get();
        layer->GetSubLayer().speed = speed;
        auto path = plantest::Polyline({a, b}, false);
        path->layer = layer;
        plan.shapes.append(plan.AdoptEntry(std::move(path)));
    }
    void MakeTenSecondJob()
    {
        // 99.96667 / 10 + 10 / 3000 = 10 s.
        AddLine(Point2(0, 0), Point2(99.96667f, 0), 10);
    }
    // The new dialog is built before the old one is deleted by the assignment. A reference from an
    // earlier call dangles afterwards, which is why tests that open twice go on with a new name.
    PreviewDialog& Open()
    {
        dialog = std::make_unique<PreviewDialog>();
        dialog->SetPlan(&plan, Point2(0, 0));
        return *dialog;
    }
    // The form's controls by their object names.
    struct FormView {
        PreviewDialog* d;
        template <class T>
        T* Get(const char* name) const
        {
            T* child = d->findChild<T*>(QLatin1String(name));
            // An EXPECT rather than an ASSERT, because a fatal assertion can only be used in a
            // function that returns void. A missing control is therefore reported by name, and the
            // null pointer is still returned.
            EXPECT_NE(child, nullptr) << name;
            return child;
        }
    };
    struct Controls {
        QSlider* hsProgress;
        QSlider* hsPlaySpeed;
        QLabel* lblCutStats;
        QLabel* lblTime;
        QLabel* lblPlaySpeed;
        QPushButton* pbRunFromHere;
        QPushButton* pbSaveImage;
        QPushButton* pbPlay;
        QPushButton* pbOk;
        QCheckBox* cbShowTraversals;
        QCheckBox* cbInvert;
        QAction* actionStartFromHere;
        QAction* actionSendFromHere;
        QAction* actionSaveFromHere;
    };
    Controls controls{};
    // Looks up all controls anew on each call, since the dialog may have been replaced since the
    // last one. The returned reference is to the fixture's one record, which the next call
    // overwrites.
    Controls& Form()
    {
        const FormView v{dialog.get()};
        // The initialisers are matched to the members by position. Two controls of the same type
        // in the wrong order would still compile, so a new control must be added at the same place
        // in both lists.
        controls = Controls{v.Get<QSlider>("hsProgress"),        v.Get<QSlider>("hsPlaySpeed"),
                            v.Get<QLabel>("lblCutStats"),        v.Get<QLabel>("lblTime"),
                            v.Get<QLabel>("lblPlaySpeed"),       v.Get<QPushButton>("pbRunFromHere"),
                            v.Get<QPushButton>("pbSaveImage"),   v.Get<QPushButton>("pbPlay"),
                            v.Get<QPushButton>("pbOk"),          v.Get<QCheckBox>("cbShowTraversals"),
                            v.Get<QCheckBox>("cbInvert"),        v.Get<QAction>("actionStartFromHere"),
                            v.Get<QAction>("actionSendFromHere"), v.Get<QAction>("actionSaveFromHere")};
        return controls;
    }
};

} // namespace

// Fractions of a second are cut off, not rounded: 125.9 s gives 125 s, which is 2:05. Hours appear
// only when needed, as in 3725 = 3600 + 2 * 60 + 5. Negative and NaN input both read as zero.
TEST(FormatDurationTest, MinutesAndHours)
{
    EXPECT_EQ(FormatDuration(5.0), "0:05");
    EXPECT_EQ(FormatDuration(125.9), "2:05");
    EXPECT_EQ(FormatDuration(3725), "1:02:05");
    EXPECT_EQ(FormatDuration(-2), "0:00");
    EXPECT_EQ(FormatDuration(std::nan("")), "0:00");
}

TEST_F(PreviewFixture, SliderStepsLabelsAndStartHere)
{
    MakeTenSecondJob();
    PreviewDialog& d = Open();
    EXPECT_EQ(d.windowTitle(), "Preview");
    EXPECT_EQ(d.size(), QSize(744, 558));
    // The job is 10 s long at 200 steps a second, which makes 2000 steps, plus one for the
    // finished state.
    EXPECT_EQ(d.Widget()->stepCount, 2001);
    EXPECT_EQ(Form().hsProgress->maximum(), 2001);
    EXPECT_EQ(Form().hsProgress->value(), 2001);
    EXPECT_EQ(Form().hsProgress->pageStep(), 20);
    EXPECT_FALSE(Form().pbRunFromHere->isEnabled());
    const QString stats = Form().lblCutStats->text();
    // The length 99.96667 mm is shown rounded to 100. The seconds are left open on purpose: a sum
    // that lands a hair under 10 s would read 0:09 once its fraction is cut off.
    EXPECT_TRUE(stats.startsWith("Cut distance: 100 mm (~0:")) << stats.toStdString();
    EXPECT_TRUE(stats.contains(")   Rapid moves: 0 mm (~0:00)   Total time estimated: 0:")) << stats.toStdString();

    // Step 1000 at 200 steps a second is 5 s into the job.
    Form().hsProgress->setValue(1000);
    EXPECT_EQ(Form().lblTime->text(), "0:05");
    EXPECT_EQ(d.Widget()->currentStep, 1000);
    EXPECT_TRUE(Form().pbRunFromHere->isEnabled());
    // The button follows the last step exactly: 2000 can still be resumed from, 2001 is the
    // finished job and cannot.
    Form().hsProgress->setValue(2000);
    EXPECT_TRUE(Form().pbRunFromHere->isEnabled());
    Form().hsProgress->setValue(2001);
    EXPECT_FALSE(Form().pbRunFromHere->isEnabled());
}

// QSlider clamps a value outside its range, so the rows at -3 and 5 also prove that the slider
// reaches that far. The factors are not evenly spaced, hence a table instead of a formula.
TEST_F(PreviewFixture, PlaybackSpeedTable)
{
    const struct {
        int value;
        float factor;
        const char* label;
    } table[] = {{-3, 0.1f, "/ 10"}, {-2, 0.2f, "/ 5"}, {-1, 0.5f, "/ 2"}, {0, 1.0f, "x 1"}, {1, 2.0f, "x 2"},
                 {2, 5.0f, "x 5"},   {3, 10.0f, "x 10"}, {4, 20.0f, "x 20"}, {5, 40.0f, "x 40"}};
    PreviewDialog& d = Open();
    for (const auto& row : table) {
        Form().hsPlaySpeed->setValue(row.value);
        EXPECT_FLOAT_EQ(d.speedFactor, row.factor) << row.value;
        EXPECT_EQ(Form().lblPlaySpeed->text(), row.label) << row.value;
    }
}

TEST_F(PreviewFixture, RunFromHereMenuFollowsTheProtocol)
{
    MakeTenSecondJob();
    const struct {
        bool send, jobFile;
        // Starting the job is offered in every case, and each ability of the protocol adds one
        // entry, so the count is 1 + send + jobFile.
        int entries;
    } cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 2}, {true, true, 3}};
    for (const auto& c : cases) {
        state.protocol = Owned<Protocol>(new MenuProtocol(c.send, c.jobFile), [](Protocol* p) { delete p; });
        PreviewDialog& d = Open();
        // A freshly opened dialog stands at the end of the job, where the button is disabled and
        // click() would do nothing. Any earlier step enables it.
        Form().hsProgress->setValue(10);
        Form().pbRunFromHere->click();
        ASSERT_NE(d.RunFromHereMenu(), nullptr);
        const QList<QAction*> actions = d.RunFromHereMenu()->actions();
        ASSERT_EQ(actions.size(), c.entries);
        EXPECT_EQ(actions[0]->text(), "Start job on laser from here");
        EXPECT_EQ(actions.contains(Form().actionSendFromHere), c.send);
        EXPECT_EQ(actions.contains(Form().actionSaveFromHere), c.jobFile);
        d.RunFromHereMenu()->hide();
    }
    state.protocol.reset();
}

namespace {

class PlannerProtocol : public Protocol_Dummy
{
public:
    // One block less than the 16 ring slots expected from the simulator below.
    int GetPlannerBlocks() override { return 15; }
};

} // namespace

// With a protocol that reports its planner depth the simulator takes 15 blocks and a ring of one
// slot more. Without a protocol the depth is 0, and the ring has its full size.
TEST_F(PreviewFixture, ReplayRunsOnTheControllersPlannerDepth)
{
    MakeTenSecondJob();
    for (const bool grbl : {true, false}) {
        SCOPED_TRACE(grbl);
        if (grbl)
            state.protocol = Owned<Protocol>(new PlannerProtocol, [](Protocol* p) { delete p; });
        else
            state.protocol.reset();
        PreviewDialog& d = Open();
        const JobTimeSimulator& sim = d.Widget()->Simulator();
        EXPECT_EQ(sim.settings.PlannerBlocks, grbl ? 15 : 0);
        EXPECT_EQ(sim.RingSlots(), grbl ? 16 : JobTimeSimulator::RingSize);
    }
}

TEST_F(PreviewFixture, ActionsReturnTheResumePoint)
{
    MakeTenSecondJob();
    AddLine(Point2(0, 50), Point2(50, 50), 10);
    PreviewDialog& d = Open();
    // Late in the job the second path is in play.
    Form().hsProgress->setValue(Form().hsProgress->maximum() - 200);
    // grab() paints the widget at once, without the dialog being shown, so the step just set has
    // been drawn when the action is triggered.
    d.Widget()->grab();
    Form().actionSaveFromHere->trigger();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.runFromHere);
    EXPECT_EQ(d.action, PreviewDialog::SaveJob);
    // Path 1 is the second line, counted from zero. It takes 50 mm / 10 mm/s = 5 s, and 200 steps
    // before the end is only 1 s back, so the position is well inside it.
    EXPECT_EQ(d.resumePath, 1);
    EXPECT_EQ(d.resumePass, 0);
    EXPECT_EQ(d.resumePrim, 0);

    // At the very end nothing is in play and nothing happens.
    PreviewDialog& e = Open();
    Form().hsProgress->setValue(Form().hsProgress->maximum());
    e.Widget()->grab();
    Form().actionStartFromHere->trigger();
    EXPECT_FALSE(e.runFromHere);
    EXPECT_EQ(e.action, PreviewDialog::NoAction);
}

TEST_F(PreviewFixture, CutsBlackMovesPaleRedOnWhite)
{
    // A cut along y = 0, a rapid up to y = 50, a cut along y = 50.
    AddLine(Point2(0, 0), Point2(100, 0), 50);
    AddLine(Point2(100, 50), Point2(0, 50), 50);
    PreviewDialog& d = Open();
    d.Widget()->resize(400, 300);
    const QImage image = d.Widget()->grab().toImage();
    // Taken after the resize and the first paint, so it fits the 400 x 300 picture. The second
    // picture is grabbed at the same size and is checked through the same transform.
    const QTransform& t = d.Widget()->WorldToWidget();
    // Whether a pixel next to the world point (lines are not antialiased,
    // so rounding may put them one pixel over) has the colour.
    auto near = [&t](const QImage& img, float x, float y, QColor want, int slack = 0) {
        const QPoint c = t.map(QPointF(x, y)).toPoint();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor got(img.pixel(c + QPoint(dx, dy)));
                if (std::abs(got.red() - want.red()) <= slack && std::abs(got.green() - want.green()) <= slack
                    && std::abs(got.blue() - want.blue()) <= slack)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(near(image, 50, 0, QColor(0, 0, 0)));
    EXPECT_TRUE(near(image, 50, 50, QColor(0, 0, 0)));
    // (100, 25) is halfway along the rapid from (100, 0) to (100, 50). The slack of 1 allows for
    // rounding when the pale red is mixed.
    EXPECT_TRUE(near(image, 100, 25, QColor(255, 191, 191), 1));
    EXPECT_FALSE(near(image, 100, 25, QColor(0, 0, 0)));
    // Read as a single pixel, since this point is 25 mm from both cuts and must be plain
    // background.
    EXPECT_EQ(QColor(image.pixel(t.map(QPointF(50, 25)).toPoint())), QColor(255, 255, 255));

    // Hidden traversals leave the move out; invert draws white on black.
    Form().cbShowTraversals->click();
    Form().cbInvert->click();
    const QImage inverted = d.Widget()->grab().toImage();
    EXPECT_TRUE(near(inverted, 50, 0, QColor(255, 255, 255)));
    EXPECT_FALSE(near(inverted, 100, 25, QColor(255, 191, 191), 1));
    EXPECT_FALSE(near(inverted, 100, 25, QColor(255, 255, 255)));
    EXPECT_FALSE(state.preferences->PreviewShowTraversals) << "stored when clicked";
}

TEST_F(PreviewFixture, SaveImageWritesOrNamesTheFile)
{
    MakeTenSecondJob();
    PreviewDialog& d = Open();
    d.Widget()->resize(200, 150);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Shift held: the background stays transparent.
    fileAnswer = QStringList{dir.filePath("shot.png")};
    InputModifiers::Record(Qt::ShiftModifier);
    Form().pbSaveImage->click();
    QImage saved(dir.filePath("shot.png"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(200, 150));
    EXPECT_EQ(qAlpha(saved.pixel(0, 0)), 0);
    EXPECT_EQ(state.preferences->LastExportPath, QDir(dir.path()).absolutePath());
    EXPECT_TRUE(boxes.isEmpty());

    // Without Shift: opaque white.
    InputModifiers::Record(Qt::NoModifier);
    fileAnswer = QStringList{dir.filePath("plain.png")};
    Form().pbSaveImage->click();
    // A QColor made from a QRgb ignores the alpha, but a fully transparent pixel read as 0, 0, 0,
    // 0 would come out black and fail here too.
    EXPECT_EQ(QColor(QImage(dir.filePath("plain.png")).pixel(0, 0)), QColor(255, 255, 255));

    // A folder that does not exist: the user is told, with the file's name.
    const QString bad = dir.filePath("missing/folder/shot.png");
    fileAnswer = QStringList{bad};
    Form().pbSaveImage->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(bad))) << boxes[0].text.toStdString();

    // Cancelled: nothing.
    fileAnswer.clear();
    Form().pbSaveImage->click();
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(PreviewFixture, ClosingStoresChoicesAndWindowPlace)
{
    MakeTenSecondJob();
    PreviewDialog& d = Open();
    Form().cbInvert->click();
    Form().hsPlaySpeed->setValue(4);
    // Rejecting still stores the window's size, while the inverted choice is dropped. Show
    // traversals differs from both: it is stored on the click itself.
    d.reject();
    EXPECT_FALSE(state.preferences->PreviewInverted) << "stored only when accepted";
    EXPECT_EQ(state.preferences->PreviewSizeX, 744.0f);

    PreviewDialog& e = Open();
    Form().cbInvert->click();
    Form().hsPlaySpeed->setValue(4);
    Form().pbOk->click();
    EXPECT_EQ(e.result(), QDialog::Accepted);
    EXPECT_TRUE(state.preferences->PreviewInverted);
    EXPECT_EQ(state.preferences->PreviewPlaySpeed, 4);
}

TEST_F(PreviewFixture, FirstShowRestoresUnlessShiftIsHeld)
{
    state.preferences->PreviewPosX = 10;
    state.preferences->PreviewPosY = 20;
    state.preferences->PreviewSizeX = 1000;
    state.preferences->PreviewSizeY = 600;
    MakeTenSecondJob();

    InputModifiers::Record(Qt::ShiftModifier);
    PreviewDialog& d = Open();
    d.show();
    // The default size (widened only where the platform's fonts need more).
    EXPECT_EQ(d.size(), QSize(744, 558).expandedTo(d.minimumSize()));
    d.hide();

    InputModifiers::Record(Qt::NoModifier);
    PreviewDialog& e = Open();
    e.show();
    // Getting the stored size here also shows that hiding the first dialog, which had the default
    // size, did not overwrite it.
    EXPECT_EQ(e.size(), QSize(1000, 600));
    e.hide();

    // A place on no screen is not used.
    state.preferences->PreviewPosX = -5000;
    PreviewDialog& f = Open();
    f.show();
    EXPECT_EQ(f.size(), QSize(744, 558).expandedTo(f.minimumSize()));
    f.hide();
}

TEST_F(PreviewFixture, NegativeImagePlansOpenInverted)
{
    // The setting alone decides: the plan has no shapes, and the dialog still opens inverted.
    plan.settings.push_back(plantest::Layer({CutType::Image}));
    plan.settings.back()->negative = true;
    PreviewDialog& d = Open();
    EXPECT_TRUE(Form().cbInvert->isChecked());
    EXPECT_TRUE(d.Widget()->invert);
    // An empty plan: zero statistics, one step.
    EXPECT_EQ(d.Widget()->stepCount, 1);
    EXPECT_EQ(d.Widget()->totalTime, 0.0);
}

TEST_F(PreviewFixture, PlayRunsToTheEndAndRestarts)
{
    // Playback follows the steady count, not the ticks: a count that stands
    // still moves nothing however often the dialog ticks, and every
    // millisecond that passes plays 40 times as long (8 of the job's 200
    // steps a second).
    MakeTenSecondJob();
    ManualClock clock;
    PreviewDialog& d = Open();
    // The clock is swapped before Play is pressed, so playback never mixes real time with the
    // manual count.
    d.steadyMs = clock.Source();
    Form().hsPlaySpeed->setValue(5);
    Form().pbPlay->click();
    EXPECT_TRUE(d.playing);
    EXPECT_EQ(Form().hsProgress->value(), 0) << "pressing Play at the end starts over";
    EXPECT_EQ(Form().pbPlay->text(), "Pause");
    const int seen = clock.Reads();
    // Waiting for further reads proves that the dialog has really ticked, so the unchanged slider
    // below means that no time has passed and not that nothing has run yet.
    ASSERT_TRUE(WaitUntil([&] { return clock.Reads() >= seen + 2; }, 30000)) << "the dialog ticks";
    EXPECT_EQ(Form().hsProgress->value(), 0);

    clock.Advance(100);
    ASSERT_TRUE(WaitUntil([&] { return Form().hsProgress->value() > 0; }, 30000));
    // 100 ms at 40 times is 4 s of the job, and 4 * 200 = 800 steps. The next 150 ms add 1200 and
    // reach 2000.
    EXPECT_EQ(Form().hsProgress->value(), 800);
    clock.Advance(150);
    ASSERT_TRUE(WaitUntil([&] { return Form().hsProgress->value() > 800; }, 30000));
    EXPECT_EQ(Form().hsProgress->value(), 2000);
    EXPECT_TRUE(d.playing) << "one step short of the end";
    // One more millisecond is worth 8 steps where only one is left, so the position must stop at
    // the maximum and playback must end.
    clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return !d.playing; }, 30000));
    EXPECT_EQ(Form().hsProgress->value(), Form().hsProgress->maximum());
    EXPECT_FALSE(Form().pbPlay->isChecked());
    EXPECT_EQ(Form().pbPlay->text(), "Play");
}

