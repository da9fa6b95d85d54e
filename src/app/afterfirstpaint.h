#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class QWidget;

// Runs work once a top-level widget has been painted for the first time:
// the work of a start that the first picture does not need (the desktop
// entry, the processes that rebuild the desktop's caches) waits for it, so
// the window is on the screen sooner. The window paints while it handles
// its first Expose event; the work runs from the event loop after that,
// once the loop has nothing else to handle, and must not open an event
// loop of its own. It may be asked for before the window is shown. A
// window that is shown but never exposed (started minimised) runs the work
// after a bound instead, and a window that goes first runs it as it goes,
// so that the work is never lost.
class AfterFirstPaint : public QObject
{
    Q_OBJECT

public:
    // The object belongs to the window.
    static void Run(QWidget* window, std::function<void()> work, int boundMs = 2000);

    ~AfterFirstPaint() override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    AfterFirstPaint(QWidget* window, std::function<void()> work, int boundMs);
    // Watches the window's native window once it exists (from its first
    // show), with the bound started then.
    void WatchNativeWindow();
    void RunSoon();
    // Takes the work and runs it, once; false when it had run already.
    bool TakeAndRun();
    void RunOnce();

    QWidget* widget = nullptr;
    std::function<void()> work;
    QPointer<QWindow> native;
    int boundMs = 0;
    bool scheduled = false;
};
