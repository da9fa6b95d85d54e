#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lsansupp.h"

// LeakSanitizer asks for these at start-up; unused in builds without it.
extern "C" const char* __lsan_default_suppressions()
{
    return KX_LSAN_SUPPRESSIONS;
}

namespace {
// The offscreen platform never frees its screen. Kept reachable here, it is
// not reported as a leak at exit; a reported leak, even a suppressed one,
// makes LeakSanitizer symbolize its stack, which costs about half a second
// in every test process.
const void* volatile offscreenScreen[2];
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Each test binary owns its settings folder and its XDG folders.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("KX_SETTINGSFOLDER", (home.path() + "/settings").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    // The documents folder (debug and job logs) follows HOME; and no test may
    // reach the desktop's buses (keep-awake requests would really be made).
    qputenv("HOME", (home.path() + "/home").toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-session-bus").toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-system-bus").toLocal8Bit());

    QApplication app(argc, argv);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        offscreenScreen[0] = screen;
        offscreenScreen[1] = screen->handle();
    }
    QCoreApplication::setOrganizationName("Kestrelux");
    QCoreApplication::setApplicationName("Kestrelux");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
