#include "app/settingschangewatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {
// Long enough to take a burst of keys or clicks as one change, short enough
// that a crash right after a change rarely finds it unwritten.
constexpr int kSettingsWriteDelayMs = 200;
} // namespace

SettingsChangeWatch::SettingsChangeWatch(std::function<void()> write, QObject* parent)
    : QObject(parent), write_(std::move(write))
{
    timer_.setSingleShot(true);
    timer_.setInterval(kSettingsWriteDelayMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (write_)
            write_();
    });
    // Every window's input passes here: dialogs and menus change settings
    // too. A filter object that goes away is taken off by Qt itself.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool SettingsChangeWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->isAutoRepeat())
            break;
        timer_.start();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Drop:
        timer_.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
