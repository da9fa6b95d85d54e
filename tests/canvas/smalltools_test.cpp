// The two-point rotate, measure and position-laser tools: the rotate
// tool's messages and its one-step rotation (scaled with Shift, nothing for
// a second point on the centre), the measure tool's Shift constraint and
// dialog calls, and the moves the position tool hands the machine.
#include "canvastoolsfixture.h"

#include "canvas/measuretool.h"
#include "canvas/positionlasertool.h"
#include "canvas/twopointrotatetool.h"
#include "editing/measuretooldialog.h"
#include "support/jogrecordingprotocol.h"

#include <QCoreApplication>

class TwoPointRotateTest : public CanvasToolsFixture
{
protected:
    TwoPointRotateTest()
    {
        // Every point lands on the whole millimetre it is aimed at.
        prefs().SetObjSnapEnabled(true);
        prefs().SetGridSnapEnabled(true);
        prefs().SetGridSnap(1.0f);
    }
    QStringList Messages() const
    {
        QStringList out;
        for (const QString& c : host.calls)
            if (c.startsWith("SetHighlitMessage") || c.startsWith("ClearHighlitMessage"))
                out << c;
        return out;
    }
};

TEST_F(TwoPointRotateTest, MessagesInOrderAndAQuarterTurnIsOneStep)
{
    PathShape* bar = AddPath({{110, 100}, {130, 100}});
    SelectOnly({bar});
    const QByteArray before = DocumentBytes();
    host.SetToolMode(14);
    ClickAt(100, 100);  // the centre
    DragMm(120, 100, 100, 120);
    EXPECT_EQ(Messages(),
              (QStringList{"SetHighlitMessage Select the first point - the center of rotation 1",
                           "SetHighlitMessage Click and drag the 2nd point, where you will rotate from 0",
                           "SetHighlitMessage Drag the 2nd point to rotate, hold [Shift] to also scale 1",
                           "ClearHighlitMessage"}));
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    const Matrix2x3 m = bar->GetWorldMatrix();
    const Point2 a = m.Map(bar->verts[0].Pos()), b = m.Map(bar->verts[1].Pos());
    EXPECT_NEAR(a.x, 100.0f, 1e-3f);
    EXPECT_NEAR(a.y, 110.0f, 1e-3f);
    EXPECT_NEAR(b.x, 100.0f, 1e-3f);
    EXPECT_NEAR(b.y, 130.0f, 1e-3f);
    // The window is asked to return to the selection tool.
    EXPECT_TRUE(WaitFor([this] {
        return std::count(host.events.begin(), host.events.end(), 1025) > 0;
    }));
    state.undoList->Undo();
    EXPECT_EQ(DocumentBytes(), before);
}

TEST_F(TwoPointRotateTest, ShiftAlsoScalesInTheSameStep)
{
    PathShape* bar = AddPath({{110, 100}, {130, 100}});
    PathShape* other = AddPath({{110, 50}, {130, 50}});
    SelectOnly({bar});
    const QByteArray before = DocumentBytes();
    host.SetToolMode(14);
    // Chosen after the tool: not turned.
    SelectOnly({other});
    ClickAt(100, 100);
    DragMm(120, 100, 100, 140, Qt::ShiftModifier);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    const Matrix2x3 m = bar->GetWorldMatrix();
    const Point2 a = m.Map(bar->verts[0].Pos()), b = m.Map(bar->verts[1].Pos());
    EXPECT_NEAR(a.x, 100.0f, 1e-3f);
    EXPECT_NEAR(a.y, 120.0f, 1e-3f);
    EXPECT_NEAR(b.y, 160.0f, 1e-3f);
    EXPECT_TRUE(other->GetWorldMatrix().IsIdentity());
    state.undoList->Undo();
    EXPECT_EQ(DocumentBytes(), before);
}

TEST_F(TwoPointRotateTest, SecondPointOnTheCentreTurnsNothing)
{
    PathShape* bar = AddPath({{110, 100}, {130, 100}});
    SelectOnly({bar});
    const QByteArray before = DocumentBytes();
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        host.SetToolMode(14);
        ClickAt(100, 100);
        DragMm(120, 100, 100, 100, mods);
        EXPECT_EQ(state.undoList->GetUndoCount(), 0);
        EXPECT_EQ(DocumentBytes(), before);
        host.SetToolMode(1);
    }
}

class MeasureToolTest : public CanvasToolsFixture
{
};

TEST_F(MeasureToolTest, ShiftKeepsTheLineStraightOrDiagonal)
{
    struct Case {
        Point2 in, out;
    };
    const Case cases[] = {
        {{3, 1}, {3, 0}}, {{1, 3}, {0, 3}}, {{3, 2.9f}, {3, 3}}, {{-3, -2.9f}, {-3, -3}}, {{-3, 1}, {-3, 0}},
    };
    for (const Case& c : cases) {
        const Point2 got = MeasureTool::Constrain(c.in);
        EXPECT_EQ(got.x, c.out.x) << c.in.x << " " << c.in.y;
        EXPECT_EQ(got.y, c.out.y) << c.in.x << " " << c.in.y;
    }
}

TEST_F(MeasureToolTest, SameSegmentReportsOnceAndEscapeLeaves)
{
    PathShape* p = AddPath({{50, 50}, {100, 50}, {100, 100}});
    host.SetToolMode(20);
    auto* measure = dynamic_cast<MeasureTool*>(canvas->Tool());
    ASSERT_NE(measure, nullptr);
    MoveTo(70, 50);  // no dialog yet: ignored
    EXPECT_EQ(measure->HoveredShape(), nullptr);
    MeasureToolDialog dialog;
    measure->SetDialog(&dialog);
    MoveTo(70, 50);
    EXPECT_EQ(measure->HoveredShape(), p);
    EXPECT_EQ(measure->HoveredSegment(), 0);
    const QString segment = dialog.ReadOut();
    // A marker read-out: a second hover of the same segment must not
    // replace it, the other segment must.
    dialog.SetPoints(Point2(0, 0), Point2(1, 0));
    const QString marker = dialog.ReadOut();
    ASSERT_NE(marker, segment);
    MoveTo(75, 50);
    EXPECT_EQ(dialog.ReadOut(), marker);
    MoveTo(100, 70);
    EXPECT_EQ(measure->HoveredSegment(), 1);
    EXPECT_NE(dialog.ReadOut(), marker);

    EXPECT_TRUE(driver.KeyPress(Qt::Key_Escape));
    EXPECT_EQ(host.toolMode, 1);
}

class PositionLaserTest : public CanvasToolsFixture
{
protected:
    PositionLaserTest()
    {
        protocol = new JogRecordingProtocol;
        state.protocol = Owned<Protocol>(protocol, [](Protocol* p) { delete p; });
        prefs().SetGridSnapEnabled(true);
        prefs().SetGridSnap(1.0f);
    }
    ~PositionLaserTest() override
    {
        canvas->SetTool(0);
        state.protocol.reset();
    }
    PositionLaserTool* Laser() const { return dynamic_cast<PositionLaserTool*>(canvas->Tool()); }
    JogRecordingProtocol* protocol = nullptr;
};

TEST_F(PositionLaserTest, MovesForClicksDragsCtrlAndRunningJobs)
{
    host.SetToolMode(7);
    ClickAt(100, 100);
    EXPECT_EQ(protocol->moves, QStringList{"MoveTo 100 100 100 0 abs"});

    // Ctrl: the raw point, off the 1 mm grid.
    protocol->moves.clear();
    Click(At(150, 150) + QPoint(1, 1), Qt::ControlModifier);
    ASSERT_EQ(protocol->moves.size(), 1);
    EXPECT_NE(protocol->moves.first(), "MoveTo 150 150 100 0 abs");

    // A drag of 200 points while the machine is free: a move per changed
    // point, the release point last.
    protocol->moves.clear();
    driver.Press(At(20, 20));
    for (int i = 1; i <= 200; ++i)
        driver.Move(At(20 + i, 20), Qt::LeftButton);
    driver.Release(At(220, 20));
    EXPECT_EQ(protocol->moves.size(), 201);
    EXPECT_EQ(protocol->moves.last(), "MoveTo 220 20 100 0 abs");

    // While the machine cannot take a command, at most one move waits and
    // the latest point replaces it.
    protocol->moves.clear();
    driver.Press(At(20, 40));
    protocol->answers["CanSend"] = false;
    for (int i = 1; i <= 200; ++i)
        driver.Move(At(20 + i, 40), Qt::LeftButton);
    driver.Release(At(220, 40));
    EXPECT_EQ(protocol->moves, QStringList{"MoveTo 20 40 100 0 abs"});
    EXPECT_TRUE(Laser()->HasWaitingMove());
    protocol->answers["CanSend"] = true;
    EXPECT_TRUE(WaitFor([this] { return !Laser()->HasWaitingMove(); }));
    EXPECT_EQ(protocol->moves, (QStringList{"MoveTo 20 40 100 0 abs", "MoveTo 220 40 100 0 abs"}));

    // A running job gets no move at all, and a waiting one is dropped.
    protocol->moves.clear();
    protocol->answers["IsJobRunning"] = true;
    ClickAt(50, 50);
    DragMm(60, 60, 80, 80);
    EXPECT_TRUE(protocol->moves.isEmpty());
    EXPECT_FALSE(Laser()->HasWaitingMove());
}
