// A board that goes away and comes back: nothing started while it was away
// reaches it when it returns, whichever window the Start came from, and
// each refusal says why.
#include "jczmarker.h"

#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>

#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/galvocorrectionwizard.h"
#include "galvo/materialtest_galvo.h"
#include "galvo/materialtestgalvo.h"
#include "galvo/repeatmarking_galvo.h"
#include "services/preferences.h"
#include "ui_galvocorrectionwizard.h"
#include "ui_materialtest_galvo.h"
#include "ui_repeatmarking_galvo.h"

namespace boardaway {

using namespace jcztest;

const std::vector<Point2> kAwaySquare{{40, 40}, {60, 40}, {60, 60}, {40, 60}};

// A marker whose board can be pulled out and put back, with the window's
// job output reduced to what it hands the protocol: a square plan to
// GenerateCuts, as every Start of the galvo windows ends in.
struct AwayRig
{
    Marker m;
    std::unique_ptr<CutSetting> layer = Layer();
    std::unique_ptr<PathShape> square = Path(kAwaySquare, true, layer.get());
    int outputs = 0;
    int refused = 0;

    bool Output()
    {
        ++outputs;
        CutBuilder plan;
        plan.shapes.append(square.get());
        JobOutputOptions options;
        QByteArray out;
        const bool made = m.p->GenerateCuts(plan, options, out, 0);
        if (!made)
            ++refused;
        return made;
    }
    int StatusPolls() const { return int(RowsWithOpcode(m.board->Transcript(), JczPacket::kStatus).size()); }
    void PullOut()
    {
        m.board->Unplug();
        ASSERT_TRUE(WaitUntil([&] { return m.W().linkState.load() == Worker::kConnecting; }, kHang));
    }
    // Puts the board back and waits until it was started and then polled
    // many times: long enough for anything still pending to have gone out.
    void PutBack()
    {
        m.board->Replug();
        ASSERT_TRUE(WaitUntil([&] { return m.Idle() && m.W().boardKind.load() != 0; }, kHang));
        Settle();
    }
    void Settle()
    {
        const int polls = StatusPolls();
        ASSERT_TRUE(WaitUntil([&] { return StatusPolls() >= polls + 40; }, kHang));
    }
};

// The worker itself: a list queued and a start posted while the board is
// away are dropped when it is opened again.
TEST(JczBoardAwayTest, AQueuedListAndAPendingStartDoNotOutliveTheLink)
{
    AwayRig rig;
    ASSERT_TRUE(rig.m.Start());
    rig.PullOut();
    Worker& w = rig.m.W();
    w.AppendListCommand(JczPacket::kListBegin);
    w.AppendListCommand(JczPacket::kListJump, 0x9000, 0x9000, 0, 10);
    w.PushBlock(true);
    w.markingMode.store(true);
    ASSERT_TRUE(w.PostCommand(Worker::kStartExecution));
    rig.PutBack();
    EXPECT_TRUE(rig.m.board->Blocks().empty());
    EXPECT_EQ(w.QueuedBlockCount(), 0);
    EXPECT_EQ(w.PendingCommand(), int(Worker::kNoCommand));
    EXPECT_FALSE(rig.m.board->Executing());
}

// Start from the laser panel, the material test, the nine-point wizard,
// live framing and repeat marking while the board is away: each is refused
// at once with the reason, and when the board comes back it marks nothing.
// With the board there, the same output marks (the rig is not blind).
TEST(JczBoardAwayTest, EveryStartIsRefusedWhileTheBoardIsAwayAndNothingMarksOnItsReturn)
{
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    QStringList boxes;
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
        boxes << call.title + QStringLiteral(": ") + call.text;
        return 0;
    });
    AwayRig rig;
    ASSERT_TRUE(rig.m.Start());
    state.deviceProfile = &rig.m.profile;

    // Present: the output marks the square.
    ASSERT_TRUE(rig.Output());
    ASSERT_TRUE(WaitUntil([&] { return rig.m.messages.Has(QStringLiteral("Job completed in")) && rig.m.Idle(); },
                          kHang));
    const size_t blocksBefore = rig.m.board->Blocks().size();
    ASSERT_GT(blocksBefore, 0u);

    rig.PullOut();
    const QString why = QStringLiteral("The board is not connected: the job was not sent.");

    // The laser panel's Start.
    rig.m.p->ClearRefusal();
    EXPECT_FALSE(rig.Output());
    EXPECT_EQ(rig.m.p->GetRefusal(), why);
    EXPECT_TRUE(rig.m.messages.Has(why));

    GalvoJobHooks hooks;
    hooks.outputShapeList = [&](QList<Shape*>&, const Rect2&, int mode, QWidget*) {
        if (mode == 1)
            rig.Output();
    };
    // The material test's Start.
    {
        CutSetting cell, text, border;
        MaterialTestGalvo::Copies() = {&cell, &text, &border};
        QTemporaryDir presets;
        MaterialTest_Galvo dialog(nullptr, hooks);
        dialog.SetUserPresetPath(presets.filePath(QStringLiteral("material_test_presets.kxmt")));
        dialog.SetProtocol(rig.m.p.get());
        dialog.show();
        dialog.Form()->pbStart->click();
        MaterialTestGalvo::ClearCopies();
    }
    // The nine-point wizard's Start.
    {
        GalvoCorrectionWizard wizard(nullptr, hooks);
        wizard.Form()->pbStart->click();
    }
    EXPECT_EQ(rig.outputs, 4); // the one with the board there, and three
    EXPECT_EQ(rig.refused, 3);

    // Live framing, the outline and the running frame.
    rig.m.p->ClearRefusal();
    EXPECT_FALSE(rig.m.p->ShowFrame(Rect2(40, 40, 20, 20), JobOutputOptions(), 100, 0, false, false));
    EXPECT_EQ(rig.m.p->GetRefusal(), QStringLiteral("The board is not connected: the frame was not shown."));
    rig.m.p->SetFramePath({Point2(40, 40), Point2(60, 40), Point2(60, 60)}, 0, 0);
    rig.m.p->RunFrame();
    EXPECT_FALSE(rig.m.p->IsFrameRunning());

    // Repeat marking's Start says why it does not begin.
    {
        RepeatMarking_Galvo repeat(nullptr, rig.m.p.get(), &rig.m.profile);
        RepeatMarking_Galvo::Hooks repeatHooks;
        repeatHooks.runJob = [&] { rig.Output(); };
        repeat.SetHooks(repeatHooks);
        repeat.show();
        repeat.Form()->pbStart->click();
        EXPECT_EQ(repeat.RunState(), 0);
        EXPECT_EQ(repeat.Form()->lblStatus->text(), QStringLiteral("The board is not connected."));
    }
    EXPECT_EQ(rig.outputs, 4);

    rig.PutBack();
    EXPECT_EQ(rig.m.board->Blocks().size(), blocksBefore);
    EXPECT_FALSE(rig.m.board->Executing());
    EXPECT_FALSE(rig.m.p->IsFrameRunning());
    SetMessageBoxResponder(previous);
}

// A frame running when the board goes away stops and says so; it does not
// start again by itself on the board's return.
TEST(JczBoardAwayTest, ARunningFrameEndsWithTheLinkAndStaysEnded)
{
    AwayRig rig;
    ASSERT_TRUE(rig.m.Start());
    rig.m.p->SetFramePath({Point2(40, 40), Point2(60, 40), Point2(60, 60)}, 0, 0);
    rig.m.p->RunFrame();
    ASSERT_TRUE(rig.m.p->IsFrameRunning());
    ASSERT_TRUE(WaitUntil([&] { return !rig.m.board->Blocks().empty(); }, kHang));
    rig.PullOut();
    rig.PutBack();
    const size_t blocks = rig.m.board->Blocks().size();
    // The frame dialog keeps asking for more frame.
    for (int i = 0; i < 20; ++i)
        rig.m.p->RunFrame();
    EXPECT_FALSE(rig.m.p->IsFrameRunning());
    EXPECT_EQ(rig.m.p->GetRefusal(), QStringLiteral("The connection to the board was lost: the frame was stopped."));
    rig.Settle();
    EXPECT_EQ(rig.m.board->Blocks().size(), blocks);
}

} // namespace boardaway
