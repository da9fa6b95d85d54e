#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lsansupp.h"

// LeakSanitizer asks for these at start-up; unused in builds without it.
extern "C" const char* __lsan_default_suppressions()
{
    return KX_LSAN_SUPPRESSIONS;
}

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
    QCoreApplication::setOrganizationName("Kestrelux");
    QCoreApplication::setApplicationName("Kestrelux");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
