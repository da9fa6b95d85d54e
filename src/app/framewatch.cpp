#include "app/framewatch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <cstdint>
#include <cstring>

#include "foundation/appstate.h"

namespace {
// The X protocol's PropertyNotify event: its code and where the window it
// concerns stands in the 32-byte event.
constexpr std::uint8_t kFramePropertyNotify = 28;
constexpr std::size_t kFramePropertyWindowOffset = 4;
} // namespace

FrameWatch::FrameWatch(QWindow* watched, QObject* parent)
    : QObject(parent), window(watched)
{
    if (!window)
        return;
    window->installEventFilter(this);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        nativeId = quintptr(window->winId());
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

FrameWatch::~FrameWatch()
{
    if (nativeId)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FrameWatch::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    // Any property change on the window: the frame sizes among them. Qt
    // reads them again only after it has handled this event, so the check
    // waits for the loop to turn.
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    if ((bytes[0] & 0x7f) != kFramePropertyNotify)
        return false;
    std::uint32_t id = 0;
    std::memcpy(&id, bytes + kFramePropertyWindowOffset, sizeof id);
    if (id == nativeId)
        Schedule();
    return false;
}

bool FrameWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)
            Schedule();
    }
    return QObject::eventFilter(watched, event);
}

void FrameWatch::Schedule()
{
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, this, &FrameWatch::Check);
}

void FrameWatch::Check()
{
    scheduled = false;
    if (!window || (!framed && !window->isExposed()))
        return;
    const QMargins frame = window->frameMargins();
    if (framed && frame == reported)
        return;
    if (AppState::DebugLogging)
        qDebug() << "window frame" << frame << (framed ? "changed" : "first known");
    framed = true;
    reported = frame;
    emit FrameChanged(frame);
}
