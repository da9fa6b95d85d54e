#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWindow>

// Tells when the window manager's decorations around a top-level window
// become known or change. They come on the window manager's own time: a
// busy or slow window manager sets its frame sizes (_NET_FRAME_EXTENTS on
// X11) after the window was mapped, exposed and moved, and that property
// change raises no Qt event of its own. Until the window has been shown,
// what Qt reports as its frame is a guess made from the window's parents
// and its last requested size, which is garbage while the window manager
// still holds a configure request: nothing is reported before the first
// expose.
class FrameWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit FrameWatch(QWindow* window, QObject* parent = nullptr);
    ~FrameWatch() override;

    // Whether the window has been shown since the watch began: from then
    // on, the window system's frame margins are the decorations.
    bool Framed() const { return framed; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

signals:
    // The decorations once the window is shown, and each time they change
    // after that (sent once the event loop turns, at most once a turn).
    void FrameChanged(const QMargins& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schedule();
    void Check();

    QPointer<QWindow> window;
    quintptr nativeId = 0;
    bool framed = false;
    bool scheduled = false;
    QMargins reported;
};
