// Streaming a job: character counting against the controller's receive
// buffer, or one line per reply.

#include "gcode/protocol_gcode_thread.h"

#include "connections/connection.h"
#include "foundation/appstate.h"
#include "gcode/protocol_gcode_base.h"
#include "platform/timerresolution.h"

#include <QDebug>

#include <algorithm>
#include <cctype>

namespace {

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The line starting at `from` runs to the first CR or LF or the end.
int LineEnd(const QByteArray& job, int from)
{
    const int size = job.size();
    int end = from;
    while (end < size && job[end] != '\n' && job[end] != '\r')
        ++end;
    return end;
}

int SkipBlanks(const QByteArray& job, int from)
{
    while (from < job.size() && IsBlank(job[from]))
        ++from;
    return from;
}

// GRBL takes these single bytes out of band, before its line buffer; they
// are written bare, since a line feed after them would be answered.
bool IsRealtimeByteLine(const char* line, int length)
{
    if (length != 1)
        return false;
    const unsigned char c = static_cast<unsigned char>(line[0]);
    return c < 0x20 || c >= 0x80;
}

} // namespace

int Protocol_GCode_Thread::FindOversizeLine(const QByteArray& job, int limit, int& cost)
{
    int lineNumber = 1;
    int pos = 0;
    const int size = job.size();
    while (pos < size) {
        const char c = job[pos];
        if (c == '\n') {
            ++lineNumber;
            ++pos;
            continue;
        }
        if (IsBlank(c)) {
            ++pos;
            continue;
        }
        const int end = LineEnd(job, pos);
        const int length = end - pos;
        if (c != ';' && !IsRealtimeByteLine(job.constData() + pos, length) && length + 1 >= limit) {
            cost = length + 1;
            return lineNumber;
        }
        pos = end;
    }
    return 0;
}

QString Protocol_GCode_Thread::CompletionText(double seconds)
{
    const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
    const long long h = s / 3600;
    const long long m = s / 60 - 60 * h;
    const long long sec = s % 60;
    if (h >= 1)
        return Tr("Stream completed in %1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(sec, 2, 10, QLatin1Char('0'));
    return Tr("Stream completed in %1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

void Protocol_GCode_Thread::FinishStream(bool ok)
{
    AllowSystemSleep(true);
    paused = false;
    progress = 1.0f;
    owner->result = ok;
    owner->MarkDone();
    elapsed = -1.0f;
    remaining = -1.0f;
    estimate = 0;
    // An abort keeps the thread busy through its abort sequence, so that no
    // new request slips in between.
    if (!abortRequested.load())
        busy = false;
}

void Protocol_GCode_Thread::StreamBuffered(const QByteArray& job)
{
    connection = owner->GetConnection();
    busy = true;
    progress = 0.0f;
    estimate = owner->estimatedSeconds.load();

    const QByteArray pauseText = owner->GetPauseCommand();
    const QByteArray resumeText = owner->GetResumeCommand();
    const QByteArray laserOffText = owner->GetLaserCommand(false, true);
    const QByteArray laserOnText = owner->GetLaserCommand(true, true);
    const int reserve = pauseText.size() + resumeText.size() + laserOffText.size() + laserOnText.size();
    const int limit = targetBufferSize.load();
    const int size = job.size();

    // A line that can never fit in the controller's buffer would stall the
    // stream for good halfway through the job: refuse it before anything moves.
    int cost = 0;
    if (const int bad = FindOversizeLine(job, limit, cost)) {
        Report(Tr("Line %1 of the job is %2 bytes long; the controller takes lines of at most %3 bytes. "
                  "Nothing was sent.")
                   .arg(bad)
                   .arg(cost - 1)
                   .arg(std::max(limit - 2, 0)),
               2);
        elapsed = -1.0f;
        FinishStream(false);
        return;
    }

    counters = StreamCounters();
    bool laserOn = false;
    bool pauseSent = false;
    bool holdForReply = false;   // a "$" line is out: nothing else until it is answered
    double frozen = 0;
    int pos = 0;
    QByteArray line;
    line.reserve(64);

    connection->ClearInput();
    AllowSystemSleep(false);
    QElapsedTimer clock;
    clock.start();
    elapsed = 0.0f;

    auto writeCounted = [&](const QByteArray& text) {
        if (!WriteAll(text))
            return false;
        Echo(text);
        counters.inFlight.push_back(text.size());
        counters.bytesInFlight += text.size();
        ++counters.linesSent;
        ++counters.countedSent;
        return true;
    };

    bool linkFailed = false;
    while (!stop.load() && !halted.load() && !abortRequested.load() && (pos < size || counters.bytesInFlight > 0)) {
        if (!connection->IsOpen())
            break;
        if (!paused.load() && !pauseSent) {
            elapsed = float(clock.elapsed() / 1000.0 + frozen);
            if (estimate != 0)
                remaining = estimate - elapsed.load();
        }
        echo = owner->consoleEcho.load();

        {
            QMutexLocker lock(&realtimeMutex);
            if (!realtimeQueue.isEmpty()) {
                if (!WriteAll(realtimeQueue)) {
                    linkFailed = true;
                    break;
                }
                realtimeQueue.clear();
            }
        }

        if (paused.load() || counters.bytesInFlight >= limit) {
            msleep(1);
        } else {
            pos = SkipBlanks(job, pos);
            const int end = LineEnd(job, pos);
            const int length = end - pos;
            const int lineCost = length + 1;
            const char* start = job.constData() + pos;
            if (length == 0) {
                msleep(1);
            } else if (start[0] == ';') {
                // Comments never reach the controller, however long they are.
                if (lineCost > 8 && job.mid(pos, 8) == "; Layer ")
                    Report(QString::fromLatin1(start + 2, length - 2), -1);
                pos = end;
            } else {
                const bool realtime = IsRealtimeByteLine(start, length);
                const bool system = start[0] == '$';
                bool room;
                if (realtime)
                    room = true;
                else if (holdForReply || system)
                    room = counters.bytesInFlight == 0;
                else
                    room = counters.bytesInFlight + lineCost < limit;
                if (!room) {
                    msleep(1);
                } else {
                    line.clear();
                    line.append(start, length);
                    if (!realtime)
                        line.append('\n');
                    if (!WriteAll(line)) {
                        linkFailed = true;
                        break;
                    }
                    Echo(line);
                    const bool counted = !realtime && !(FireCommandsUnacknowledged() && line.startsWith("fire "));
                    if (counted) {
                        counters.inFlight.push_back(lineCost);
                        counters.bytesInFlight += lineCost;
                        ++counters.countedSent;
                    }
                    ++counters.linesSent;
                    holdForReply = system;
                    if (line.contains(laserOffText))
                        laserOn = false;
                    else if (line.contains(laserOnText))
                        laserOn = true;
                    if (AppState::DebugLogging.load(std::memory_order_relaxed))
                        qDebug().nospace() << "S:" << lineCost << " TB:" << counters.bytesInFlight
                                           << " LC:" << counters.linesSent << " OK:" << counters.acknowledged
                                           << " RC:" << counters.replies;
                    progress = float(end) / float(size);
                    pos = end;
                }
            }
        }

        if (paused.load() && !pauseSent && counters.bytesInFlight + reserve < limit) {
            if (!laserOffText.isEmpty() && laserOn && pauseText.isEmpty()) {
                if (!writeCounted(laserOffText)) {
                    linkFailed = true;
                    break;
                }
            }
            if (!pauseText.isEmpty()) {
                if (!WriteAll(pauseText)) {
                    linkFailed = true;
                    break;
                }
                Echo(pauseText);
            }
            pauseSent = true;
            frozen = elapsed.load();
        } else if (!paused.load() && pauseSent) {
            if (!resumeText.isEmpty()) {
                if (!WriteAll(resumeText)) {
                    linkFailed = true;
                    break;
                }
                Echo(resumeText);
            }
            if (!laserOnText.isEmpty() && laserOn && resumeText.isEmpty()) {
                if (!writeCounted(laserOnText)) {
                    linkFailed = true;
                    break;
                }
            }
            pauseSent = false;
            clock.restart();
        }

        ReadStreamReplies();
        if (counters.countedSent < counters.replies)
            break;
    }

    const double seconds = clock.elapsed() / 1000.0;
    if (!halted.load() && !abortRequested.load())
        qDebug().nospace() << size << " bytes in " << seconds << " seconds, "
                           << (seconds > 0 ? size / seconds : 0.0) << " avg bytes per second";
    qDebug().nospace() << counters.linesSent << " lines @ " << (seconds > 0 ? counters.linesSent / seconds : 0.0)
                       << " avg lines per second";

    while ((deviceWorking.load() || counters.bytesInFlight > 0) && connection->IsOpen() && !abortRequested.load()
           && !halted.load() && !stop.load()) {
        ReadStreamReplies();
        msleep(1);
    }

    elapsed = float(clock.elapsed() / 1000.0 + frozen);
    const bool unfinished = pos < size || counters.bytesInFlight > 0;
    if (!stop.load()) {
        if (halted.load() || abortRequested.load())
            Report(Tr("Job halted"), 2);
        else if (unfinished || linkFailed)
            Report(Tr("Connection lost"), 2);
    }
    Report(CompletionText(elapsed.load()), -1);
    FinishStream(!halted.load() && !abortRequested.load() && !unfinished && !linkFailed
                 && counters.countedSent == counters.acknowledged);
}

void Protocol_GCode_Thread::ReadStreamReplies()
{
    QByteArray line;
    while (connection->ReadLine(line)) {
        while (!line.isEmpty() && IsBlank(line.back()))
            line.chop(1);
        if (line.isEmpty())
            continue;
        bool completes = ProcessReply(line, false);
        if (line.startsWith("ok")) {
            if (line == "ok") {
                ++counters.replies;
                ++counters.acknowledged;
            }
            completes = true;
        } else {
            if (line.startsWith("error")) {
                ++counters.replies;
                halted = true;
                completes = true;
            } else if (line.startsWith("ALARM:")) {
                halted = true;
            }
            if (halted.load())
                Report(Tr("On or near line %1:").arg(counters.acknowledged), 1);
        }
        if (completes && !counters.inFlight.empty()) {
            const int freed = counters.inFlight.front();
            counters.inFlight.pop_front();
            counters.bytesInFlight -= freed;
            if (AppState::DebugLogging.load(std::memory_order_relaxed))
                qDebug().nospace() << "R:" << freed << " TB:" << counters.bytesInFlight
                                   << " OK:" << counters.acknowledged << " RC:" << counters.replies;
        }
    }
}

void Protocol_GCode_Thread::StreamSynchronous(const QByteArray& job)
{
    busy = true;
    progress = 0.0f;
    estimate = owner->estimatedSeconds.load();
    const QByteArray pauseText = owner->GetPauseCommand();
    const QByteArray resumeText = owner->GetResumeCommand();
    const QByteArray laserOffText = owner->GetLaserCommand(false, true);
    const QByteArray laserOnText = owner->GetLaserCommand(true, true);
    const int size = job.size();

    QByteArray line;
    while (connection->IsOpen() && !halted.load() && !abortRequested.load() && !stop.load()
           && connection->ReadLine(line)) {
    }

    AllowSystemSleep(false);
    QElapsedTimer clock;
    clock.start();
    elapsed = 0.0f;
    double frozen = 0;
    int lineIndex = 0;
    bool laserOn = false;
    bool pauseSent = false;
    int pos = 0;
    line.reserve(64);

    while (!halted.load() && !abortRequested.load() && !stop.load() && pos < size) {
        if (!connection->IsOpen())
            break;
        if (!paused.load() && !pauseSent) {
            echo = owner->consoleEcho.load();
            elapsed = float(clock.elapsed() / 1000.0 + frozen);
            remaining = estimate - elapsed.load();
            pos = SkipBlanks(job, pos);
            const int end = LineEnd(job, pos);
            if (end > pos && job[pos] != ';') {
                line.clear();
                line.append(job.constData() + pos, end - pos);
                line.append('\n');
                if (!WriteAll(line))
                    break;
                Echo(line);
                if (line.contains(laserOffText))
                    laserOn = false;
                else if (line.contains(laserOnText))
                    laserOn = true;
                progress = float(end) / float(size);
                WaitForOk(lineIndex);
            }
            if (end > pos)
                ++lineIndex;
            pos = end;
        } else if (paused.load() && !pauseSent) {
            if (!laserOffText.isEmpty() && laserOn && pauseText.isEmpty()) {
                if (!WriteAll(laserOffText))
                    break;
                Echo(laserOffText);
                WaitForOk(lineIndex);
            }
            if (!pauseText.isEmpty()) {
                if (!WriteAll(pauseText))
                    break;
                Echo(pauseText);
            }
            pauseSent = true;
            frozen = elapsed.load();
        } else if (!paused.load() && pauseSent) {
            if (!resumeText.isEmpty()) {
                if (!WriteAll(resumeText))
                    break;
                Echo(resumeText);
            }
            if (!laserOnText.isEmpty() && laserOn && resumeText.isEmpty()) {
                if (!WriteAll(laserOnText))
                    break;
                Echo(laserOnText);
                WaitForOk(lineIndex);
            }
            pauseSent = false;
            clock.restart();
        } else {
            msleep(1);
        }
    }

    elapsed = float(clock.elapsed() / 1000.0 + frozen);
    const double seconds = clock.elapsed() / 1000.0;
    if (!halted.load() && !abortRequested.load())
        qDebug().nospace() << size << " bytes in " << seconds << " seconds, "
                           << (seconds > 0 ? size / seconds : 0.0) << " avg bytes per second";
    qDebug().nospace() << lineIndex << " lines @ " << (seconds > 0 ? lineIndex / seconds : 0.0)
                       << " avg lines per second";

    const int whole = int(elapsed.load());
    Report(QString::asprintf("Stream completed in %d:%02d", whole / 60, whole % 60), 0);
    FinishStream(!halted.load() && !abortRequested.load());
}

void Protocol_GCode_Thread::WaitForOk(int lineIndex)
{
    QByteArray line;
    for (;;) {
        if (!connection->IsOpen() || halted.load() || abortRequested.load() || stop.load())
            return;
        bool got = false;
        while (!halted.load() && !abortRequested.load() && !stop.load()) {
            if (connection->ReadLine(line)) {
                got = true;
                break;
            }
            // Sleep rather than spin: a synchronous job would burn a core.
            msleep(1);
            if (!connection->IsOpen())
                break;
        }
        if (!got)
            continue;
        while (!line.isEmpty() && IsBlank(line.back()))
            line.chop(1);
        if (line.isEmpty())
            continue;
        ProcessReply(line, false);
        if (line.startsWith("ok"))
            return;
        if (line.startsWith("error") || line.startsWith("ALARM:")) {
            halted = true;
            Report(QString::asprintf("On or near line %d:", lineIndex), 1);
            return;
        }
    }
}
