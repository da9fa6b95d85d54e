/*
 * Replaces Qt's process-wide message handler with one that appends each message to a list, which
 * tests then search by start or by part. The handler is a plain function with no object behind it,
 * so the list and its mutex are static and shared by every instance. Starting a second capture
 * while one is alive therefore empties the first one's lines.
 */
#pragma once

#include "foundation/appstate.h"

#include <QMutex>
#include <QStringList>

#include <functional>

// Collects every log line (from any thread) while it lives, with debug
// logging on or off as asked; puts back the previous handler and setting.
class ConnectionLogCapture
{
public:
    explicit ConnectionLogCapture(bool debugLogging = false)
        : previousDebug(AppState::DebugLogging.load())
    {
        AppState::DebugLogging.store(debugLogging);
        {
            // Emptied before the handler goes in, so lines of an earlier capture are not counted
            // here.
            QMutexLocker lock(&Mutex());
            Lines().clear();
        }
        previous = qInstallMessageHandler(&ConnectionLogCapture::Handle);
    }
    ~ConnectionLogCapture()
    {
        qInstallMessageHandler(previous);
        AppState::DebugLogging.store(previousDebug);
    }
    ConnectionLogCapture(const ConnectionLogCapture&) = delete;
    ConnectionLogCapture& operator=(const ConnectionLogCapture&) = delete;

    QStringList Taken() const
    {
        QMutexLocker lock(&Mutex());
        return Lines();
    }
    int Count(const QString& start) const
    {
        int n = 0;
        // Taken() returns a copy, so the mutex is free during the search and other threads can go
        // on logging.
        for (const QString& line : Taken())
            if (line.startsWith(start))
                ++n;
        return n;
    }
    bool Has(const QString& part) const
    {
        for (const QString& line : Taken())
            if (line.contains(part))
                return true;
        return false;
    }

private:
    static QMutex& Mutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&Mutex());
        Lines() << text;
    }

    QtMessageHandler previous = nullptr;
    bool previousDebug = false;
};
