// Mouse, wheel, keyboard, input-method and focus events of the canvas: what
// it does itself (view dragging, zoom keys, Space for a passing view drag,
// Escape, Delete, arrow-key nudging, keypad jogging) and what it hands to
// the tool in world millimetres. A key the canvas does not use is left
// unaccepted so that it reaches the main window's shortcuts.
#include "canvas/editwindow.h"

#include "canvas/canvasstate.h"
#include "canvas/editwindow_toolcall.h"
#include "canvas/editwindowhost.h"
#include "canvas/texttool.h"
#include "canvas/uitool.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"
#include "machine/core_machinecontrol.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "undo/undochangeselection.h"
#include "undo/undolist.h"
#include "undo/undomoveshapes.h"

#include <QDebug>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

bool Logging() { return AppState::DebugLogging.load(); }

// Answers false both without an application state and with one that holds no document, so the
// mouse handlers need this one test before they hand a point to the tool.
bool HasDocument()
{
    AppState* s = AppState::Current();
    return s && s->document;
}

// The parameter is a plain QWidget, so the fallback calls QWidget::update and not the EditWindow
// overload that hides it. The repaint therefore does not mark the design as changed, and the kept
// picture can be reused.
void RequestRepaint(QWidget* canvas)
{
    // The main window repaints on this event; a canvas on its own repaints
    // itself.
    if (!SendLaserEvent(LaserEventId::Redraw))
        canvas->update();
}

// Keypad 0 is left out, and the step arithmetic in keyPressEvent relies on the range 1 to 9. A
// keypad key that arrives as an arrow or Home key fails the range test and is handled like its
// ordinary counterpart.
bool IsKeypadDigit(const QKeyEvent* e)
{
    return (e->modifiers() & Qt::KeypadModifier) && e->key() >= Qt::Key_1 && e->key() <= Qt::Key_9;
}

bool IsModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

// Keypad 4, 6, 2, 8 as a continuous jog: the machine control's pressed and
// released slots of the matching jog button; null for the other keys.
using JogSlot = void (Core_MachineControl::*)();
// The result is a pointer to member, called as (machine->*slot)(), and must be tested for null
// first: the corner keys 1, 3, 7, 9 and the middle key 5 have no continuous jog.
JogSlot ContinuousJogSlot(int key, bool pressed)
{
    switch (key) {
    case Qt::Key_4: return pressed ? &Core_MachineControl::JogXNeg_pressed : &Core_MachineControl::JogXNeg_released;
    case Qt::Key_6: return pressed ? &Core_MachineControl::JogXPos_pressed : &Core_MachineControl::JogXPos_released;
    case Qt::Key_2: return pressed ? &Core_MachineControl::JogYNeg_pressed : &Core_MachineControl::JogYNeg_released;
    case Qt::Key_8: return pressed ? &Core_MachineControl::JogYPos_pressed : &Core_MachineControl::JogYPos_released;
    default: return nullptr;
    }
}

}  // namespace

// ---- mouse and wheel --------------------------------------------------------

void EditWindow::StartViewDrag(const QPoint& pos, bool leftButton)
{
    dragging_ = true;
    lastDrag_ = pos;
    // With the left-click view drag on, the cursor is neither saved nor changed here. EndViewDrag
    // tests the same flag before it puts savedCursor_ back, so the two conditions have to stay
    // alike.
    if (!leftClickViewDrag_) {
        savedCursor_ = cursor();
        setCursor(Qt::ClosedHandCursor);
    }
    // Remembers that the left button started the drag, so that mouseReleaseEvent can end it on
    // that button and keep the release away from the tool.
    dragByLeft_ = leftClickViewDrag_ && leftButton;
}

void EditWindow::EndViewDrag()
{
    dragging_ = false;
    dragByLeft_ = false;
    if (!leftClickViewDrag_)
        setCursor(savedCursor_);
    // The view the drag left is walked now (the frames of the drag showed
    // the last picture moved).
    if (scaledShown_)
        QWidget::update();
}

void EditWindow::mousePressEvent(QMouseEvent* event)
{
    InputModifiers::Record(event->modifiers());
    // WidgetToWorld needs a transform that matches the present size, centre, zoom and mirror
    // flags. Mapping the click first could place it by an outdated view.
    UpdateViewTransform();
    const Point2 world = [&] {
        const QPointF w = WidgetToWorld(event->pos().x(), event->pos().y());
        return Point2(float(w.x()), float(w.y()));
    }();
    switch (event->button()) {
    case Qt::MiddleButton:
        StartViewDrag(event->pos(), false);
        break;
    case Qt::LeftButton:
        // A left press that moves the view is not passed to the tool, so panning over the design
        // cannot start an edit.
        if (leftClickViewDrag_ || toolId_ == 10) {
            StartViewDrag(event->pos(), true);
            break;
        }
        if (HasDocument()) {
            if (UITool* t = tool_.get()) {
                // Entered before the call because a press may make the tool switch tools. The
                // guard keeps the object behind t alive until the call has returned.
                ToolCall call(this);
                t->MousePress(world);
            }
            // This is the canvas's own update, which has the kept picture of the design drawn
            // again, since the press may have changed the design. It runs even when there is no
            // tool.
            update();
        }
        break;
    case Qt::RightButton:
        // A right click ends the line being drawn.
        if (HasDocument() && tool_ && toolId_ == 2) {
            ToolCall call(this);
            tool_->FinishOrCancel();
        }
        break;
    default:
        break;
    }
    event->accept();
}

void EditWindow::mouseMoveEvent(QMouseEvent* event)
{
    InputModifiers::Record(event->modifiers());
    if (dragging_) {
        const QPointF pos = event->localPos();
        // Each move passes on the distance since the previous one: from x 100 to 107 and then 109
        // the view is dragged by 7 and then by 2. lastDrag_ must therefore be advanced after every
        // step, or distances already covered would be added again.
        DragViewByPixels(float(pos.x() - lastDrag_.x()), float(pos.y() - lastDrag_.y()));
        lastDrag_ = pos;
        event->accept();
        return;
    }
    if (UITool* t = tool_.get(); t && HasDocument()) {
        UpdateViewTransform();
        const QPointF w = WidgetToWorld(event->pos().x(), event->pos().y());
        // MouseMove may replace tool_, yet repaintRequest is read from the old tool afterwards.
        // That works because this guard lives to the end of the block and delays the old tool's
        // destruction.
        ToolCall call(this);
        t->MouseMove(Point2(float(w.x()), float(w.y())));
        if (t->repaintRequest) {
            // Cleared here so that one request by the tool leads to one repaint, not to another on
            // every later move.
            t->repaintRequest = 0;
            RequestRepaint(this);
        }
    }
    TrackCursor(event->pos(), event->modifiers());
    event->accept();
}

void EditWindow::mouseReleaseEvent(QMouseEvent* event)
{
    InputModifiers::Record(event->modifiers());
    const Qt::MouseButton button = event->button();
    event->accept();
    if (button == Qt::MiddleButton) {
        EndViewDrag();
        // Moves during a view drag return before the read-out is refreshed, so it catches up with
        // the cursor here.
        TrackCursor(event->pos(), event->modifiers());
        return;
    }
    // The press that began this drag never reached the tool, so no release may reach it either
    // while the drag runs. Releasing another button leaves the drag going.
    if (dragByLeft_) {
        if (button == Qt::LeftButton) {
            EndViewDrag();
            TrackCursor(event->pos(), event->modifiers());
        } else if (button != Qt::RightButton || HasDocument()) {
            TrackCursor(event->pos(), event->modifiers());
        }
        return;
    }
    if (button == Qt::LeftButton || button == Qt::RightButton) {
        if (!HasDocument())
            return;
        if (button == Qt::LeftButton) {
            if (UITool* t = tool_.get()) {
                UpdateViewTransform();
                const QPointF w = WidgetToWorld(event->pos().x(), event->pos().y());
                ToolCall call(this);
                t->MouseRelease(Point2(float(w.x()), float(w.y())));
            }
            update();
        }
    }
    TrackCursor(event->pos(), event->modifiers());
}

void EditWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    InputModifiers::Record(event->modifiers());
    event->accept();
    // Qt delivers a double click in place of the second press, so the tool sees press, release,
    // double click, release.
    if (event->button() == Qt::LeftButton && HasDocument()) {
        if (UITool* t = tool_.get()) {
            UpdateViewTransform();
            const QPointF w = WidgetToWorld(event->pos().x(), event->pos().y());
            ToolCall call(this);
            t->DoubleClick(Point2(float(w.x()), float(w.y())));
        }
        update();
    } else if (event->button() == Qt::MiddleButton && host_) {
        host_->FrameSelection();
    }
}

void EditWindow::wheelEvent(QWheelEvent* event)
{
    InputModifiers::Record(event->modifiers());
    const QPoint delta = event->angleDelta();
    // A wheel movement counts as vertical only when it has no sideways part: a delta of (0, 120)
    // does, (15, 120) does not.
    const bool vertical = delta.y() != 0 && delta.x() == 0;
    WheelZoom(event->position(), delta.y(), vertical);
    event->accept();
}

// ---- keys ---------------------------------------------------------------------

void EditWindow::keyPressEvent(QKeyEvent* event)
{
    InputModifiers::Record(event->modifiers());
    const int key = event->key();
    const bool zoomKey = key == Qt::Key_Plus || key == Qt::Key_Minus || key == Qt::Key_Equal;
    if (toolId_ == 10 && toolDialog_ && !zoomKey) {
        event->accept();
        return;
    }
    // The keypad jogs the machine head, except into a text being typed.
    if (!(tool_ && toolId_ == 6) && IsKeypadDigit(event)) {
        Core_MachineControl* machine = host_ ? host_->MachineControl() : nullptr;
        // In continuous mode the keypad keys without a slot fall through to the tool and then to
        // the canvas keys; they do not jog by a step instead.
        if (machine && machine->UseContinuousJog()) {
            if (JogSlot slot = ContinuousJogSlot(key, true)) {
                // A held key repeats; the jog starts once.
                if (!event->isAutoRepeat())
                    (machine->*slot)();
                event->accept();
                return;
            }
        } else if (machine && key != Qt::Key_5) {
            // The keypad's layout gives the direction: the column is n % 3 and the row n / 3, each
            // shifted to -1..1. Keypad 7 has n = 6 and gives (-1, 1), keypad 3 has n = 2 and gives
            // (1, -1). Key 5 would give (0, 0) and is excluded above. Repeats are not filtered, so
            // a held key steps again with each one.
            const int n = key - Qt::Key_1;  // 0..8 for keypad 1..9
            machine->JogStep(n % 3 - 1, n / 3 - 1, true);
            event->accept();
            return;
        }
    }
    // The tool is asked before the canvas's own keys, so it can claim arrows, Escape, Delete or
    // Space for itself.
    if (UITool* t = tool_.get()) {
        ToolCall call(this);
        if (t->KeyPress(event)) {
            event->accept();
            return;
        }
    }
    if (HandleCanvasKey(event))
        event->accept();
    else
        event->ignore();
}

// True means the key is used up, even where nothing was done, as with a repeated Space or Escape
// without a tool. False makes keyPressEvent ignore the event so that it travels on to the parent.
bool EditWindow::HandleCanvasKey(QKeyEvent* event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Space:
        if (Logging())
            qDebug() << "Space pressed";
        // Repeats of a held Space stop here; otherwise they could overwrite savedToolId_ with 10
        // and the earlier tool would be lost.
        if (event->isAutoRepeat() || toolId_ == 10 || !tool_)
            return true;
        {
            // The guard covers just the question to the tool and ends before the tool mode is
            // changed below. A busy tool keeps its action, and Space then does nothing.
            ToolCall call(this);
            if (tool_->IsBusy())
                return true;
        }
        if (Logging())
            qDebug() << "Capturing keyboard";
        // The grab brings the Space release to the canvas even if another widget would otherwise
        // get the key.
        grabKeyboard();
        keyboardGrabbed_ = true;
        // Must be stored before the request, which can change toolId_.
        savedToolId_ = toolId_;
        RequestToolMode(10);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // The factors 1.25 and 0.8 are reciprocal, so plus followed by minus returns to the former
        // zoom, rounding and the zoom limits aside.
        ZoomBy(1.25f);
        return true;
    case Qt::Key_Minus:
        ZoomBy(0.8f);
        return true;
    case Qt::Key_Escape: {
        if (!tool_)
            return true;
        AppState* app = AppState::Current();
        // With tool 1 and something selected, Escape replaces the selection by an empty one
        // through the undo list, so that it can be undone, and the tool is not asked.
        if (toolId_ == 1 && app && app->selection && app->undoList &&
            !app->selection->GetSelectionList().IsEmpty()) {
            app->undoList->Push(std::make_unique<UndoChangeSelection>(QVector<Shape*>()));
            return true;
        }
        bool finished = false;
        {
            ToolCall call(this);
            finished = tool_->FinishOrCancel();
        }
        // A tool that had nothing to finish or cancel is left for tool 1; one that had keeps its
        // place, so leaving it takes another Escape.
        if (!finished)
            RequestToolMode(1);
        return true;
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // While text is edited the key is still used up, but the selected shapes are not deleted,
        // even when the tool declined it.
        if (!textEditing_ && host_)
            host_->DeleteSelection(false);
        return true;
    case Qt::Key_Left:
        NudgeSelection(-1, 0, event->modifiers());
        return true;
    // Up is +1 because world y grows upwards; NudgeSelection turns the sign round for a mirrored
    // view.
    case Qt::Key_Up:
        NudgeSelection(0, 1, event->modifiers());
        return true;
    case Qt::Key_Right:
        NudgeSelection(1, 0, event->modifiers());
        return true;
    case Qt::Key_Down:
        NudgeSelection(0, -1, event->modifiers());
        return true;
    default:
        break;
    }
    if (IsModifierKey(key)) {
        // The tool re-evaluates its drag with the new modifiers.
        PostLaserEvent(LaserEventId::ToolDragUpdate);
        return false;
    }
    if (Logging())
        qDebug().noquote() << QStringLiteral("key press: 0x%1 (%2)")
                                  .arg(QString::number(key, 16), QKeySequence(key).toString());
    return false;
}

void EditWindow::NudgeSelection(int dx, int dy, Qt::KeyboardModifiers modifiers)
{
    AppState* app = AppState::Current();
    Preferences* prefs = CanvasPreferences();
    if (!app || !app->selection || !app->undoList || !prefs)
        return;
    const QVector<Shape*> shapes = app->selection->GetSelectionList().Shapes();
    // Nothing selected: nothing moves, and nothing goes on the undo list.
    if (shapes.isEmpty())
        return;
    // The arrows mean screen directions. With MirrorY set, Up arrives as dy = 1 and becomes -1,
    // which such a view shows as a move upwards.
    if (prefs->MirrorX)
        dx = -dx;
    if (prefs->MirrorY)
        dy = -dy;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    float step = prefs->NormalMoveIncrement;
    // The pair has to be tested before the single modifiers, since either of those tests would
    // match it too. A ControlMoveIncrement of 5 gives a step of 0.5 with both keys held.
    if (shift && ctrl)
        step = prefs->ControlMoveIncrement / 10.0f;
    else if (shift)
        step = prefs->ShiftMoveIncrement;
    else if (ctrl)
        step = prefs->ControlMoveIncrement;
    // The move goes through the undo list and is not applied to the shapes directly here. A held
    // arrow key pushes another entry with each repeat.
    app->undoList->Push(std::make_unique<UndoMoveShapes>(shapes, Point2(dx * step, dy * step)));
    // Read after the push, so that the read-out shows the middle of the selection where the nudge
    // left it. Starting from the first shape keeps the centre dependent on the shapes alone;
    // first() is valid because an empty list has returned above.
    Rect2 bounds = shapes.first()->GetBounds();
    for (Shape* s : shapes)
        bounds.IncludeRect(s->GetBounds());
    ShowCursorPosition(QPointF(bounds.x + bounds.w / 2.0, bounds.y + bounds.h / 2.0));
}

void EditWindow::keyReleaseEvent(QKeyEvent* event)
{
    InputModifiers::Record(event->modifiers());
    const int key = event->key();
    // Zooming happens on the press, so the releases need no exception for the zoom keys.
    if (toolId_ == 10 && toolDialog_) {
        event->accept();
        return;
    }
    if (!(tool_ && toolId_ == 6) && IsKeypadDigit(event)) {
        Core_MachineControl* machine = host_ ? host_->MachineControl() : nullptr;
        JogSlot slot = ContinuousJogSlot(key, false);
        // Only a continuous jog has to be stopped. After a step jog the release goes on to the
        // tool like any other key.
        if (machine && machine->UseContinuousJog() && slot) {
            // Auto-repeat also sends releases, marked as repeats. Acting on them would stop the
            // head while the key is still held down.
            if (!event->isAutoRepeat())
                (machine->*slot)();
            event->accept();
            return;
        }
    }
    if (UITool* t = tool_.get()) {
        ToolCall call(this);
        if (t->KeyRelease(event)) {
            event->accept();
            return;
        }
    }
    if (key == Qt::Key_Space) {
        if (Logging())
            qDebug() << "Space released";
        // The releases that auto-repeat produces are skipped, or a held Space would give up the
        // view drag at its first repeat.
        if (!event->isAutoRepeat())
            ReleaseKeyboardGrab();
        event->accept();
        return;
    }
    if (IsModifierKey(key))
        PostLaserEvent(LaserEventId::ToolDragUpdate);
    event->ignore();
}

// Reached from the Space release, from loss of focus and from hiding, in whichever order they
// come; the flag makes the later calls do nothing.
void EditWindow::ReleaseKeyboardGrab()
{
    if (!keyboardGrabbed_)
        return;
    if (Logging())
        qDebug() << "Keyboard released";
    releaseKeyboard();
    // Cleared before the tool request, so that a focus change during that request finds nothing
    // left to release.
    keyboardGrabbed_ = false;
    // If another tool was chosen while Space was held, it stays; the saved one returns only in
    // place of the passing view drag.
    if (toolId_ == 10)
        RequestToolMode(savedToolId_);
}

// ---- input method and focus ---------------------------------------------------

void EditWindow::SetTextEditing(bool on)
{
    // Set before the input method is told to ask again, because inputMethodQuery reads this flag.
    // Without focus there is no need to notify it, as it talks to the focused object.
    textEditing_ = on;
    setAttribute(Qt::WA_InputMethodEnabled, on);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

bool EditWindow::IsTextEditingKey(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_V && mods == Qt::ControlModifier)
        return true;
    // These keys count with any modifier, so Ctrl+Left or Ctrl+Delete also goes to the text and
    // not to a shortcut.
    switch (e->key()) {
    case Qt::Key_Backspace: case Qt::Key_Delete: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up:
    case Qt::Key_Down: case Qt::Key_Tab: case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    const QString text = e->text();
    // Decides by the character produced: a comma or a space is printable and belongs to the text,
    // while Ctrl+C usually yields a control character and stays a shortcut.
    return !text.isEmpty() && text.at(0).isPrint();
}

QVariant EditWindow::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The flag alone is not enough: if the current tool is no TextTool, or there is none, the cast
    // gives null and the base class answers.
    auto* textTool = textEditing_ ? dynamic_cast<TextTool*>(tool_.get()) : nullptr;
    if (!textTool)
        return QWidget::inputMethodQuery(query);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        // The anchor is reported at the caret as well, which tells the input method that no text
        // is selected.
        return textTool->CaretRect();
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

bool EditWindow::event(QEvent* event)
{
    // While a text is typed, its keys (",", ".", Tab, the arrows ...) reach
    // the text before the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && textEditing_) {
        if (IsTextEditingKey(static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // firing the shortcut, and so it reaches keyPressEvent.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (Logging())
            qDebug() << "input method: commit" << im->commitString() << "preedit" << im->preeditString();
        // Events that change just the text being composed have an empty commit string and are left
        // to the base class; the tool receives finished characters.
        if (!im->commitString().isEmpty() && tool_) {
            ToolCall call(this);
            if (tool_->InputMethod(im->commitString())) {
                event->accept();
                return true;
            }
        }
    }
    return QWidget::event(event);
}

// When this answers false, Qt does not move the focus and passes Tab on to keyPressEvent, where
// the tool can take it.
bool EditWindow::focusNextPrevChild(bool next)
{
    // Tab and Backtab belong to the text being typed.
    if (textEditing_)
        return false;
    return QWidget::focusNextPrevChild(next);
}

void EditWindow::focusOutEvent(QFocusEvent* event)
{
    // The Space release may never come (the window lost the keyboard while
    // Space was held): give up the grab and the passing view drag now.
    ReleaseKeyboardGrab();
    // Likewise a held keypad key's release: the head must not run on to the
    // edge of the bed.
    if (Core_MachineControl* machine = host_ ? host_->MachineControl() : nullptr)
        machine->StopHeldJogs();
    QWidget::focusOutEvent(event);
}

void EditWindow::hideEvent(QHideEvent* event)
{
    // A canvas hidden while Space is held must not go on holding the keyboard for the whole
    // application.
    ReleaseKeyboardGrab();
    QWidget::hideEvent(event);
}

void EditWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt sends the event after the new size is in place, so the tool's view rectangle is brought
    // up to date with it here.
    UpdateToolViewRect();
}
