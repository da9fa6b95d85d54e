/*
 * Checks where the canvas sends its input: keypad digits to the jog, other keys to the tool before
 * the canvas's own shortcuts, mouse and committed text to the tool, and what is left to the
 * window. The tests send events, mostly through driver, and then read the recorders: script.calls
 * for the tool, host.calls and host.events for the window, machine->moves for the head. Setup
 * calls such as SetToolMode can write to the same recorders, so these are cleared between the
 * setup and the input being checked. The loops share one canvas and prefs(), so a pass has to undo
 * what the next one must not see.
 */
#include "inputfixture.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using CanvasInput = InputFixture;

// One key press on the canvas, and everything it may change.
TEST_F(CanvasInput, KeyTable)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        int tool;          // tool mode before the key
        bool selected;     // the square is selected
        // Arrows follow the screen, so a mirrored axis flips the sign of the move in the document:
        // Right gives +5 in x normally and -5 with X mirrored.
        bool mirrorX, mirrorY;
        // Swallows otherwise unused keys only together with the view drag (tool 10); under tool 1
        // the same flag lets Key_A through to the window.
        bool toolDialog;
        double wantZoom;   // factor on the zoom
        const char* wantUndo;  // name of the new undo step, "" for none
        Point2 wantMove;   // how far the square moved
        int wantTool;      // tool mode after
        const char* wantJog;   // what the machine was sent, "" for nothing
        // False means that the canvas left the key event unaccepted, so the window may still
        // handle it.
        bool wantAccepted;
    };
    // kp is what tells a keypad digit from the main-row one: Key_1 jogs with it and is left alone
    // without it.
    const Qt::KeyboardModifiers none = Qt::NoModifier, kp = Qt::KeypadModifier, shift = Qt::ShiftModifier,
                                ctrl = Qt::ControlModifier;
    // The nudge steps expected here are 5 plain, 20 with Shift, 1 with Ctrl and 0.1 with both.
    // Jogs step by 10 from the head at (100, 100) to an absolute target, so keypad 1 gives 90 90
    // and keypad 9 gives 110 110.
    const Case cases[] = {
        {"plus zooms in", Qt::Key_Plus, none, 1, false, false, false, false, 1.25, "", {}, 1, "", true},
        {"equal zooms in", Qt::Key_Equal, none, 1, false, false, false, false, 1.25, "", {}, 1, "", true},
        {"minus zooms out", Qt::Key_Minus, none, 1, false, false, false, false, 0.8, "", {}, 1, "", true},
        {"left nudges by the normal step", Qt::Key_Left, none, 1, true, false, false, false, 1, "Move selection",
         {-5, 0}, 1, "", true},
        {"up nudges upwards", Qt::Key_Up, none, 1, true, false, false, false, 1, "Move selection", {0, 5}, 1, "",
         true},
        {"right with X mirrored moves to smaller x", Qt::Key_Right, none, 1, true, true, false, false, 1,
         "Move selection", {-5, 0}, 1, "", true},
        {"up with Y mirrored moves to smaller y", Qt::Key_Up, none, 1, true, false, true, false, 1, "Move selection",
         {0, -5}, 1, "", true},
        {"shift takes the shift step", Qt::Key_Right, shift, 1, true, false, false, false, 1, "Move selection",
         {20, 0}, 1, "", true},
        {"ctrl takes the control step", Qt::Key_Down, ctrl, 1, true, false, false, false, 1, "Move selection",
         {0, -1}, 1, "", true},
        {"shift and ctrl take a tenth of the control step", Qt::Key_Right, shift | ctrl, 1, true, false, false,
         false, 1, "Move selection", {0.1f, 0}, 1, "", true},
        {"arrow with nothing selected pushes nothing", Qt::Key_Right, none, 1, false, false, false, false, 1, "",
         {}, 1, "", true},
        {"escape under the selection tool clears the selection", Qt::Key_Escape, none, 1, true, false, false,
         false, 1, "Clear selection", {}, 1, "", true},
        {"escape with nothing to cancel returns to the selection tool", Qt::Key_Escape, none, 3, false, false,
         false, false, 1, "", {}, 1, "", true},
        {"escape without a tool", Qt::Key_Escape, none, 23, true, false, false, false, 1, "", {}, 23, "", true},
        {"delete asks the window", Qt::Key_Delete, none, 1, true, false, false, false, 1, "", {}, 1, "", true},
        {"space starts the passing view drag", Qt::Key_Space, none, 1, false, false, false, false, 1, "", {}, 10,
         "", true},
        {"space without a tool does nothing", Qt::Key_Space, none, 23, false, false, false, false, 1, "", {}, 23,
         "", true},
        {"keypad 1 jogs down left", Qt::Key_1, kp, 1, false, false, false, false, 1, "", {}, 1,
         "MoveTo 90 90 100 0 abs", true},
        {"keypad 6 jogs right", Qt::Key_6, kp, 1, false, false, false, false, 1, "", {}, 1,
         "MoveTo 110 100 100 0 abs", true},
        {"keypad 9 jogs up right", Qt::Key_9, kp, 3, false, false, false, false, 1, "", {}, 3,
         "MoveTo 110 110 100 0 abs", true},
        {"keypad 5 does not jog", Qt::Key_5, kp, 1, false, false, false, false, 1, "", {}, 1, "", false},
        {"keypad digits go to the text tool", Qt::Key_8, kp, 6, false, false, false, false, 1, "", {}, 6, "",
         false},
        {"a main-row digit does not jog", Qt::Key_1, none, 1, false, false, false, false, 1, "", {}, 1, "", false},
        {"shift alone is left to the window", Qt::Key_Shift, shift, 1, false, false, false, false, 1, "", {}, 1,
         "", false},
        {"another key is left to the window", Qt::Key_A, none, 1, false, false, false, false, 1, "", {}, 1, "",
         false},
        {"a tool dialog swallows other keys", Qt::Key_Left, none, 10, true, false, false, true, 1, "", {}, 10, "",
         true},
        {"a tool dialog keeps the zoom keys", Qt::Key_Minus, none, 10, false, false, false, true, 0.8, "", {}, 10,
         "", true},
        {"a tool dialog without the view drag swallows nothing", Qt::Key_A, none, 1, false, false, false, true, 1,
         "", {}, 1, "", false},
    };
    // One square serves all rows and is never moved back, so nudges add up over the table and only
    // the difference between before and after can be compared.
    PathShape* square = AddSquare(100, 100, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetToolMode(c.tool);
        host.SetSelection(c.selected ? QVector<Shape*>{square} : QVector<Shape*>{});
        // Cleared after the selection is set, so that the count below covers the key press alone.
        state.undoList->Clear();
        prefs().MirrorX = c.mirrorX;
        prefs().MirrorY = c.mirrorY;
        canvas->SetToolDialogActive(c.toolDialog);
        machine->moves.clear();
        host.calls.clear();
        const float zoom = canvas->Zoom();
        const Rect2 before = square->GetBounds();

        const bool accepted = driver.KeyPress(c.key, c.mods);

        EXPECT_EQ(accepted, c.wantAccepted);
        // The factor is relative to the zoom just before the key; 1.25 and 0.8 are reciprocals, so
        // one plus and one minus cancel out.
        EXPECT_NEAR(canvas->Zoom(), zoom * c.wantZoom, 1e-4);
        // An empty name has the terminating zero as its first character, which selects an expected
        // count of 0.
        EXPECT_EQ(state.undoList->GetUndoCount(), *c.wantUndo ? 1 : 0);
        if (*c.wantUndo) {
            EXPECT_EQ(state.undoList->GetUndoName(), QString::fromLatin1(c.wantUndo));
        }
        const Rect2 after = square->GetBounds();
        EXPECT_NEAR(after.x - before.x, c.wantMove.x, 1e-4);
        EXPECT_NEAR(after.y - before.y, c.wantMove.y, 1e-4);
        EXPECT_EQ(canvas->ToolId(), c.wantTool);
        // Joining the whole list makes a second, unwanted move fail the comparison too; an empty
        // list joins to "".
        EXPECT_EQ(machine->moves.join(';'), QString::fromLatin1(c.wantJog));
        // The canvas only asks for the deletion, and the test window merely records the request.
        // That is why the Delete row expects no undo step.
        if (c.key == Qt::Key_Delete) {
            EXPECT_EQ(host.calls, QStringList{"DeleteSelection 0"});
        }
        // Ends the passing view drag and its keyboard grab before the next row sets its own tool.
        if (c.key == Qt::Key_Space)
            driver.KeyRelease(Qt::Key_Space);
        // Dropped here so that the next row changes tool and selection with no dialog active.
        canvas->SetToolDialogActive(false);
        // Zoom rows would otherwise multiply: two presses of plus would leave 1.5625 times the
        // starting zoom.
        canvas->ZoomToRect(QPointF(0, 0), QPointF(400, 300));
    }
    // The last row already leaves both off; this keeps it so if a mirrored row is ever added at
    // the end.
    prefs().MirrorX = prefs().MirrorY = false;
}

// Continuous jogging from the keypad: a held key (auto-repeating) starts
// once and stops once; a shift modifier scales keypad steps; losing the
// keyboard stops a held jog.
TEST_F(CanvasInput, KeypadHoldJogsOnceAndFocusLossStopsIt)
{
    const Qt::KeyboardModifiers kp = Qt::KeypadModifier;
    movePanel->findChild<QCheckBox*>("cbJogContinuous")->setChecked(true);
    driver.KeyPress(Qt::Key_8, kp);
    // The third argument marks an auto-repeat. Repeats arrive while the key is held and must not
    // start the jog again.
    driver.KeyPress(Qt::Key_8, kp, true);
    driver.KeyPress(Qt::Key_8, kp, true);
    // A held key can also report repeated releases; only the real release on the next line may
    // send Stop.
    driver.KeyRelease(Qt::Key_8, kp, true);
    driver.KeyRelease(Qt::Key_8, kp);
    EXPECT_EQ(machine->moves, QStringList({"Start Y +1 100", "Stop"}));
    // One query for the whole hold shows that the repeats do not ask for the position either.
    EXPECT_EQ(machine->calls.filter("QueryPosition").size(), 1);

    machine->moves.clear();
    driver.KeyPress(Qt::Key_4, kp);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(canvas.get(), &out);
    // The focus loss has already stopped the jog, so this late release must not add a second Stop.
    driver.KeyRelease(Qt::Key_4, kp);
    EXPECT_EQ(machine->moves, QStringList({"Start X -1 100", "Stop"}));

    // Unticked, the keypad steps again, scaled by Shift.
    machine->moves.clear();
    movePanel->findChild<QCheckBox*>("cbJogContinuous")->setChecked(false);
    driver.KeyPress(Qt::Key_6, kp | Qt::ShiftModifier);
    // Shift makes the step 50 instead of 10, so the target is 100 + 50 = 150 in x.
    EXPECT_EQ(machine->moves, QStringList{"MoveTo 150 100 100 0 abs"});
}

// Presses Escape in three situations and expects a different result from each, the first match
// winning: clear the selection, let the tool cancel, go back to tool mode 1.
TEST_F(CanvasInput, EscapeClearsTheSelectionAsOneStepThenCancelsThenReturnsToSelect)
{
    PathShape* square = AddSquare(100, 100, 20);
    host.SetSelection({square});
    state.undoList->Clear();
    script.calls.clear();

    driver.KeyPress(Qt::Key_Escape);
    EXPECT_TRUE(host.selection.IsEmpty());
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    // Undo has to bring the selection back, which proves that the clearing was a real undo step.
    state.undoList->Undo();
    EXPECT_EQ(host.selection.Count(), 1);

    host.calls.clear();
    script.calls.clear();
    // The tool now reports that it had something to end, so Escape must stop there and not ask the
    // window for a tool change.
    script.finishAnswer = true;
    host.SetSelection({});
    // Cleared a second time because changing the selection may itself reach the tool.
    script.calls.clear();
    driver.KeyPress(Qt::Key_Escape);
    // Keys are recorded in hex; 1000000 is Qt::Key_Escape. The tool is offered the key first and
    // asked to finish only after it has declined it.
    EXPECT_EQ(script.calls, (QStringList{"KeyPress 1000000", "FinishOrCancel"}));
    EXPECT_TRUE(host.calls.isEmpty());

    // Nothing left to cancel: the window sets tool mode 1 again, which makes
    // a new selection tool.
    script.finishAnswer = false;
    script.calls.clear();
    driver.KeyPress(Qt::Key_Escape);
    // The order matters: the old tool is destroyed before its successor is created, and the new
    // one is activated last.
    EXPECT_EQ(script.calls,
              (QStringList{"KeyPress 1000000", "FinishOrCancel", "Destroy 1", "Create 1", "Activated"}));
}

TEST_F(CanvasInput, DeleteAndBackspaceGoToTheTextWhileTextIsEdited)
{
    canvas->SetTextEditing(true);
    // The key counts as handled although the window is not asked; otherwise editing text could
    // delete the selected shapes.
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Delete));
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Backspace));
    EXPECT_TRUE(host.calls.isEmpty());
    canvas->SetTextEditing(false);
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Backspace));
    EXPECT_EQ(host.calls, QStringList{"DeleteSelection 0"});
}

TEST_F(CanvasInput, TheToolSeesKeysFirstAndModifierKeysMakeItRedoItsDrag)
{
    // Makes the recording tool claim Plus, so the canvas must not zoom as well.
    script.consumedKeys = {Qt::Key_Plus};
    const float zoom = canvas->Zoom();
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Plus));
    EXPECT_EQ(canvas->Zoom(), zoom);
    EXPECT_EQ(script.calls, QStringList{"KeyPress 2b"});

    // Keypad jogs come before the tool.
    script.calls.clear();
    EXPECT_TRUE(driver.KeyPress(Qt::Key_2, Qt::KeypadModifier));
    EXPECT_TRUE(script.calls.isEmpty());

    // Alt pressed and released during a drag: the tool re-evaluates twice.
    script.calls.clear();
    // Both edges of the modifier make the tool update, yet the key itself stays unaccepted and
    // remains available to the window.
    EXPECT_FALSE(driver.KeyPress(Qt::Key_Alt, Qt::AltModifier));
    EXPECT_FALSE(driver.KeyRelease(Qt::Key_Alt, Qt::NoModifier));
    // No event loop runs in the test, so posted events have to be delivered by hand before the
    // counts are read.
    DeliverPosted();
    EXPECT_EQ(script.calls.filter("DragUpdate").size(), 2);
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), 1005), 2);
}

TEST_F(CanvasInput, SpaceHoldsTheViewDragAndGivesTheToolBackOnRelease)
{
    // Starts from tool 3 rather than the default 1, so that the end of the test can tell "the
    // previous tool" from "the selection tool".
    host.SetToolMode(3);
    script.calls.clear();
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Space));
    EXPECT_EQ(canvas->ToolId(), 10);
    // The grab keeps key events coming to the canvas, so the release that ends the drag is not
    // lost to another widget.
    EXPECT_TRUE(canvas->KeyboardGrabbed());
    EXPECT_TRUE(canvas->LeftClickViewDrag());
    EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor);

    // Held: the auto-repeats change nothing.
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Space, Qt::NoModifier, true));
    // An auto-repeated release must not end the hold, or the tool would flicker back while Space
    // is still down.
    EXPECT_TRUE(driver.KeyRelease(Qt::Key_Space, Qt::NoModifier, true));
    EXPECT_EQ(canvas->ToolId(), 10);

    // The left button now drags the view and never reaches a tool.
    const QPointF centre = canvas->ViewCentre();
    driver.Press(QPoint(400, 300));
    driver.Move(QPoint(440, 300), Qt::LeftButton);
    driver.Release(QPoint(440, 300));
    // The content follows the mouse, so the centre moves the other way: 40 pixels to the right at
    // 1.96 pixels per mm take it about 20.4 mm to the left.
    EXPECT_NEAR(canvas->ViewCentre().x(), centre.x() - 40 / 1.96, 1e-3);

    EXPECT_TRUE(driver.KeyRelease(Qt::Key_Space));
    EXPECT_EQ(canvas->ToolId(), 3);
    EXPECT_FALSE(canvas->KeyboardGrabbed());
    EXPECT_FALSE(canvas->LeftClickViewDrag());
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(script.calls.filter(QRegularExpression("^Mouse")).size(), 0);
}

// Space is still accepted while the tool is busy, but it must not swap the tool, since that would
// destroy it in the middle of its work.
TEST_F(CanvasInput, SpaceWhileTheToolIsBusyKeepsTheTool)
{
    script.busy = true;
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Space));
    EXPECT_EQ(canvas->ToolId(), 1);
    EXPECT_FALSE(canvas->KeyboardGrabbed());
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(CanvasInput, ALostSpaceReleaseEndsTheGrabOnFocusOutAndOnHide)
{
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hide" : "focus out");
        // The canvas must be visible at the start of a pass, because hiding a hidden widget sends
        // no hide event.
        canvas->show();
        host.SetToolMode(1);
        driver.KeyPress(Qt::Key_Space);
        // Without a grab the checks below would pass for nothing, so the test stops here if it is
        // missing.
        ASSERT_TRUE(canvas->KeyboardGrabbed());
        if (hide) {
            canvas->hide();
        } else {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(canvas.get(), &out);
        }
        EXPECT_FALSE(canvas->KeyboardGrabbed());
        // Asks Qt itself, so the canvas's own flag and the real grab cannot disagree unnoticed.
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        EXPECT_EQ(canvas->ToolId(), 1);
        // The late release finds nothing to undo.
        host.calls.clear();
        EXPECT_TRUE(driver.KeyRelease(Qt::Key_Space));
        EXPECT_TRUE(host.calls.isEmpty());
    }
}

TEST_F(CanvasInput, MouseReachesTheToolInWorldMillimetres)
{
    script.status = "tool says";
    const QPoint p = driver.At(QPointF(100, 150));
    driver.Move(p);
    EXPECT_EQ(canvas->LastCursorText(), "x: 100.00, y: 150.00 mm  tool says");
    driver.Press(p);
    // 25 mm at 1.96 pixels per mm are exactly 49 pixels, so rounding to whole pixels does not show
    // in the expected text.
    driver.Move(driver.At(QPointF(125, 150)), Qt::LeftButton);
    driver.Release(driver.At(QPointF(125, 150)));
    EXPECT_EQ(canvas->LastCursorText(), "x: 125.00, y: 150.00 mm  tool says");
    driver.DoubleClick(p);
    // The double click reaches the tool as a single call, without a further MousePress beside it.
    EXPECT_EQ(script.calls, (QStringList{"MouseMove 100.0 150.0", "MousePress 100.0 150.0",
                                         "MouseMove 125.0 150.0", "MouseRelease 125.0 150.0",
                                         "DoubleClick 100.0 150.0"}));

    // Right click ends a line (tool 2) and means nothing to the others.
    script.calls.clear();
    driver.Press(p, Qt::RightButton);
    host.SetToolMode(2);
    // The tool change has just recorded calls of its own, which must not mix with the right click.
    script.calls.clear();
    driver.Press(p, Qt::RightButton);
    EXPECT_EQ(script.calls, QStringList{"FinishOrCancel"});

    // A middle double click frames the selection.
    driver.DoubleClick(p, Qt::MiddleButton);
    EXPECT_EQ(host.calls.last(), "FrameSelection");
}

TEST_F(CanvasInput, AMoveThatChangesTheOverlayRepaintsThroughTheWindow)
{
    script.repaintOnMove = true;
    driver.Move(QPoint(300, 300));
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), 1001), 1);
    // The request must be used up once the window has been told, or the next plain move could
    // repaint again.
    EXPECT_EQ(canvas->Tool()->repaintRequest, 0);
    script.repaintOnMove = false;
    driver.Move(QPoint(310, 300));
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), 1001), 1);
}

TEST_F(CanvasInput, MiddleDragPansWithTheContentUnderTheMouseInEveryMirrorCase)
{
    for (const bool mx : {false, true}) {
        for (const bool my : {false, true}) {
            SCOPED_TRACE(QStringLiteral("mirror x %1 y %2").arg(mx).arg(my).toStdString());
            prefs().MirrorX = mx;
            prefs().MirrorY = my;
            // Fits the view again after the mirror change, so that a pass does not start from
            // where the last one panned to.
            canvas->ZoomToRect(QPointF(0, 0), QPointF(400, 300));
            const QPoint from = driver.At(QPointF(100, 100));
            driver.Press(from, Qt::MiddleButton);
            EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor);
            driver.Move(from + QPoint(30, -20), Qt::MiddleButton);
            driver.Release(from + QPoint(30, -20), Qt::MiddleButton);
            EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
            // The document point under the press must end 30 pixels right and 20 up, whichever
            // axes are mirrored; widget y grows downwards.
            const QPointF now = canvas->WorldToWidget(QPointF(100, 100));
            EXPECT_NEAR(now.x(), from.x() + 30, 1e-3);
            EXPECT_NEAR(now.y(), from.y() - 20, 1e-3);
        }
    }
    // MouseMove is left out of the pattern on purpose: only the button events are required to stay
    // away from the tool.
    EXPECT_TRUE(script.calls.filter(QRegularExpression("^Mouse(Press|Release)")).isEmpty());
    // The last pass leaves both axes mirrored, so this reset is needed.
    prefs().MirrorX = prefs().MirrorY = false;
}

TEST_F(CanvasInput, WheelNotchZoomsAboutThePointer)
{
    // The pointer has to lie away from the view centre, or a zoom about the centre would pass as
    // well.
    const QPoint p(700, 450);
    const QPointF under = canvas->WidgetToWorld(p.x(), p.y());
    const float zoom = canvas->Zoom();
    driver.Wheel(p, QPoint(0, 120));
    // 120 is one wheel notch in Qt; it divides by 0.85, which enlarges the view about 1.18 times.
    EXPECT_NEAR(canvas->Zoom(), zoom / 0.85f, 1e-4);
    const QPointF still = canvas->WorldToWidget(under);
    EXPECT_NEAR(still.x(), p.x(), 1e-2);
    EXPECT_NEAR(still.y(), p.y(), 1e-2);
    // A purely horizontal wheel turn has a y delta of 0 and must leave the zoom alone.
    driver.Wheel(p, QPoint(120, 0));
    EXPECT_NEAR(canvas->Zoom(), zoom / 0.85f, 1e-4);
}

TEST_F(CanvasInput, CommittedTextGoesToTheTool)
{
    QInputMethodEvent im;
    im.setCommitString("é");
    QApplication::sendEvent(canvas.get(), &im);
    EXPECT_TRUE(im.isAccepted());
    // The input method event reaches tool 1 too, whereas ForwardTextToTool below accepts text only
    // under the text tool.
    EXPECT_EQ(script.calls, QStringList{"InputMethod é"});
    EXPECT_FALSE(canvas->ForwardTextToTool("x"));  // tool 1 is no text tool
    host.SetToolMode(6);
    EXPECT_TRUE(canvas->ForwardTextToTool("x"));
}

TEST_F(CanvasInput, WithoutAToolInputOnlyDrivesTheView)
{
    host.SetToolMode(23);
    EXPECT_EQ(canvas->Tool(), nullptr);
    // Set so that any tool text in the readout would be noticed; the expected line ends after its
    // two separating spaces.
    script.status = "never shown";
    driver.Move(driver.At(QPointF(100, 150)));
    driver.Press(driver.At(QPointF(100, 150)));
    driver.Release(driver.At(QPointF(100, 150)));
    EXPECT_EQ(canvas->LastCursorText(), "x: 100.00, y: 150.00 mm  ");
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Plus));
}

}  // namespace
