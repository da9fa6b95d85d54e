// The live framing dialog against a machine that records what it is handed:
// the outline sets and their encodings, the choice of set, the keyboard
// jogs and their one undo step, the status line, and the jobs run from the
// dialog (repeat, stop at, the bounded wait for a busy machine, the
// external inputs and the door).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <deque>
#include <memory>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/widgets/messagebox.h"
#include "machine/frameadvanced.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "ui_frameadvanced.h"
#include "undo/undolist.h"

namespace {

// A galvo that records the frame operations and runs jobs from a script.
class FramingGalvo : public RecordingProtocol
{
public:
    QStringList frames;            // "Reset", "Set <points> <ox> <oy>", "Stop"
    QVector<Point2> path;          // the last path handed over
    // Counted apart from `frames`, so repeated passes do not swell the log whose length is
    // checked.
    int passes = 0;
    bool ccOn = false;
    int ccAxis = 0;
    float ccDiameter = 50;
    bool rotary = false;
    // A script such as {true, true, false} reads as busy, busy, then idle for good; an empty one
    // means idle.
    std::deque<bool> running;      // IsJobRunning answers; the last one holds
    qint64 clockPerBusyAnswer = 0; // a stuck machine: time moves on per answer
    bool externalStop = false;
    bool externalStart = false;
    bool door = false;

    FramingGalvo() { answers["IsGalvo"] = true; }
    void ResetFramePath() override { frames << QStringLiteral("Reset"); }
    void SetFramePath(const QVector<Point2>& p, float ox, float oy) override
    {
        // The offset is logged next to the point count, so a jog shows up as a new entry even when
        // the points are the same.
        frames << QStringLiteral("Set %1 %2 %3").arg(p.size()).arg(double(ox)).arg(double(oy));
        path = p;
    }
    void RunFrame() override { ++passes; }
    void StopFrame() override { frames << QStringLiteral("Stop"); }
    bool GetCylinderCorrection(bool& on, int& axis, float& diameter, float& focus, bool& convex) override
    {
        // The call succeeds even with the correction off; `on` alone tells whether it applies. The
        // fixed focus of 100 and the convex flag reappear in the status line.
        on = ccOn;
        axis = ccAxis;
        diameter = ccDiameter;
        focus = 100;
        convex = true;
        return true;
    }
    bool GetRotarySettings(bool& enabled, int& axis, float& units, float& diameter) override
    {
        enabled = rotary;
        axis = 1;
        // 360 units and a diameter of 50 are the figures the status line test expects to read.
        units = 360;
        diameter = 50;
        return true;
    }
    bool IsJobRunning() override
    {
        if (running.empty())
            return false;
        const bool busy = running.front();
        // The last answer is not removed, so the script never runs dry once it has been set.
        if (running.size() > 1)
            running.pop_front();
        // Time moves on only for busy answers, so a wait on a stuck machine reaches its limit
        // without real waiting.
        if (busy && clockPerBusyAnswer)
            Clock::Advance(clockPerBusyAnswer);
        return busy;
    }
    bool IsExternalStopTriggered() override { return externalStop; }
    bool IsExternalStartTriggered() override
    {
        const bool fired = externalStart;
        // Reading uses up the signal, so one press starts one job. The external stop, in contrast,
        // stays on until the test clears it.
        externalStart = false;
        return fired;
    }
    bool IsDoorOpen() override { return door; }
};

// An open path of a single line. It is not added to the document; the caller owns it and must keep
// it alive while the dialog holds the raw pointer.
std::unique_ptr<PathShape> FaLine(Point2 a, Point2 b)
{
    auto path = std::make_unique<PathShape>();
    const int i = path->AddVertex(PathVertex::Line(a.x, a.y));
    const int j = path->AddVertex(PathVertex::Line(b.x, b.y));
    path->AddPrim(PathPrim::LineType, i, j);
    return path;
}

// A path's start is marked by a point with both coordinates negated, so a negative x identifies
// it. This works only while the test shapes keep x above 0, because a marker at x = 0 would not be
// counted.
int FaMarkerCount(const QVector<Point2>& set)
{
    int n = 0;
    for (const Point2& p : set)
        n += p.x < 0 ? 1 : 0;
    return n;
}

class FrameAdvancedTest : public ::testing::Test
{
protected:
    FrameAdvancedTest()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        // Jogs are limited by this area, 300 by 200.
        state.workArea.width = 300;
        state.workArea.height = 200;
        // Every message box is answered with 0 and only its title is kept.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            return 0;
        });
    }
    ~FrameAdvancedTest() override { SetMessageBoxResponder(previous); }

    RectShape* AddRect(float x, float y, float w, float h, CutSetting* layer = nullptr)
    {
        // RectShape takes half sizes and is moved by its centre, while the arguments give a corner
        // and full sizes: 10, 10, 40, 30 becomes halves 20 and 15 around (30, 25).
        auto rect = std::make_unique<RectShape>(w / 2.0f, h / 2.0f);
        rect->Translate(Point2(x + w / 2.0f, y + h / 2.0f));
        rect->layer = layer;
        // Taken before the move; afterwards the document owns the rectangle and this pointer is
        // only borrowed.
        RectShape* raw = rect.get();
        state.document->AddShape(std::move(rect), false);
        return raw;
    }

    // The dialog as the window opens it.
    std::unique_ptr<FrameAdvanced> Open(const QList<Shape*>& shapes, bool apply = true, bool jobs = true)
    {
        // Protocol, hooks, shapes and options go in before StartFraming. Tests therefore fill
        // `hooks` and the preferences before calling Open. `apply` lets jogs change the shapes
        // themselves, and `jobs` lets the dialog run jobs instead of only asking its opener.
        auto dialog = std::make_unique<FrameAdvanced>();
        dialog->SetProtocol(&galvo);
        dialog->SetHooks(hooks);
        dialog->SetShapes(shapes, {});
        dialog->SetOptions(true, true, true, apply, jobs);
        dialog->StartFraming();
        return dialog;
    }

    AppState state;
    FramingGalvo galvo;
    FrameAdvanced::Hooks hooks;
    QStringList boxes;
    MessageBoxResponder previous;
};

} // namespace

TEST_F(FrameAdvancedTest, OutlineSetsOfNestedRectanglesAndAToolPath)
{
    CutSetting tool;
    tool.subLayers[0].type = CutType::Tool;
    RectShape* outer = AddRect(10, 10, 40, 30);
    // Lies wholly inside `outer`, so the outermost paths are two, `outer` and `onTool`, while all
    // contours are three.
    RectShape* inner = AddRect(20, 20, 10, 10);
    RectShape* onTool = AddRect(100, 100, 10, 10, &tool);
    state.preferences->Frame_Mode = 3;
    auto dialog = Open({outer, inner, onTool});

    // The whole job: four corners, no marker, not closed.
    EXPECT_EQ(dialog->Set(FrameAdvanced::JobBounds),
              (QVector<Point2>{Point2(10, 10), Point2(110, 10), Point2(110, 110), Point2(10, 110)}));
    // Per outermost path: a marker at corner 1, then corners 2, 3, 4, 1.
    const QVector<Point2>& shapeBounds = dialog->Set(FrameAdvanced::ShapeBounds);
    // Two outermost rectangles with five points each.
    ASSERT_EQ(shapeBounds.size(), 10);
    EXPECT_EQ(shapeBounds.mid(0, 5), (QVector<Point2>{Point2(-10, -10), Point2(50, 10), Point2(50, 40),
                                                      Point2(10, 40), Point2(10, 10)}));
    EXPECT_EQ(FaMarkerCount(dialog->Set(FrameAdvanced::JobHull)), 0);
    // The hull runs (10, 10), (50, 10), (110, 100), (110, 110), (100, 110), (10, 40); the corners
    // facing the gap between the rectangles fall inside it.
    EXPECT_EQ(dialog->Set(FrameAdvanced::JobHull).size(), 6);   // the hull's corners
    EXPECT_EQ(FaMarkerCount(dialog->Set(FrameAdvanced::ShapeHulls)), 2);
    // Contours: a marker at vertex 1, vertices 2..n, vertex 1.
    EXPECT_EQ(FaMarkerCount(dialog->Set(FrameAdvanced::OuterContours)), 2);
    EXPECT_EQ(dialog->Set(FrameAdvanced::OuterContours).size(), 10);
    EXPECT_EQ(FaMarkerCount(dialog->Set(FrameAdvanced::AllContours)), 3);
    // The tool path: a marker, then vertices 1..n, then vertex 1.
    const QVector<Point2>& toolSet = dialog->Set(FrameAdvanced::ToolContours);
    // One marker, four corners and the first corner again; unlike the other contours, the first
    // corner is also listed right after its marker.
    ASSERT_EQ(toolSet.size(), 6);
    EXPECT_EQ(toolSet[0], Point2(-toolSet[1].x, -toolSet[1].y));
    EXPECT_EQ(toolSet[5], toolSet[1]);

    // Contour mode with outside only traces the outer contours; tool
    // layers only wins over the mode.
    EXPECT_EQ(dialog->SelectedSet(), &dialog->Set(FrameAdvanced::OuterContours));
    dialog->Form()->cbOutsideOnly->setChecked(false);
    EXPECT_EQ(dialog->SelectedSet(), &dialog->Set(FrameAdvanced::AllContours));
    dialog->Form()->cbToolLayersOnly->setChecked(true);
    EXPECT_EQ(dialog->SelectedSet(), &dialog->Set(FrameAdvanced::ToolContours));
}

TEST_F(FrameAdvancedTest, PathsAreVisitedNearestFirstAndTheEarlierWinsATie)
{
    // Starts at distance 30, 10 and 10 from the origin.
    std::unique_ptr<PathShape> far = FaLine(Point2(30, 1), Point2(31, 1));
    // The distance to (10, 0) is 10 and to (6, 8) is the root of 36 + 64, also 10, so only the
    // order in the list decides.
    std::unique_ptr<PathShape> near1 = FaLine(Point2(10, 0), Point2(10, 5));
    std::unique_ptr<PathShape> near2 = FaLine(Point2(6, 8), Point2(2, 8));
    state.preferences->Frame_Mode = 3;
    state.preferences->Frame_OutsideOnly = false;
    auto dialog = Open({far.get(), near1.get(), near2.get()}, false);
    QVector<Point2> starts;
    // Each path begins with its negated start point, so the markers alone give the order of the
    // visit.
    for (const Point2& p : dialog->Set(FrameAdvanced::AllContours))
        if (p.x < 0)
            starts << Point2(-p.x, -p.y);
    // near1 (earlier, equally near as near2), then from its end (10, 5)
    // near2, then far.
    EXPECT_EQ(starts, (QVector<Point2>{Point2(10, 0), Point2(6, 8), Point2(30, 1)}));
}

TEST_F(FrameAdvancedTest, FrameModeFromThePreferences)
{
    RectShape* r = AddRect(10, 10, 10, 10);
    // Mode 0 leaves all three buttons up and no set selected; the tool layer option still selects
    // its own set, empty here because no shape is on a tool layer.
    state.preferences->Frame_Mode = 0;
    auto none = Open({r});
    EXPECT_FALSE(none->Form()->pbFrame->isChecked() || none->Form()->pbOFrame->isChecked() ||
                 none->Form()->pbCFrame->isChecked());
    EXPECT_EQ(none->SelectedSet(), nullptr);
    none->Form()->cbToolLayersOnly->setChecked(true);
    EXPECT_EQ(none->SelectedSet(), &none->Set(FrameAdvanced::ToolContours));
    EXPECT_TRUE(none->Set(FrameAdvanced::ToolContours).isEmpty());

    // A stored mode outside the known range falls back to 1, the bounds.
    state.preferences->Frame_Mode = 7;
    auto bounds = Open({r});
    EXPECT_TRUE(bounds->Form()->pbFrame->isChecked());
    EXPECT_EQ(bounds->FrameMode(), 1);
    // Contour enables "Outside shapes only" and disables "Frame individually".
    bounds->Form()->pbCFrame->click();
    EXPECT_TRUE(bounds->Form()->cbOutsideOnly->isEnabled());
    EXPECT_FALSE(bounds->Form()->cbIndividually->isEnabled());
    EXPECT_FALSE(bounds->Form()->pbFrame->isChecked());
    // Destroying the dialog is what stores the mode. `none` is still alive, so the 3 comes from
    // this dialog.
    bounds.reset();
    EXPECT_EQ(state.preferences->Frame_Mode, 3);
}

TEST_F(FrameAdvancedTest, KeysModifiersAndMirrorGiveTheJog)
{
    // Three different steps, so a mix-up of modifiers shows in the result. Ctrl and Shift together
    // give 0.1.
    state.preferences->NormalMoveIncrement = 5;
    state.preferences->ControlMoveIncrement = 1;
    state.preferences->ShiftMoveIncrement = 20;
    RectShape* r = AddRect(100, 80, 20, 20);
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool mirrorX, mirrorY;
        Point2 offset;
        float scale, rotation;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Mirroring an axis reverses the arrows along it. Page keys change the scale by 0.05, by 0.1
    // with Shift and by 0.01 with Ctrl and Shift. Rotations are in radians: 15 degrees plain, 5
    // with Ctrl, 45 with Shift and 1 with both, positive for the period and negative for the
    // comma. Greater and Less are what those two keys give with Shift on a US layout.
    const Case cases[] = {
        {Qt::Key_Left, none, false, false, Point2(-5, 0), 1, 0},
        {Qt::Key_Left, none, true, false, Point2(5, 0), 1, 0},
        {Qt::Key_Right, Qt::ShiftModifier, false, false, Point2(20, 0), 1, 0},
        {Qt::Key_Left, ctrlShift, false, false, Point2(-0.1f, 0), 1, 0},
        {Qt::Key_Up, Qt::ControlModifier, false, false, Point2(0, 1), 1, 0},
        {Qt::Key_Up, none, false, true, Point2(0, -5), 1, 0},
        {Qt::Key_Down, none, false, false, Point2(0, -5), 1, 0},
        {Qt::Key_PageUp, none, false, false, Point2(0, 0), 1.05f, 0},
        {Qt::Key_PageDown, Qt::ShiftModifier, false, false, Point2(0, 0), 0.9f, 0},
        {Qt::Key_PageUp, ctrlShift, false, false, Point2(0, 0), 1.01f, 0},
        {Qt::Key_Period, none, false, false, Point2(0, 0), 1, 0.2617994f},
        {Qt::Key_Comma, Qt::ControlModifier, false, false, Point2(0, 0), 1, -0.08726646f},
        {Qt::Key_Greater, Qt::ShiftModifier, false, false, Point2(0, 0), 1, 0.7853982f},
        {Qt::Key_Less, ctrlShift, false, false, Point2(0, 0), 1, -0.017453292f},
    };
    for (const Case& c : cases) {
        state.preferences->MirrorX = c.mirrorX;
        state.preferences->MirrorY = c.mirrorY;
        // A new dialog for each case starts again from offset 0, scale 1 and rotation 0, and is
        // opened after the mirror flags are set.
        auto dialog = Open({r}, false);
        QTest::keyClick(dialog.get(), Qt::Key(c.key), c.mods);
        EXPECT_NEAR(dialog->Offset().x, c.offset.x, 1e-5) << c.key;
        EXPECT_NEAR(dialog->Offset().y, c.offset.y, 1e-5) << c.key;
        EXPECT_NEAR(dialog->Scale(), c.scale, 1e-5) << c.key;
        EXPECT_NEAR(dialog->Rotation(), c.rotation, 1e-6) << c.key;
    }
    state.preferences->MirrorX = state.preferences->MirrorY = false;

    auto dialog = Open({r}, false);
    // An arrow on a button jogs instead of moving the focus.
    QTest::keyClick(dialog->Form()->pbStart, Qt::Key_Right);
    EXPECT_NEAR(dialog->Offset().x, 5, 1e-5);
    // Page Down from 0.1 gives 1.0.
    dialog->ApplyJog(Point2(), 0.1f, 0);
    // At this size a further step down does not shrink the frame but returns it to full size.
    QTest::keyClick(dialog.get(), Qt::Key_PageDown);
    EXPECT_FLOAT_EQ(dialog->Scale(), 1.0f);
    // A jog that would leave the work area (300 wide) is refused.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(dialog.get(), Qt::Key_Right, Qt::ShiftModifier);
    // The right edge starts at 125 after the first jog. Eight steps of 20 bring it to 285; the
    // ninth would give 305 and is refused, as are the rest.
    EXPECT_LE(dialog->FrameBounds().x + dialog->Offset().x + dialog->FrameBounds().w, 300.0f);
    EXPECT_GT(dialog->FrameBounds().x + dialog->Offset().x + dialog->FrameBounds().w, 280.0f);
    // With apply to shapes off the document is unchanged.
    EXPECT_EQ(dialog->HeldRecordCount(), 0);
    // The undo step would be made when the dialog goes away, so the count means something only
    // after this.
    dialog.reset();
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_EQ(r->GetBounds(), Rect2(100, 80, 20, 20));
}

TEST_F(FrameAdvancedTest, JogsBecomeOneUndoStepThatRestoresTheShapes)
{
    RectShape* r = AddRect(100, 80, 20, 10);
    const Rect2 before = r->GetBounds();
    {
        auto dialog = Open({r});
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(dialog.get(), Qt::Key_Right);
        QTest::keyClick(dialog.get(), Qt::Key_Period);
        // Three equal moves merge into one record and the turn adds another, so four keys give
        // two.
        EXPECT_EQ(dialog->HeldRecordCount(), 2);
        // Rotated about the centre it had, moved by three steps.
        const Rect2 now = r->GetBounds();
        // The centre starts at 110 and moves three times by 5; the turn must not shift it.
        EXPECT_NEAR(now.x + now.w / 2, 110 + 15, 1e-3);
        EXPECT_NEAR(now.y + now.h / 2, 85, 1e-3);
        // The outline was rebuilt for the turn and still sits on the shape.
        EXPECT_NEAR(dialog->FrameBounds().x + dialog->Offset().x, now.x, 1e-3);
    }
    // Leaving the block destroyed the dialog, which turned both held records into a single step;
    // one Undo must therefore reverse the move and the turn.
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    state.undoList->Undo();
    const Rect2 after = r->GetBounds();
    EXPECT_NEAR(after.x, before.x, 1e-4);
    EXPECT_NEAR(after.y, before.y, 1e-4);
    EXPECT_NEAR(after.w, before.w, 1e-4);
    EXPECT_NEAR(after.h, before.h, 1e-4);
}

TEST_F(FrameAdvancedTest, TheTimerSendsTheSetAtTheOffsetAndAJogOnlyResends)
{
    RectShape* r = AddRect(100, 80, 20, 10);
    // Bounds of the whole job give exactly four points, the 4 in the entries below.
    state.preferences->Frame_Mode = 1;
    state.preferences->Frame_Individually = false;
    auto dialog = Open({r}, false);
    EXPECT_EQ(galvo.frames.value(0), "Reset");
    // Runs the event loop until the framing timer has fired; nothing is sent before that except
    // the reset.
    QTRY_VERIFY(galvo.passes > 0);
    EXPECT_EQ(galvo.frames.value(1), "Set 4 0 0");
    const QVector<Point2> sent = galvo.path;
    QTest::keyClick(dialog.get(), Qt::Key_Right);
    QTRY_COMPARE(galvo.frames.last(), QString("Set 4 5 0"));
    // The jog travels in the offset arguments; the points themselves are handed over unchanged.
    EXPECT_EQ(galvo.path, sent);
    // Reset, the first set and the moved set. Passes in between repeat the frame without sending
    // it again.
    EXPECT_EQ(galvo.frames.size(), 3);
    // Closing stops the frame.
    dialog->reject();
    EXPECT_EQ(galvo.frames.last(), "Stop");
}

TEST_F(FrameAdvancedTest, StatusLineForRotaryAndCylinderCorrection)
{
    RectShape* r = AddRect(100, 80, 100, 10);
    galvo.rotary = true;
    {
        auto dialog = Open({r});
        EXPECT_EQ(dialog->Form()->lblModeStatus->text(), QString::fromUtf8("Rotary Enabled: Ø 50mm, 360 steps/rotation"));
    }
    // A design far wider than the usable arc of a 10 mm cylinder is framed
    // clipped, and the status line says so.
    galvo.ccOn = true;
    galvo.ccDiameter = 10;
    auto dialog = Open({r});
    const QString text = dialog->Form()->lblModeStatus->text();
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Cylinder Correction Enabled: Ø 10mm, Mirror Dist: 100mm, X axis, Convex")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Part of the design lies outside the usable arc")) << text.toStdString();
    // The whole circumference at 10 mm is about 31.4 mm, so a frame 100 wide cannot fit and must
    // come out narrower.
    EXPECT_LT(dialog->FrameBounds().w, 100.0f);
}

TEST_F(FrameAdvancedTest, RepeatRunsThreeTimesThenStopAtIgnoresAFourthStart)
{
    // The counter is static and survives dialogs and tests, so it has to be set to a known value
    // first.
    FrameAdvanced::SetRepeatCounter(0);
    int prepared = 0;
    int runs = 0;
    // The hooks stand in for planning and sending; the test only counts the calls and says that
    // they succeeded.
    hooks.preparePlan = [&](CutBuilder&) {
        ++prepared;
        return true;
    };
    hooks.runPlan = [&](CutBuilder&) {
        ++runs;
        // Each run loads a new script, so the dialog sees every job busy first and then finished,
        // which is what lets it start the next.
        galvo.running = {true, true, false};
        return true;
    };
    RectShape* r = AddRect(100, 80, 20, 10);
    auto dialog = Open({r});
    dialog->Form()->cbRepeat->setChecked(true);
    EXPECT_TRUE(dialog->Form()->sbRepeatCount->isEnabled());
    dialog->Form()->sbRepeatCount->setValue(3);
    dialog->Form()->pbStart->click();
    // The job is already under way when click() returns; the later repeats need the event loop.
    EXPECT_TRUE(dialog->IsJobRunning());
    EXPECT_TRUE(dialog->Form()->pbStop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->IsJobRunning(), 10000);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(prepared, 1);   // the plan is kept between repeats
    EXPECT_EQ(dialog->Form()->lbCounter->text(), "Count: 3");
    EXPECT_FALSE(dialog->Form()->pbStop->isEnabled());
    // Framing resumes.
    const int passes = galvo.passes;
    QTRY_VERIFY(galvo.passes > passes);

    // Stop At excludes Repeat; at the count a Start is ignored.
    dialog->Form()->cbStopAt->setChecked(true);
    EXPECT_FALSE(dialog->Form()->cbRepeat->isChecked());
    // The counter stands at 3 from the repeats above, so this limit is already reached.
    dialog->Form()->sbStopAt->setValue(3);
    dialog->Form()->pbStart->click();
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(dialog->IsJobRunning());
    dialog->Form()->pbResetCounter->click();
    EXPECT_EQ(dialog->Form()->lbCounter->text(), "Count: 0");
}

TEST_F(FrameAdvancedTest, AMachineThatStaysBusyIsWaitedForTwoSecondsAtMost)
{
    int prepared = 0;
    hooks.preparePlan = [&](CutBuilder&) {
        ++prepared;
        return true;
    };
    // A single answer that holds: this machine never becomes idle.
    galvo.running = {true};
    // Each poll moves the clock on by 100 ms, so the wait ends after a limited number of polls.
    galvo.clockPerBusyAnswer = 100;
    RectShape* r = AddRect(100, 80, 20, 10);
    auto dialog = Open({r});
    const qint64 start = Clock::SteadyMs();
    dialog->Form()->pbStart->click();
    EXPECT_GE(Clock::SteadyMs() - start, FrameAdvanced::kBusyWaitMs);
    // The slack allows for real time passing during the test.
    EXPECT_LT(Clock::SteadyMs() - start, FrameAdvanced::kBusyWaitMs + 3000);
    // The wait comes before planning, so a start that is given up costs no plan and framing goes
    // on.
    EXPECT_EQ(prepared, 0);
    EXPECT_FALSE(dialog->IsJobRunning());
    EXPECT_TRUE(dialog->IsFraming());
    EXPECT_TRUE(dialog->Form()->lblModeStatus->text().contains("The machine is still busy"));
}

TEST_F(FrameAdvancedTest, ExternalInputsDoorAndStartWithoutJobs)
{
    int runs = 0;
    hooks.preparePlan = [](CutBuilder&) { return true; };
    hooks.runPlan = [&](CutBuilder&) {
        ++runs;
        // The job stays busy until the test replaces the script, which leaves time to pause and
        // stop it.
        galvo.running = {true};
        return true;
    };
    RectShape* r = AddRect(100, 80, 20, 10);
    // The count is checked at the end and must not include jobs of earlier tests.
    FrameAdvanced::SetRepeatCounter(0);
    auto dialog = Open({r});
    // Needed because the test later waits for the dialog to stop being visible.
    dialog->show();
    // The door refuses a start.
    galvo.door = true;
    dialog->Form()->pbStart->click();
    // Comparing the whole list shows that exactly one box appeared.
    EXPECT_EQ(boxes, QStringList{"Cannot start with door open"});
    galvo.door = false;
    // External start starts; external stop during the job stops it and
    // framing resumes without counting the cycle.
    galvo.externalStart = true;
    // No button is pressed; the dialog polls the input while the event loop runs.
    QTRY_COMPARE(runs, 1);
    // Set directly on the machine, so that the Pause button acts as resume and meets the open
    // door.
    galvo.paused = true;
    galvo.door = true;
    dialog->Form()->pbPause->click();
    EXPECT_EQ(boxes.last(), "Cannot resume with door open");
    galvo.door = false;
    galvo.externalStop = true;
    QTRY_VERIFY(galvo.calls.contains("Stop"));
    // The machine goes idle only after Stop was sent, so the job's end follows from the stop. The
    // input stays on, which then closes the dialog once it is framing again.
    galvo.running = {false};
    QTRY_VERIFY(!dialog->IsJobRunning());
    EXPECT_EQ(FrameAdvanced::RepeatCounter(), 0u);
    // External stop while framing closes the dialog.
    QTRY_VERIFY(!dialog->isVisible());

    // Without jobs in the dialog Start only asks the opener and closes.
    galvo.externalStop = false;
    auto asking = Open({r}, false, false);
    // This dialog is not shown, so visibility is asked relative to it.
    EXPECT_FALSE(asking->Form()->cbRepeat->isVisibleTo(asking.get()));
    asking->Form()->pbStart->click();
    EXPECT_TRUE(asking->StartRequested());
    // Still the one run from the external start; the opener is expected to act on StartRequested.
    EXPECT_EQ(runs, 1);
}
