/*
 * Checks the program's Qt message handler through the log file it writes. Each test removes the
 * old log, turns file logging on, sends messages, and reads the file once logging is off or the
 * process has died. ProgramHandler places a counting handler underneath, which shows that messages
 * are also passed on.
 */
#include "platform/debuglog.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/appstate.h"

namespace {

QString ReadHandlerLog()
{
    QFile f(DebugLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Installs the program's handler for one test, and a quiet handler below it
// so that the test output stays readable.
class ProgramHandler
{
public:
    ProgramHandler()
    {
        // The counter is static and outlives each object, so it starts again for every test.
        Seen() = 0;
        // Quiet must go in first, so that it is the handler the program's own one finds and passes
        // messages to. The handler from before both is kept for the destructor.
        outer_ = qInstallMessageHandler(&Quiet);
        InstallMessageHandler();
    }
    ~ProgramHandler() { qInstallMessageHandler(outer_); }
    // Atomic, because Quiet runs on whichever thread logs.
    static std::atomic<int>& Seen()
    {
        static std::atomic<int> n{0};
        return n;
    }

private:
    static void Quiet(QtMsgType, const QMessageLogContext&, const QString&) { ++Seen(); }
    QtMessageHandler outer_ = nullptr;
};

TEST(MessageHandler, LinesFromManyThreadsAreNeitherInterleavedNorLost)
{
    AppState state;
    QFile::remove(DebugLogPath());
    {
        ProgramHandler handler;
        EnableFileLogging(true);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 1000; ++i)
                    qDebug("thread %d line %d of a line long enough to be split if writes overlapped", t, i);
            });
        }
        // All writers must be done before logging is turned off, or their last lines would be
        // missing.
        for (auto& th : threads)
            th.join();
        EnableFileLogging(false);
        // Every message also reached the handler below.
        EXPECT_GE(ProgramHandler::Seen().load(), 8000);
    }
    const QStringList lines = ReadHandlerLog().split('\n', Qt::SkipEmptyParts);
    // The anchors make a line with a piece of another in it fail. The place at the end is
    // optional, since Qt may be built to leave the context out.
    const QRegularExpression shape(
        "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  D: thread (\\d) line (\\d+) of a line long enough to be split if "
        "writes overlapped( \\(.*:\\d+\\))?$");
    QSet<QString> seen;
    for (const QString& line : lines) {
        if (line.contains("Kestrelux"))
            continue; // the head line of the log
        const auto m = shape.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        seen.insert(m.captured(1) + "/" + m.captured(2));
    }
    // 8 threads with 1000 lines each give 8000 distinct pairs; a lost line cannot be hidden by a
    // doubled one, as the set counts it once.
    EXPECT_EQ(seen.size(), 8000);
}

TEST(MessageHandler, TheSuffixNamesTheLoggingFunction)
{
    AppState state;
    QFile::remove(DebugLogPath());
    {
        ProgramHandler handler;
        EnableFileLogging(true);
        QMessageLogger("some/file.cpp", 42, "void Planner::Run()").warning("with context");
        QMessageLogger().warning("without context");
        EnableFileLogging(false);
    }
    const QString log = ReadHandlerLog();
    EXPECT_TRUE(log.contains("  W: with context (void Planner::Run():42)\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("file.cpp"));
    EXPECT_TRUE(log.contains("  W: without context\n"));
}

TEST(MessageHandlerDeathTest, AFatalMessageLeavesItsLineAndEndsTheProcess)
{
    QFile::remove(DebugLogPath());
    // The block runs in a child process, so the handler and the abort do not touch this one; only
    // the log file is left to read.
    EXPECT_DEATH(
        {
            AppState state;
            InstallMessageHandler();
            EnableFileLogging(true);
            qFatal("the last words");
        },
        "the last words");
    const QString log = ReadHandlerLog();
    EXPECT_TRUE(QRegularExpression("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  F: the last words").match(log).hasMatch())
        << log.toStdString();
}

} // namespace
