/*
 * Checks the debug log by sending messages through Qt's logging and reading the written file back.
 * Each test installs the log writer as message handler, deletes the old file, switches file
 * logging on, logs, switches it off and then reads. The deletion matters because switching on
 * appends to a file that is already there. The tests share one log path and the process-wide
 * handler, so they must not run at the same time within one documents folder.
 */
#include "platform/debuglog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <ctime>

#include <gtest/gtest.h>

#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/folders.h"
#include "support/recordingmainwidget.h"

namespace {

// Called after logging is switched off. A missing file reads as an empty string, so the checks on
// its content fail rather than the read.
QString ReadLog()
{
    QFile f(DebugLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Routes log messages into the file as the application's handler does.
class LogToFile
{
public:
    // Qt returns the handler that was active, and the destructor puts it back. This also happens
    // when a failed ASSERT leaves the test early, so later tests do not log through this one.
    LogToFile() { previous_ = qInstallMessageHandler(&WriteDebugLogLine); }
    ~LogToFile() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST(DebugLog, FileLoggingWritesHeadAndLinesAndReopensForAppending)
{
    AppState state;
    state.ApplicationDisplayName = "Kestrelux 9.8.7";
    LogToFile route;
    QFile::remove(DebugLogPath());

    EnableFileLogging(true);
    ASSERT_TRUE(AppState::DebugLogging);
    EXPECT_EQ(QFileInfo(DebugLogPath()).absolutePath(), QFileInfo(GetDocumentsFolder()).absoluteFilePath());
    qWarning("first run");
    EnableFileLogging(false);
    EXPECT_FALSE(AppState::DebugLogging);
    // The handler is still installed at this point, so it is the switch alone that has to keep
    // this line out of the file.
    qDebug("not written while off");

    EnableFileLogging(true);
    qInfo("second run");
    EnableFileLogging(false);

    // Each switching on writes a head line, so the four lines are head, first run, head, second
    // run. Their level letters are D, W, D and I, as listed below.
    const QStringList lines = ReadLog().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << ReadLog().toStdString();
    const QRegularExpression shape("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  ([DWCFI]): (.*)$");
    const char* letters = "DWDI";
    for (int i = 0; i < lines.size(); ++i) {
        const auto m = shape.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1), QString(QChar(letters[i])));
    }
    EXPECT_TRUE(lines[0].contains("D: Kestrelux 9.8.7 ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("W: first run"));
    EXPECT_TRUE(lines[3].contains("I: second run"));
    EXPECT_FALSE(ReadLog().contains("not written"));
}

TEST(DebugLog, EventTimingsReachTheFileOnlyWhileLoggingIsOn)
{
    AppState state;
    RecordingMainWidget main{{int(LaserEventId::SelectionChanged)}};
    state.MainWidget = &main;
    LogToFile route;
    QFile::remove(DebugLogPath());

    SendLaserEvent(LaserEventId::SelectionChanged);
    EnableFileLogging(true);
    SendLaserEvent(LaserEventId::SelectionChanged);
    EnableFileLogging(false);
    SendLaserEvent(LaserEventId::SelectionChanged);
    // The widget is declared after the state and so is destroyed before it. Clearing the pointer
    // keeps the state from holding a dead widget in between.
    state.MainWidget = nullptr;

    const QString log = ReadLog();
    // All three events reach the widget, but only the middle one was sent while logging was on.
    // The time taken varies, so the pattern accepts any number.
    EXPECT_EQ(log.count("EV: "), 1) << log.toStdString();
    EXPECT_TRUE(QRegularExpression("D: EV: 1013 took \\d+ uS").match(log).hasMatch()) << log.toStdString();
    EXPECT_EQ(main.received.size(), 3u);
}

TEST(DebugLog, LinesCarryTheLocalTimeOfDay)
{
    // A zone far from UTC and off the hour, so that a line stamped in UTC
    // or with a rounded offset shows.
    const QByteArray previousZone = qgetenv("TZ");
    // In this notation a minus sign means east of UTC, so local time is 5:45 ahead: noon in UTC is
    // stamped 17:45. The C library takes up the change with tzset.
    qputenv("TZ", "XXT-05:45");
    tzset();
    AppState state;
    LogToFile route;
    QFile::remove(DebugLogPath());
    EnableFileLogging(true);
    const QTime before = QTime::currentTime();
    qDebug("stamped");
    const QTime after = QTime::currentTime();
    EnableFileLogging(false);
    // The zone is restored before the first ASSERT, so a failure cannot leave it set for later
    // tests. A null value means the variable did not exist, which differs from an empty one.
    if (previousZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previousZone);
    tzset();

    const auto m = QRegularExpression("(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)  D: stamped").match(ReadLog());
    ASSERT_TRUE(m.hasMatch()) << ReadLog().toStdString();
    const QTime stamped = QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss.zzz"));
    ASSERT_TRUE(stamped.isValid());
    // The stamp lies between the two readings (around midnight the later
    // one wraps).
    const int day = 86400000;
    // Adding a day before the remainder makes a step over midnight positive: from 23:59:59.900 to
    // 00:00:00.100 msecsTo gives -86399800, which becomes 200. A stamp 1 ms before the first
    // reading becomes 86399999 and exceeds the span.
    const int span = (before.msecsTo(after) + day) % day;
    const int sinceBefore = (before.msecsTo(stamped) + day) % day;
    const int untilAfter = (stamped.msecsTo(after) + day) % day;
    EXPECT_LE(sinceBefore, span) << m.captured(1).toStdString() << " vs " << before.toString("HH:mm:ss.zzz").toStdString();
    EXPECT_LE(untilAfter, span) << m.captured(1).toStdString() << " vs " << after.toString("HH:mm:ss.zzz").toStdString();
}

TEST(DebugLog, LinesKeepTheirTextAndTheFunctionThatLogged)
{
    AppState state;
    LogToFile route;
    QFile::remove(DebugLogPath());
    EnableFileLogging(true);
    const QMessageLogContext none;
    // Only the function and the line number appear in the expected text; the file name and the
    // category do not. The default context has no function, and its lines end after the message.
    const QMessageLogContext named("reader.cpp", 42, "void Reader::Read(int)", "default");
    // A text with placeholders, percent signs and letters beyond ASCII goes
    // in as it is; each level keeps its letter.
    const struct {
        QtMsgType type;
        const QMessageLogContext* context;
        QString text;
        QString expected;
    } cases[] = {
        {QtDebugMsg, &none, QStringLiteral("NURBS to Bezier: 18"), QStringLiteral("D: NURBS to Bezier: 18")},
        {QtWarningMsg, &none, QStringLiteral("%1 and %2 stay, 100% too"), QStringLiteral("W: %1 and %2 stay, 100% too")},
        {QtCriticalMsg, &named, QString::fromUtf8("Fläche \xe2\x80\x93 %6"),
         QString::fromUtf8("C: Fläche \xe2\x80\x93 %6 (void Reader::Read(int):42)")},
        {QtInfoMsg, &named, QString(), QStringLiteral("I:  (void Reader::Read(int):42)")},
    };
    // The writer is called directly, because the logging macros would fill in a context of their
    // own.
    for (const auto& c : cases)
        WriteDebugLogLine(c.type, *c.context, c.text);
    EnableFileLogging(false);

    const QStringList lines = ReadLog().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6) << ReadLog().toStdString();  // the head line, the cases and the last end of line
    EXPECT_TRUE(lines.last().isEmpty());
    const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  ");
    for (int i = 0; i < 4; ++i) {
        const QString& line = lines[i + 1];
        const auto m = stamp.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        EXPECT_EQ(line.mid(m.capturedLength()), cases[i].expected) << line.toStdString();
    }
}
