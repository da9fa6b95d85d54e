/*
 * Checks how the canvas creates, replaces and notifies its tools, and which cursors the tools are
 * given. Most tests run a scripted tool that logs its calls, so a whole sequence can be compared
 * as one list of strings. The logs are cleared after the setup steps, since switching tools writes
 * to them too. Only one test swaps the scripted tools for the canvas's own table.
 */
#include "inputfixture.h"

#include "canvas/uitool.h"

#include <QCursor>
#include <QPixmap>

namespace {

using CanvasTools = InputFixture;

// The exact list fixes the order as well: the old tool is destroyed before the new one is created,
// even when the id does not change. After the switch the destroyed count equals the earlier
// created count, so no older tool is left.
TEST_F(CanvasTools, SettingTheSameIdAgainMakesANewTool)
{
    UITool* first = canvas->Tool();
    const int created = script.created;
    host.SetToolMode(1);
    EXPECT_EQ(script.created, created + 1);
    EXPECT_EQ(script.destroyed, created);  // never two tools at once
    EXPECT_EQ(script.calls, (QStringList{"Destroy 1", "Create 1", "Activated"}));
    // Comparing with the first pointer would prove nothing, because the new tool may be allocated
    // at the freed address. The counters above show that it is a new one.
    EXPECT_NE(canvas->Tool(), nullptr);
    (void)first;
}

TEST_F(CanvasTools, TheViewDragKeepsItsHandAndGivesTheOldCursorBack)
{
    canvas->setCursor(Qt::CrossCursor);
    host.SetToolMode(10);
    EXPECT_STREQ(canvas->Tool()->GetName(), "ViewDrag");
    EXPECT_TRUE(canvas->LeftClickViewDrag());
    EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor);

    // Entering the mode twice is the hard part. If the second tool took the closed hand for the
    // cursor to give back, leaving for mode 4 would end with the hand instead of the cross.
    host.SetToolMode(10);
    EXPECT_TRUE(canvas->LeftClickViewDrag());
    EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor);

    host.SetToolMode(4);
    EXPECT_FALSE(canvas->LeftClickViewDrag());
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);
}

// An unknown id is no error but leaves Tool() null, so callers have to be ready for that.
TEST_F(CanvasTools, IdsOutsideTheTableLeaveNoTool)
{
    for (const int id : {0, 23, -1}) {
        host.SetToolMode(id);
        EXPECT_EQ(canvas->Tool(), nullptr) << id;
    }
    // The real table: tools of this build only.
    canvas->SetToolCreator(nullptr);
    // A null creator makes the canvas use its own table. The ASSERTs stop the test before GetName
    // would be called through a null pointer.
    host.SetToolMode(22);
    ASSERT_NE(canvas->Tool(), nullptr);
    EXPECT_STREQ(canvas->Tool()->GetName(), "PathTree");
    host.SetToolMode(3);
    ASSERT_NE(canvas->Tool(), nullptr);
    EXPECT_STREQ(canvas->Tool()->GetName(), "Rectangle");
    host.SetToolMode(7);
    ASSERT_NE(canvas->Tool(), nullptr);
    EXPECT_STREQ(canvas->Tool()->GetName(), "PositionLaser");
    host.SetToolMode(17);
    ASSERT_NE(canvas->Tool(), nullptr);
    EXPECT_STREQ(canvas->Tool()->GetName(), "ShapeMaker");
}

TEST_F(CanvasTools, AToolThatSwitchesTheToolInItsOwnCallOutlivesTheCall)
{
    host.SetToolMode(20);
    host.calls.clear();
    // Makes the tool switch to mode 1 from inside its own KeyPress. The logged key 1000000 is
    // Qt::Key_Escape in hexadecimal. Here Create comes before Destroy, the reverse of a normal
    // switch, because the running tool has to live until its call returns.
    script.escapeSwitches = true;
    script.calls.clear();
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Escape));
    // The old tool finished its call (and touched its own state) before it
    // went; the new one was made while it ran.
    EXPECT_EQ(script.calls, (QStringList{"KeyPress 1000000", "Create 1", "Activated", "after switch 1",
                                         "Destroy 20"}));
    EXPECT_EQ(canvas->ToolId(), 1);
    EXPECT_EQ(host.calls, QStringList{"SetToolMode 1"});
}

// Each zoom call reaches the tool as one Activated, whichever way the view was changed.
TEST_F(CanvasTools, ZoomAndRefreshReachTheTool)
{
    script.calls.clear();
    canvas->ZoomBy(1.25f);
    canvas->ZoomAt(QPointF(10, 10), 0.8f);
    canvas->ZoomToRect(QPointF(0, 0), QPointF(10, 10));
    EXPECT_EQ(script.calls, (QStringList{"Activated", "Activated", "Activated"}));
    script.calls.clear();
    canvas->ToolRefresh();
    canvas->ToolDragUpdate();
    canvas->CancelToolAction();
    EXPECT_EQ(script.calls, (QStringList{"Refresh", "DragUpdate", "FinishOrCancel"}));
    // Qt holds back the resize event of a hidden widget until it is shown, so the canvas must be
    // visible for viewRect to follow at once.
    canvas->show();
    canvas->resize(640, 480);
    EXPECT_EQ(canvas->Tool()->viewRect.size(), QSizeF(640, 480));
}

TEST_F(CanvasTools, TheToolPaintsItsOverlayInEveryFrame)
{
    auto* tool = static_cast<RecordingTool*>(canvas->Tool());
    (void)canvas->grab();
    (void)canvas->grab();
    EXPECT_EQ(tool->paints, 2);
}

TEST_F(CanvasTools, CursorPicturesFollowTheNodeCursorSize)
{
    struct Case {
        int nodeCursorSize;
        int wantHandle;
        QSize wantSize;
        QPoint wantHotSpot;
    };
    const Case cases[] = {
        {0, 6, QSize(21, 21), QPoint(10, 10)},
        {2, 10, QSize(32, 32), QPoint(16, 16)},
        {3, 14, QSize(40, 40), QPoint(20, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodeCursorSize);
        prefs().NodeCursorSize = c.nodeCursorSize;
        // Setting the mode makes a new tool even for the same id, so the sizes below are read with
        // a tool made after the preference changed.
        host.SetToolMode(1);
        EXPECT_EQ(UITool::HandleSize(), c.wantHandle);
        for (const int index : {0, 1, 8, 15}) {
            const QCursor cursor = UITool::GetToolCursor(index, false);
            EXPECT_EQ(cursor.pixmap().size(), c.wantSize) << index;
        }
        // Cursor 0 has its hot spot in the middle, rounded down: 21 / 2 = 10. Cursor 9 has it near
        // the top left corner, 2 units in, scaled and cut to whole pixels.
        EXPECT_EQ(UITool::GetToolCursor(0, false).hotSpot(), c.wantHotSpot);
        EXPECT_EQ(UITool::GetToolCursor(9, false).hotSpot(), QPoint(int(2 * UITool::CursorScale()),
                                                                     int(2 * UITool::CursorScale())));
    }
    // The inverted set for dark backgrounds: colours inverted, alpha kept.
    const QImage normal = UITool::GetToolCursor(0, false).pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage inverted = UITool::GetToolCursor(0, true).pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The loop left the size at 3, so the picture is 40 x 40 and the sampled pixel is (20, 16).
    const QPoint centre(inverted.width() / 2, inverted.height() / 2 - 4);
    const QRgb n = normal.pixel(centre), i = inverted.pixel(centre);
    EXPECT_EQ(qAlpha(n), qAlpha(i));
    EXPECT_EQ(qRed(n) + qRed(i), 255);
    EXPECT_EQ(UITool::GetToolCursor(14, false).shape(), Qt::IBeamCursor);
    EXPECT_EQ(UITool::GetToolCursor(16, true).shape(), Qt::ArrowCursor);
    // A size left at 3 would give 14 px handles to whatever reads these preferences next.
    prefs().NodeCursorSize = 0;
}

}  // namespace
