/*
 * Lets tests drive the edit canvas without a window system and see what it does in return. The
 * driver turns world points into pixels and sends Qt events straight to the canvas, which passes
 * them to its current tool. Recording tools write the calls they get into a shared script, and the
 * host plays the surrounding window, keeping the tool mode and selection and noting requests.
 * Application events that reach the host are recorded, and three kinds go back to the canvas as a
 * repaint, a drag update or a tool refresh. The canvas is only borrowed and must outlive the
 * driver's and host's use of it.
 */
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/uitoolwithguides.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "document/shape.h"
#include "machine/core_machinecontrol.h"

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// gtest finds PrintTo through the argument's type, so the overloads must stand in the same
// namespace as the Qt types, here the global one.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(", ").toStdString() << '}'; }

// Sends input to the canvas as the window system would: mouse, wheel and key
// events with their modifiers and native fields, aimed at world points
// through the canvas's own transform.
class CanvasDriver
{
public:
    explicit CanvasDriver(EditWindow* canvas) : canvas_(canvas) {}

    QPoint At(const QPointF& world) const
    {
        // Brings the transform up to date first, so a point taken right after a zoom or resize is
        // not mapped with the old view.
        canvas_->UpdateViewTransform();
        // Rounds to whole pixels, so the canvas may see a world point up to half a pixel away from
        // the one asked for on each axis.
        return canvas_->WorldToWidget(world).toPoint();
    }

    // Delivery is synchronous: the canvas has handled the event when this returns. Events it
    // posted in turn still wait for the event loop.
    void Mouse(QEvent::Type type, const QPoint& px, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPointF local(px);
        // Differs from the local position on purpose: pixel (10, 20) is reported at screen (110,
        // 70), so code that mixes up the two gets a different point.
        const QPointF screen = local + QPointF(100, 50);  // the window's place on a screen
        QMouseEvent e(type, local, local, screen, button, buttons, mods, Qt::MouseEventNotSynthesized);
        QApplication::sendEvent(canvas_, &e);
    }
    // Qt reports the button state after the event, so a press already counts its own button as
    // held, while a release passes no button.
    void Press(const QPoint& px, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, px, b, b, m);
    }
    // A drag needs the held buttons passed here; the default is a plain hover. No single button
    // caused a move, so that field stays empty.
    void Move(const QPoint& px, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Mouse(QEvent::MouseMove, px, Qt::NoButton, held, m);
    }
    void Release(const QPoint& px, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonRelease, px, b, Qt::NoButton, m);
    }
    // Sends only the double-click event. A caller that needs the press and release around it has
    // to send them itself.
    void DoubleClick(const QPoint& px, Qt::MouseButton b = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonDblClick, px, b, b);
    }
    // The angle is in eighths of a degree, so one notch of a common wheel is 120. The pixel delta
    // stays empty, as with a plain mouse wheel.
    void Wheel(const QPoint& px, const QPoint& angleDelta, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        const QPointF local(px);
        QWheelEvent e(local, local + QPointF(100, 50), QPoint(), angleDelta, Qt::NoButton, m, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(canvas_, &e);
    }

    // Answers whether the canvas accepted the key.
    bool Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
    {
        QString text;
        // In this range Qt's key codes equal ASCII, so the code serves as the text. Letters come
        // out as capitals whether or not Shift is given, and keys such as Escape have no text.
        if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
            text = QChar(key);
        quint32 scanCode = 0, virtualKey = quint32(key);
        // With the keypad modifier, 7 gives 0xffb7 instead of its plain code 0x37, so the canvas
        // can tell the two keys apart by the native field.
        if ((mods & Qt::KeypadModifier) && key >= Qt::Key_0 && key <= Qt::Key_9)
            virtualKey = 0xffb0 + quint32(key - Qt::Key_0);  // the X keypad keysyms
        if (key == Qt::Key_Space)
            scanCode = 65;
        // The native modifiers are simply the Qt flags again, not the platform's own mask.
        QKeyEvent e(type, key, mods, scanCode, virtualKey, quint32(mods), text, autoRepeat);
        QApplication::sendEvent(canvas_, &e);
        return e.isAccepted();
    }
    bool KeyPress(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
    {
        return Key(QEvent::KeyPress, key, mods, autoRepeat);
    }
    bool KeyRelease(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
    {
        return Key(QEvent::KeyRelease, key, mods, autoRepeat);
    }

private:
    EditWindow* canvas_;
};

// What the recording tools answer, shared by every tool the table makes.
struct ToolScript {
    QStringList calls;  // every call of every tool, in order
    // Created minus destroyed is the number of tools alive, which shows a leaked or doubled tool.
    int created = 0;
    int destroyed = 0;
    bool busy = false;
    bool finishAnswer = false;
    bool repaintOnMove = false;
    bool escapeSwitches = false;  // Escape goes back to tool 1 from inside the key call
    QSet<int> consumedKeys;
    QString status;
};

// A tool that writes every call it gets into the script.
class RecordingTool : public UIToolWithGuides
{
public:
    // Keeps a reference to the script, which must outlive the tool because the destructor still
    // writes to it.
    RecordingTool(int id, EditWindow* canvas, ToolScript& script) : UIToolWithGuides(canvas), id_(id), s_(script)
    {
        ++s_.created;
        Log(QStringLiteral("Create %1").arg(id_));
    }
    ~RecordingTool() override
    {
        ++s_.destroyed;
        Log(QStringLiteral("Destroy %1").arg(id_));
    }

    void MousePress(const Point2& p) override { Log("MousePress", p); }
    void DragUpdate() override { Log("DragUpdate"); }
    void MouseMove(const Point2& p) override
    {
        Log("MouseMove", p);
        if (s_.repaintOnMove)
            repaintRequest = 1;
    }
    void MouseRelease(const Point2& p) override { Log("MouseRelease", p); }
    // Answers from the script without logging, as GetStatusText() does, so these queries do not
    // mix with the recorded input calls.
    bool IsBusy() override { return s_.busy; }
    bool DoubleClick(const Point2& p) override
    {
        Log("DoubleClick", p);
        return false;
    }
    void Activated() override { Log("Activated"); }
    void Refresh() override { Log("Refresh"); }
    bool FinishOrCancel() override
    {
        Log("FinishOrCancel");
        return s_.finishAnswer;
    }
    // Counted rather than logged, since the number of repaints depends on when the event loop
    // merges them.
    void Paint(QPainter&) override { ++paints; }
    void GetStatusText(QString& text) override { text = s_.status; }
    bool KeyPress(QKeyEvent* e) override
    {
        // The key is written in base 16 without a prefix: Key_A becomes "KeyPress 41" and Escape
        // "KeyPress 1000000".
        Log(QStringLiteral("KeyPress %1").arg(e->key(), 0, 16));
        if (s_.escapeSwitches) {
            // Can make the host switch tools, and the canvas then replaces this very tool while
            // its KeyPress() is still running.
            const bool consumed = EscapeToSelectionKeyPress(e);
            // Still this tool's own state after the switch: must be alive.
            ++keysAfterSwitch;
            // Puts a mark into the shared list, so a test can compare its place with that of this
            // tool's "Destroy" entry.
            Log(QStringLiteral("after switch %1").arg(keysAfterSwitch));
            return consumed;
        }
        return s_.consumedKeys.contains(e->key());
    }
    bool KeyRelease(QKeyEvent* e) override
    {
        Log(QStringLiteral("KeyRelease %1").arg(e->key(), 0, 16));
        return false;
    }
    bool InputMethod(const QString& text) override
    {
        Log("InputMethod " + text);
        return true;
    }
    const char* GetName() const override { return "Recording"; }

    int paints = 0;
    int keysAfterSwitch = 0;

private:
    void Log(const QString& text) { s_.calls << text; }
    // One decimal keeps small pixel rounding out of the comparison: the point (10.04, 5) is logged
    // as "10.0 5.0".
    void Log(const char* what, const Point2& p)
    {
        s_.calls << QStringLiteral("%1 %2 %3").arg(QLatin1String(what), QString::number(p.x, 'f', 1),
                                                    QString::number(p.y, 'f', 1));
    }

    int id_;
    ToolScript& s_;
};

// The window around the canvas as the canvas sees it: keeps the tool mode,
// the selection and a machine control, and answers the application events
// the canvas sends, recording what it was asked.
class TestHost : public QWidget, public EditWindowHost, public SelectionService
{
public:
    explicit TestHost(EditWindow* canvas) : canvas_(canvas) {}

    void SetToolMode(int mode) override
    {
        calls << QStringLiteral("SetToolMode %1").arg(mode);
        // Set before the canvas changes its tool, so anything that asks during the switch already
        // finds the new mode.
        toolMode = mode;
        canvas_->SetTool(mode);
    }
    void DeleteSelection(bool cut) override { calls << QStringLiteral("DeleteSelection %1").arg(int(cut)); }
    void FrameSelection() override { calls << QStringLiteral("FrameSelection"); }
    Core_MachineControl* MachineControl() const override { return machine.get(); }
    void RotateSelection(float angle) override
    {
        // Always seven decimals, so an angle of 0.5 is recorded as "0.5000000" and the text can be
        // compared exactly.
        calls << QStringLiteral("RotateSelection %1").arg(QString::number(double(angle), 'f', 7));
    }
    void SetHighlitMessage(const QString& text, bool highlight) override
    {
        calls << QStringLiteral("SetHighlitMessage %1 %2").arg(text).arg(int(highlight));
        // Keeps just the latest text; the highlight flag can be read only from the recorded calls.
        hint = text;
    }
    void ClearHighlitMessage_Slot() override
    {
        calls << QStringLiteral("ClearHighlitMessage");
        hint.clear();
    }
    void RunCommand(HostCommand command) override { calls << QStringLiteral("RunCommand %1").arg(int(command)); }
    bool ModelessDialogOpen() const override { return modelessOpen; }
    bool ShowBarCodeDialog(BarCodeShape* shape) override
    {
        calls << QStringLiteral("ShowBarCodeDialog");
        // Calling an empty std::function throws, so a host without a handler answers false, as
        // when no dialog can open.
        return barCodeDialog ? barCodeDialog(shape) : false;
    }
    float GetFilletRadius() const override { return filletRadius; }
    void ShowFilletRadiusControls(bool show) override
    {
        calls << QStringLiteral("ShowFilletRadiusControls %1").arg(int(show));
    }
    // Hands out the list itself. Changes made through this reference send no SelectionChanged
    // event; SetSelection() does.
    ShapeList& GetSelectionList() override { return selection; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        selection.Clear();
        for (Shape* s : shapes)
            selection.Add(s);
        // Sent after the list is complete, because the event leads to a tool refresh, which must
        // not meet a half-filled selection.
        SendLaserEvent(LaserEventId::SelectionChanged);
    }

    QStringList calls;
    bool modelessOpen = false;
    float filletRadius = 0.0f;
    // Answers the barcode dialog request (none: no dialog can open).
    std::function<bool(BarCodeShape*)> barCodeDialog;
    std::vector<int> events;
    int toolMode = 0;
    QString hint;
    ShapeList selection;
    std::unique_ptr<Core_MachineControl> machine = std::make_unique<Core_MachineControl>();

protected:
    bool event(QEvent* e) override
    {
        const int id = int(e->type());
        // Takes the 34 types right after QEvent::User as application events. QEvent::User itself
        // and everything outside the range go to QWidget.
        if (id <= QEvent::User || id > QEvent::User + 34)
            return QWidget::event(e);
        // QEvent::User is 1000, so the recorded number equals the event type: the third
        // application event is stored as 1003.
        events.push_back(id - QEvent::User + 1000);
        switch (unsigned(id)) {
        case LaserEventId::Redraw:
            // update() only schedules the repaint, so several Redraw events before the next paint
            // can end in a single one.
            canvas_->update();
            break;
        case LaserEventId::ToolDragUpdate:
            canvas_->ToolDragUpdate();
            break;
        case LaserEventId::SelectionChanged:
            canvas_->ToolRefresh();
            break;
        default:
            break;
        }
        // Types in the range without a case above also count as handled, so they are recorded but
        // never reach QWidget.
        return true;
    }

private:
    EditWindow* canvas_;
};
