#include "platform/debuglog.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "platform/folders.h"

namespace {

char LevelLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 'D';
    case QtWarningMsg: return 'W';
    case QtCriticalMsg: return 'C';
    case QtFatalMsg: return 'F';
    case QtInfoMsg: return 'I';
    }
    return 'D';
}

} // namespace

QString DebugLogPath()
{
    return GetDocumentsFolder() + "/" + ProductInfo::Name() + "Log.txt";
}

void EnableFileLogging(bool on)
{
    if (on) {
        {
            std::lock_guard<std::mutex> lock(AppState::DebugLogLock);
            if (!AppState::DebugLogFile) {
                QDir().mkpath(GetDocumentsFolder());
                AppState::DebugLogFile = std::fopen(QFile::encodeName(DebugLogPath()).constData(), "a");
                if (!AppState::DebugLogFile)
                    return;
            }
        }
        AppState::DebugLogging = true;
        AppState* state = AppState::Current();
        const QString name = state ? state->ApplicationDisplayName : ProductInfo::DisplayName();
        qDebug().noquote() << name + " " + QDate::currentDate().toString(Qt::TextDate);
        return;
    }
    AppState::DebugLogging = false;
    // A writer that saw the flag set may still be inside its line.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> lock(AppState::DebugLogLock);
    if (AppState::DebugLogFile) {
        std::fclose(AppState::DebugLogFile);
        AppState::DebugLogFile = nullptr;
    }
}

namespace {
QtMessageHandler PreviousMessageHandler = nullptr;
}

void InstallMessageHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(&MessageHandler);
    if (previous != &MessageHandler)
        PreviousMessageHandler = previous;
}

void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    WriteDebugLogLine(type, context, message);
    QtMessageHandler previous = PreviousMessageHandler;
    if (type == QtFatalMsg) {
        {
            std::lock_guard<std::mutex> lock(AppState::DebugLogLock);
            if (AppState::DebugLogFile)
                std::fflush(AppState::DebugLogFile);
        }
        // The previous handler (Qt's own when none was installed) prints the
        // message; the process ends here whatever it does.
        if (previous)
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::abort();
    }
    if (previous)
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void WriteDebugLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!AppState::DebugLogging)
        return;
    // The C library's clock reads the time zone once: the Qt clock looked
    // the zone file up again for every line, which was most of the cost of
    // a line when a reader logs one for each of thousands of curves.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    // The line is put together in bytes: six QString::arg calls, each a
    // new string, were most of the handler's own work for the trace lines
    // a drawing of thousands of curves passes through here.
    char head[48];
    const int headSize = std::snprintf(head, sizeof head, "%02d:%02d:%02d.%03d  %c: ", local.tm_hour, local.tm_min,
                                       local.tm_sec, int(now.tv_nsec / 1000000), LevelLetter(type));
    const QByteArray text = message.toUtf8();
    QByteArray bytes;
    bytes.reserve(headSize + text.size() + 1);
    bytes.append(head, headSize);
    bytes.append(text);
    // The suffix names the function that logged, which says more than a
    // source file name and stays the same when code moves between files.
    if (context.function) {
        bytes.append(" (");
        bytes.append(context.function);
        bytes.append(':');
        bytes.append(QByteArray::number(context.line));
        bytes.append(')');
    }
    bytes.append('\n');

    std::lock_guard<std::mutex> lock(AppState::DebugLogLock);
    if (!AppState::DebugLogFile)
        return;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), AppState::DebugLogFile);
    // The log is read after crashes: nothing may wait in a buffer.
    std::fflush(AppState::DebugLogFile);
}
