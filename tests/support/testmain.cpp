#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcessEnvironment>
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

// The cases of a suite share one process (tests/support/suiterun.py), and
// each starts as a process of its own did: its settings, HOME and XDG
// folders empty, the environment and the working folder as main() left
// them. The folders keep their paths, so a settings folder the program
// resolved once stays the one in use.
class FreshStartPerCase : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshStartPerCase(const QString& home)
        : home_(home)
        , environment_(QProcessEnvironment::systemEnvironment())
        , workingFolder_(QDir::currentPath())
    {
    }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (first_) {
            first_ = false;
            return;
        }
        QDirIterator entries(home_, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
        for (const QString& name : now.keys()) {
            if (!environment_.contains(name))
                qunsetenv(name.toLocal8Bit().constData());
        }
        for (const QString& name : environment_.keys()) {
            const QString value = environment_.value(name);
            if (!now.contains(name) || now.value(name) != value)
                qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
        }
        if (QDir::currentPath() != workingFolder_)
            QDir::setCurrent(workingFolder_);
    }

private:
    const QString home_;
    const QProcessEnvironment environment_;
    const QString workingFolder_;
    bool first_ = true;
};
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Each test process owns its settings folder and its XDG folders, emptied
    // before each case (FreshStartPerCase).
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStartPerCase(home.path()));
    return RUN_ALL_TESTS();
}
