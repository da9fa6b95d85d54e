/*
 * Keeps the computer awake by holding one D-Bus inhibitor, recorded in AppState as either an open
 * logind descriptor or a screen-saver cookie. RequestKeepAwake tries logind first and the screen
 * saver only if that fails; ReleaseKeepAwake undoes whichever is recorded. Both take
 * SleepInhibitLock, so calls from different threads run one after another. A descriptor of -1 and
 * a cookie of 0 mean that nothing is held.
 */
#include "platform/keepawake.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

#include <unistd.h>

#include "foundation/appstate.h"
#include "foundation/productinfo.h"

namespace {

const char* const kReason = "A laser job is running";

int InhibitWithLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return -1;
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), bus);
    if (!manager.isValid())
        return -1;
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), ProductInfo::Name(),
                     QString::fromLatin1(kReason), QStringLiteral("block"));
    if (!reply.isValid() || !reply.value().isValid()) {
        qDebug() << "KeepAwake: logind inhibit failed:" << reply.error().message();
        return -1;
    }
    // The reply's descriptor closes with it; the inhibitor lives while ours is open.
    return ::dup(reply.value().fileDescriptor());
}

// Returns the cookie that UnInhibit needs later, or 0 on failure, which RequestKeepAwake reads as
// no request held.
unsigned InhibitWithScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (!saver.isValid())
        return 0;
    const QDBusReply<uint> reply =
        saver.call(QStringLiteral("Inhibit"), ProductInfo::Name(), QString::fromLatin1(kReason));
    if (!reply.isValid()) {
        qDebug() << "KeepAwake: screen-saver inhibit failed:" << reply.error().message();
        return 0;
    }
    return reply.value();
}

} // namespace

bool RequestKeepAwake()
{
    // Held through the D-Bus calls as well, so a second caller waits and then finds the first
    // one's request instead of making another.
    std::lock_guard<std::mutex> lock(AppState::SleepInhibitLock);
    if (AppState::SleepInhibitFd >= 0 || AppState::SleepInhibitCookie != 0)
        return true;
    // A failed attempt, a failed dup included, leaves -1 here, and that opens the way to the
    // screen saver.
    AppState::SleepInhibitFd = InhibitWithLogind();
    if (AppState::SleepInhibitFd < 0)
        AppState::SleepInhibitCookie = InhibitWithScreenSaver();
    return AppState::SleepInhibitFd >= 0 || AppState::SleepInhibitCookie != 0;
}

void ReleaseKeepAwake()
{
    std::lock_guard<std::mutex> lock(AppState::SleepInhibitLock);
    if (AppState::SleepInhibitFd >= 0) {
        ::close(AppState::SleepInhibitFd);
        // Without this reset a second release would close a descriptor number that may since
        // belong to something else.
        AppState::SleepInhibitFd = -1;
    }
    if (AppState::SleepInhibitCookie != 0) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        saver.call(QStringLiteral("UnInhibit"), AppState::SleepInhibitCookie);
        AppState::SleepInhibitCookie = 0;
    }
}
