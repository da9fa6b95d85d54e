#include "platform/debuglog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/folders.h"
#include "support/recordingmainwidget.h"

namespace {

QString ReadLog()
{
    QFile f(DebugLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Routes log messages into the file as the application's handler does.
class LogToFile
{
public:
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
    qDebug("not written while off");

    EnableFileLogging(true);
    qInfo("second run");
    EnableFileLogging(false);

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
    state.MainWidget = nullptr;

    const QString log = ReadLog();
    EXPECT_EQ(log.count("EV: "), 1) << log.toStdString();
    EXPECT_TRUE(QRegularExpression("D: EV: 1013 took \\d+ uS").match(log).hasMatch()) << log.toStdString();
    EXPECT_EQ(main.received.size(), 3u);
}
