/*
 * Captures Qt's log messages into one list shared by the whole process, under a mutex because a
 * message may come from another thread.
 */
#include "cameracaptestlog.h"

#include <mutex>

namespace {
std::mutex logLock;
QStringList logLines;

void Collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> lock(logLock);
    logLines << text;
}
} // namespace

CameraTestLog::CameraTestLog()
{
    {
        std::lock_guard<std::mutex> lock(logLock);
        // The list outlives each object, so lines of an earlier test must go before collecting
        // starts.
        logLines.clear();
    }
    previous_ = qInstallMessageHandler(Collect);
}

CameraTestLog::~CameraTestLog()
{
    qInstallMessageHandler(previous_);
}

QStringList CameraTestLog::Lines() const
{
    std::lock_guard<std::mutex> lock(logLock);
    return logLines;
}

bool CameraTestLog::Has(const QString& start) const
{
    for (const QString& line : Lines()) {
        if (line.startsWith(start))
            return true;
    }
    return false;
}
