/*
 * Redirects Qt's global message handler into a string list for an object's lifetime, then puts the
 * earlier handler back. Messages are swallowed meanwhile, not forwarded to that handler.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace plantest {

// Collects the log lines written while it lives (one at a time).
struct LogCapture {
    QStringList lines;
    QtMessageHandler previous;

    LogCapture()
    {
        Target() = &lines;
        // Qt takes a plain function pointer here, so the lambda captures nothing and finds the
        // list through Target().
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (Target())
                Target()->append(text);
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        Target() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Has(const QString& prefix) const
    {
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                return true;
        return false;
    }

private:
    static QStringList*& Target()
    {
        static QStringList* target = nullptr;
        return target;
    }
};

} // namespace plantest
