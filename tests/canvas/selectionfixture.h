#pragma once

#include "inputfixture.h"

#include "canvas/selectiontool.h"
#include "document/cutsetting.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "undo/undochangeselection.h"

#include <QElapsedTimer>
#include <QKeyEvent>

#include <functional>
#include "support/testtime.h"

// The canvas of InputFixture with the real selection tool as tool 1 (the
// other ids keep their recording tools). Snapping is off unless a test turns
// it on, so that pointer positions arrive unchanged. Shapes are placed on
// whole canvas pixels, so that drags measured in pixels give exact sizes.
class SelectionFixture : public InputFixture
{
protected:
    SelectionFixture()
    {
        canvas->SetToolCreator([this](int id, EditWindow* c) -> std::unique_ptr<UITool> {
            if (id >= 2 && id <= 22 && id != 10)
                return std::make_unique<RecordingTool>(id, c, script);
            return nullptr;
        });
        // The main window's answers to the records' tool events, which the
        // plain test host leaves alone.
        relay = std::make_unique<ToolEventRelay>(canvas.get());
        host.installEventFilter(relay.get());
        prefs().SetObjSnapEnabled(false);
        prefs().SetGridSnapEnabled(false);
        host.SetToolMode(1);
        host.calls.clear();
        host.events.clear();
    }
    ~SelectionFixture() override
    {
        // The tool goes first: it may still hold the hint.
        canvas->SetTool(0);
        host.removeEventFilter(relay.get());
    }

    class ToolEventRelay : public QObject
    {
    public:
        explicit ToolEventRelay(EditWindow* c) : canvas_(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (unsigned(e->type()) == LaserEventId::ToolRefresh)
                canvas_->ToolRefresh();
            else if (unsigned(e->type()) == LaserEventId::ToolFinishAndUndoText)
                canvas_->CancelToolAction();
            return false;
        }

    private:
        EditWindow* canvas_;
    };
    std::unique_ptr<ToolEventRelay> relay;

    SelectionTool* Tool() const { return dynamic_cast<SelectionTool*>(canvas->Tool()); }

    // World millimetres per canvas pixel.
    static float Px() { return EditWindow::WorldPerPixel(); }
    // The page point under a canvas pixel.
    Point2 W(int x, int y) const
    {
        canvas->UpdateViewTransform();
        const QPointF w = canvas->WidgetToWorld(x, y);
        return Point2(float(w.x()), float(w.y()));
    }
    QPoint P(const Point2& world) const { return driver.At(QPointF(world.x, world.y)); }

    // A closed path with corners on the canvas pixels (x, y) and (x + w, y + h).
    PathShape* AddPixelRect(int x, int y, int w, int h)
    {
        const Point2 a = W(x, y + h), b = W(x + w, y);  // world min and max (y grows upwards)
        auto path = std::make_unique<PathShape>();
        path->AddVertex(PathVertex::Line(a.x, a.y));
        path->AddVertex(PathVertex::Line(b.x, a.y));
        path->AddVertex(PathVertex::Line(b.x, b.y));
        path->AddVertex(PathVertex::Line(a.x, b.y));
        for (int i = 0; i < 4; ++i)
            path->AddPrim(0, i, (i + 1) % 4);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }

    void Select(const QVector<Shape*>& shapes)
    {
        state.undoList->Push(std::make_unique<UndoChangeSelection>(shapes));
        state.undoList->Clear();
        host.calls.clear();
    }

    // The first handle of the kind (and flags, when given).
    const SelectionHandle* Handle(qint32 kind, qint32 flags = -1) const
    {
        for (const SelectionHandle& h : Tool()->Handles())
            if (h.kind == kind && (flags < 0 || h.flags == flags))
                return &h;
        return nullptr;
    }
    QPoint HandlePixel(qint32 kind, qint32 flags = -1) const
    {
        const SelectionHandle* h = Handle(kind, flags);
        EXPECT_NE(h, nullptr) << "handle kind " << kind << " flags " << flags;
        return h ? P(Point2(h->x, h->y)) : QPoint();
    }

    // Press, a few moves on the way and the release, all with the modifiers.
    void Drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers mods = Qt::NoModifier,
              const std::function<void()>& beforeRelease = {})
    {
        driver.Press(from, Qt::LeftButton, mods);
        for (int i = 1; i <= 4; ++i)
            driver.Move(from + (to - from) * i / 4, Qt::LeftButton, mods);
        if (beforeRelease)
            beforeRelease();
        driver.Release(to, Qt::LeftButton, mods);
    }
    void Click(const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        driver.Press(at, Qt::LeftButton, mods);
        driver.Release(at, Qt::LeftButton, mods);
    }

    // A key event with a native scan code, as X delivers the comma and
    // period keys (codes 59 and 60).
    bool NativeKey(int key, quint32 scanCode, Qt::KeyboardModifiers mods)
    {
        QString text;
        if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
            text = QChar(key);
        QKeyEvent e(QEvent::KeyPress, key, mods, scanCode, quint32(key), quint32(mods), text);
        QApplication::sendEvent(canvas.get(), &e);
        return e.isAccepted();
    }

    // Runs the event loop until the condition holds; the bound only
    // catches a hang.
    static bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, 30000); }

    QVector<Shape*> Selected() const { return host.selection.Shapes(); }
    QString Status() const
    {
        QString s;
        Tool()->GetStatusText(s);
        return s;
    }
};
