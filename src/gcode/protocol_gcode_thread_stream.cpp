// Streaming a job: character counting against the controller's receive
// buffer, or one line per reply.

#include "gcode/protocol_gcode_thread.h"

#include "connections/connection.h"
#include "foundation/appstate.h"
#include "foundation/formatduration.h"
#include "gcode/protocol_gcode_base.h"
#include "platform/timerresolution.h"

#include <QDebug>

#include <algorithm>
#include <cctype>
#include <cstring>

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

// Skips blanks and line ends, counting the lines of the job as a text
// editor shows them (LF, CR LF or a lone CR end a line).
int SkipBlanks(const QByteArray& job, int from, int& fileLine)
{
    const int size = job.size();
    while (from < size && IsBlank(job[from])) {
        if (job[from] == '\n' || (job[from] == '\r' && (from + 1 >= size || job[from + 1] != '\n')))
            ++fileLine;
        ++from;
    }
    return from;
}

// Whether some stretch of the job between line feeds holds at least `run`
// bytes. A carriage return only shortens a line, so this bounds every line.
bool HasRunOfAtLeast(const QByteArray& job, int run)
{
    const char* p = job.constData();
    const char* const end = p + job.size();
    while (p < end) {
        const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
        const char* stop = found ? static_cast<const char*>(found) : end;
        if (stop - p >= run)
            return true;
        p = stop + 1;
    }
    return false;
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

// What a pause took from the machine and the resume gives back. Where the
// flavour has no feed hold, the pause switches the laser off by command;
// the resume then restores it before the job's next line: the flavour's
// laser-on text, or, where that is empty because the power rides on a
// command of its own, the last such command the job sent.
struct PauseLaser
{
    QByteArray powerInForce;   // a whole line, line feed included
    bool switchedOff = false;  // the pause wrote the laser-off text

    void Follow(Protocol_GCode_Base& owner, const QByteArray& sentLine)
    {
        QByteArray restore = owner.PowerRestoreText(sentLine);
        if (!restore.isEmpty())
            powerInForce.swap(restore);
    }
    QByteArray RestoreText(const QByteArray& laserOnText) const
    {
        if (!switchedOff)
            return QByteArray();
        return laserOnText.isEmpty() ? powerInForce : laserOnText;
    }
};

} // namespace

void Protocol_GCode_Thread::WireLine(const char* line, int length, bool grbl, QByteArray& out)
{
    out.clear();
    if (!grbl) {
        out.append(line, length);
        return;
    }
    // GRBL throws away blanks and control bytes, "(...)" comments and
    // everything after ";" before it parses a line; they cost buffer room
    // and wire time for nothing. Inside a comment nothing is looked at but
    // its end, so a ";" or a blank there changes nothing.
    bool inParentheses = false;
    for (int i = 0; i < length; ++i) {
        const char c = line[i];
        if (inParentheses) {
            if (c == ')')
                inParentheses = false;
            continue;
        }
        if (c == '(') {
            inParentheses = true;
            continue;
        }
        if (c == ';')
            break;
        if (static_cast<unsigned char>(c) <= ' ')
            continue;
        out.append(c);
    }
    // A "%" line only marks where a stored program starts or ends; GRBL
    // takes it for a word without a letter and halts the job with error:1.
    if (out.size() == 1 && out[0] == '%')
        out.clear();
}

bool Protocol_GCode_Thread::CheckJob(const QByteArray& job, int limit)
{
    const int size = job.size();
    // The check runs while the machine waits for the job's first line: most
    // jobs hold no reset byte and no line near the limit, which two quick
    // scans settle; only a job that might fail is looked at line by line.
    if (!std::memchr(job.constData(), '\x18', static_cast<size_t>(size))
        && (limit <= 0 || !HasRunOfAtLeast(job, limit - 1)))
        return true;

    int fileLine = 1;
    int pos = 0;
    QByteArray wire;
    wire.reserve(64);
    while (true) {
        pos = SkipBlanks(job, pos, fileLine);
        if (pos >= size)
            return true;
        const int end = LineEnd(job, pos);
        const char* start = job.constData() + pos;
        const int length = end - pos;
        if (start[0] != ';') {
            if (std::memchr(start, '\x18', static_cast<size_t>(length))) {
                Report(Tr("Line %1 of the job holds the controller's reset byte (0x18), which would wipe the "
                          "controller's buffer and end the job halfway. Nothing was sent.")
                           .arg(fileLine),
                       2);
                return false;
            }
            // The wire form is never longer than the line as written.
            if (limit > 0 && length + 1 >= limit && !IsRealtimeByteLine(start, length)) {
                WireLine(start, length, grblWire, wire);
                if (!wire.isEmpty() && wire.size() + 1 >= limit) {
                    Report(Tr("Line %1 of the job is %2 bytes long; the controller takes lines of at most %3 bytes. "
                              "Nothing was sent.")
                               .arg(fileLine)
                               .arg(wire.size())
                               .arg(std::max(limit - 2, 0)),
                           2);
                    return false;
                }
            }
        }
        pos = end;
    }
}

QString Protocol_GCode_Thread::CompletionText(double seconds)
{
    return Tr("Stream completed in %1").arg(FormatDuration(seconds));
}

QString Protocol_GCode_Thread::UnfinishedText(double seconds, bool stoppedByUser)
{
    return (stoppedByUser ? Tr("Job stopped after %1") : Tr("Job failed after %1")).arg(FormatDuration(seconds));
}

QString Protocol_GCode_Thread::StreamEndText(double seconds, bool completed, bool stoppedByUser) const
{
    if (!owner->takenIsFrame.load())
        return completed ? CompletionText(seconds) : UnfinishedText(seconds, stoppedByUser);
    const QString duration = FormatDuration(seconds);
    if (completed)
        return Tr("Frame completed in %1").arg(duration);
    return (stoppedByUser ? Tr("Frame stopped after %1") : Tr("Frame failed after %1")).arg(duration);
}

void Protocol_GCode_Thread::ReportFailingLine(const QByteArray& job, int fileLine, int start, int length)
{
    QString text = Tr("On or near line %1:").arg(fileLine);
    if (length > 0 && start >= 0 && start + length <= job.size())
        text += QStringLiteral(" \"%1\"").arg(QString::fromLatin1(job.constData() + start, length).trimmed());
    Report(text, 1);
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
    streamJob = nullptr;
    // An abort keeps the thread busy through its abort sequence, so that no
    // new request slips in between.
    if (!abortRequested.load())
        busy = false;
}

void Protocol_GCode_Thread::StreamBuffered(const QByteArray& job)
{
    Connection* const current = owner->GetConnection();
    if (current != connection) {
        if (connection)
            connection->SetReceiveWake(nullptr);
        connection = current;
        connection->SetReceiveWake(&wake);
    }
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

    // A job that can never run to its end is refused before anything moves.
    if (!CheckJob(job, limit)) {
        elapsed = -1.0f;
        FinishStream(false);
        return;
    }

    counters = StreamCounters();
    streamJob = &job;
    bool laserOn = false;
    bool pauseSent = false;
    PauseLaser pauseLaser;
    bool holdForReply = false;   // a "$" line is out: nothing else until it is answered
    double frozen = 0;
    int pos = 0;
    int fileLine = 1;
    QByteArray line;
    line.reserve(64);
    QByteArray realtime;

    connection->ClearInput();
    // Whatever reached the host before the first line goes out answers
    // nothing of this job: taken now, while nothing of it is in flight.
    ReadStreamReplies();
    AllowSystemSleep(false);
    QElapsedTimer clock;
    clock.start();
    elapsed = 0.0f;

    auto writeCounted = [&](const QByteArray& text) {
        if (!WriteAll(text))
            return false;
        Echo(text);
        counters.inFlight.push_back({int(text.size()), 0, -1, 0});
        counters.bytesInFlight += text.size();
        ++counters.linesSent;
        ++counters.countedSent;
        return true;
    };

    bool linkFailed = false;
    // A link made again between two looks is still a lost link: the bytes
    // on their way when it went are gone, and the job would go on with a hole.
    streamLinkLosses = connection->LinkLosses();
    while (!stop.load() && !halted.load() && !abortRequested.load() && (pos < size || counters.bytesInFlight > 0)) {
        if (!connection->IsOpen() || LinkLostDuringStream()) {
            linkFailed = true;
            break;
        }
        if (!paused.load() && !pauseSent) {
            elapsed = float(clock.elapsed() / 1000.0 + frozen);
            if (estimate != 0)
                remaining = estimate - elapsed.load();
        }
        echo = owner->consoleEcho.load();

        if (realtimeQueued.exchange(false)) {
            // Taken under the lock and written after it: the UI thread that
            // queues an override never waits on the link.
            QMutexLocker lock(&realtimeMutex);
            realtime.swap(realtimeQueue);
        }
        if (!realtime.isEmpty()) {
            const bool ok = WriteAll(realtime);
            realtime.clear();
            if (!ok) {
                linkFailed = !connection->IsOpen();
                break;
            }
        }

        // A resume goes out before the job's next line: that line may be a
        // cut, and it must not run with the laser still off.
        if (!paused.load() && pauseSent) {
            const QByteArray restore = pauseLaser.RestoreText(laserOnText);
            if (restore.isEmpty() || counters.bytesInFlight + restore.size() < limit) {
                if (!resumeText.isEmpty()) {
                    if (!WriteAll(resumeText)) {
                        linkFailed = !connection->IsOpen();
                        break;
                    }
                    Echo(resumeText);
                }
                if (!restore.isEmpty() && !writeCounted(restore)) {
                    linkFailed = !connection->IsOpen();
                    break;
                }
                pauseLaser.switchedOff = false;
                pauseSent = false;
                clock.restart();
            }
        }

        bool wait = false;
        if (paused.load() || pauseSent || counters.bytesInFlight >= limit || pos >= size) {
            wait = true;
        } else {
            pos = SkipBlanks(job, pos, fileLine);
            const int end = LineEnd(job, pos);
            const int length = end - pos;
            const char* start = job.constData() + pos;
            if (length == 0) {
                wait = pos >= size;
            } else if (start[0] == ';') {
                // Comments never reach the controller, however long they are.
                if (length + 1 > 8 && std::memcmp(start, "; Layer ", 8) == 0)
                    Report(QString::fromLatin1(start + 2, length - 2), -1);
                pos = end;
            } else {
                const bool realtimeLine = IsRealtimeByteLine(start, length);
                if (realtimeLine) {
                    line.clear();
                    line.append(start[0]);
                } else {
                    WireLine(start, length, grblWire, line);
                }
                const int lineCost = line.size() + 1;
                const bool system = !realtimeLine && !line.isEmpty() && line[0] == '$';
                bool room;
                if (line.isEmpty() || realtimeLine)
                    room = true;
                else if (holdForReply || system)
                    room = counters.bytesInFlight == 0;
                else
                    room = counters.bytesInFlight + lineCost < limit;
                if (!room) {
                    wait = true;
                } else if (line.isEmpty()) {
                    pos = end; // nothing the controller would look at
                } else {
                    if (!realtimeLine)
                        line.append('\n');
                    if (!WriteAll(line)) {
                        linkFailed = !connection->IsOpen();
                        break;
                    }
                    Echo(line);
                    const bool counted =
                        !realtimeLine && !(FireCommandsUnacknowledged() && line.startsWith("fire "));
                    if (counted) {
                        counters.inFlight.push_back({lineCost, fileLine, pos, length});
                        counters.bytesInFlight += lineCost;
                        ++counters.countedSent;
                    }
                    ++counters.linesSent;
                    // A real-time byte is taken out of band: a "$" line out
                    // before it is still waiting for its answer.
                    if (!realtimeLine)
                        holdForReply = system;
                    if (line.contains(laserOffText))
                        laserOn = false;
                    else if (line.contains(laserOnText))
                        laserOn = true;
                    if (!realtimeLine)
                        pauseLaser.Follow(*owner, line);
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
                    linkFailed = !connection->IsOpen();
                    break;
                }
                pauseLaser.switchedOff = true;
            }
            if (!pauseText.isEmpty()) {
                if (!WriteAll(pauseText)) {
                    linkFailed = !connection->IsOpen();
                    break;
                }
                Echo(pauseText);
            }
            pauseSent = true;
            frozen = elapsed.load();
        }

        const int before = counters.bytesInFlight;
        ReadStreamReplies();
        // Nothing to do until an answer frees room or the user acts: sleep
        // on the event instead of polling.
        if (wait && counters.bytesInFlight == before)
            WaitForEvent(20);
    }

    const double seconds = clock.elapsed() / 1000.0;
    if (!halted.load() && !abortRequested.load())
        qDebug().nospace() << size << " bytes in " << seconds << " seconds, "
                           << (seconds > 0 ? size / seconds : 0.0) << " avg bytes per second";
    qDebug().nospace() << counters.linesSent << " lines @ " << (seconds > 0 ? counters.linesSent / seconds : 0.0)
                       << " avg lines per second";

    // The answers still due: none come over a link that was lost and made
    // again meanwhile, so that ends the wait as a closed link does.
    while ((deviceWorking.load() || counters.bytesInFlight > 0) && connection->IsOpen() && !LinkLostDuringStream()
           && !abortRequested.load() && !halted.load() && !stop.load()) {
        const int before = counters.bytesInFlight;
        ReadStreamReplies();
        if (counters.bytesInFlight == before)
            WaitForEvent(20);
    }
    if (LinkLostDuringStream())
        linkFailed = true;

    elapsed = float(clock.elapsed() / 1000.0 + frozen);
    const bool unfinished = pos < size || counters.bytesInFlight > 0;
    if (!stop.load()) {
        if (halted.load() || abortRequested.load())
            Report(Tr("Job halted"), 2);
        else if (unfinished || linkFailed)
            Report(Tr("Connection lost"), 2);
    }
    const bool completed = !halted.load() && !abortRequested.load() && !unfinished && !linkFailed
        && counters.countedSent == counters.acknowledged;
    Report(StreamEndText(elapsed.load(), completed, abortRequested.load()), -1);
    // Lines of a halted job stay counted: the controller still holds them,
    // and their answers are taken as theirs before anything new goes out.
    if (!connection->IsOpen())
        counters = StreamCounters();
    FinishStream(completed);
}

void Protocol_GCode_Thread::ReadStreamReplies()
{
    QByteArray line;
    while (connection->ReadLine(line)) {
        while (!line.isEmpty() && IsBlank(line.back()))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (IsStartupLine(line)) {
            ProcessReply(line, false);
            // The controller restarted: the lines in its buffer are gone and
            // their answers will never come.
            if (!halted.load())
                Report(Tr("The controller restarted during the job; the rest of the job was not sent"), 2);
            halted = true;
            counters.inFlight.clear();
            counters.bytesInFlight = 0;
            continue;
        }
        if (counters.inFlight.empty() && (line.startsWith("ok") || line.startsWith("error"))) {
            // Nothing of this stream is in the controller, so the answer is
            // not one of its lines' (an unsolicited "ok", the late answer to
            // a command): shown as the idle reader shows it, never credited,
            // and it neither ends nor halts the stream.
            ProcessReply(line, true);
            LogState("answer with nothing of the stream in flight dropped");
            continue;
        }
        bool completes = ProcessReply(line, false);
        if (line.startsWith("ok")) {
            if (line == "ok") {
                ++counters.replies;
                ++counters.acknowledged;
            }
            completes = true;
        } else {
            const bool error = line.startsWith("error");
            if (error) {
                ++counters.replies;
                completes = true;
            }
            if (error || line.startsWith("ALARM:")) {
                // The oldest line in the controller is the one it answers.
                const bool first = !halted.load();
                halted = true;
                if (first && streamJob && !counters.inFlight.empty() && counters.inFlight.front().start >= 0) {
                    const LineInFlight& failing = counters.inFlight.front();
                    ReportFailingLine(*streamJob, failing.fileLine, failing.start, failing.length);
                } else if (first) {
                    Report(Tr("On or near line %1:").arg(counters.acknowledged), 1);
                }
            }
        }
        if (completes && !counters.inFlight.empty()) {
            const int freed = counters.inFlight.front().cost;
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

    if (!CheckJob(job, 0)) {
        elapsed = -1.0f;
        FinishStream(false);
        return;
    }

    QByteArray line;
    while (connection->IsOpen() && !halted.load() && !abortRequested.load() && !stop.load()
           && connection->ReadLine(line)) {
    }
    streamLinkLosses = connection->LinkLosses();

    AllowSystemSleep(false);
    QElapsedTimer clock;
    clock.start();
    elapsed = 0.0f;
    double frozen = 0;
    int sentLines = 0;
    int fileLine = 1;
    bool laserOn = false;
    bool pauseSent = false;
    PauseLaser pauseLaser;
    int pos = 0;
    line.reserve(64);

    // One line out, one answer; the line stays counted while it waits, so
    // that an answer arriving after a stop is not taken for a later one.
    auto sendAndWait = [&](const QByteArray& text, int lineNo, int start, int length) {
        if (!WriteAll(text))
            return false;
        Echo(text);
        counters.inFlight.push_back({int(text.size()), lineNo, start, length});
        counters.bytesInFlight += text.size();
        WaitForOk(job, lineNo, start, length);
        return true;
    };

    while (!halted.load() && !abortRequested.load() && !stop.load() && pos < size) {
        if (!connection->IsOpen() || LinkLostDuringStream())
            break;
        if (!paused.load() && !pauseSent) {
            echo = owner->consoleEcho.load();
            elapsed = float(clock.elapsed() / 1000.0 + frozen);
            remaining = estimate - elapsed.load();
            pos = SkipBlanks(job, pos, fileLine);
            const int end = LineEnd(job, pos);
            if (end > pos && job[pos] != ';') {
                WireLine(job.constData() + pos, end - pos, grblWire, line);
                if (!line.isEmpty()) {
                    line.append('\n');
                    if (line.contains(laserOffText))
                        laserOn = false;
                    else if (line.contains(laserOnText))
                        laserOn = true;
                    pauseLaser.Follow(*owner, line);
                    progress = float(end) / float(size);
                    if (!sendAndWait(line, fileLine, pos, end - pos))
                        break;
                    ++sentLines;
                }
            }
            pos = end;
        } else if (paused.load() && !pauseSent) {
            if (!laserOffText.isEmpty() && laserOn && pauseText.isEmpty()) {
                if (!sendAndWait(laserOffText, fileLine, -1, 0))
                    break;
                pauseLaser.switchedOff = true;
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
            const QByteArray restore = pauseLaser.RestoreText(laserOnText);
            if (!restore.isEmpty() && !sendAndWait(restore, fileLine, -1, 0))
                break;
            pauseLaser.switchedOff = false;
            pauseSent = false;
            clock.restart();
        } else {
            // Paused with nothing in flight: an answer now is no line's of
            // this job, and must not be taken for the next line's.
            if (connection->ReadLine(line)) {
                while (!line.isEmpty() && IsBlank(line.back()))
                    line.chop(1);
                if (IsStartupLine(line)) {
                    ProcessReply(line, false);
                    Report(Tr("The controller restarted during the job; the rest of the job was not sent"), 2);
                    halted = true;
                } else if (!line.isEmpty()) {
                    ProcessReply(line, true);
                }
                continue;
            }
            WaitForEvent(20);
        }
    }

    elapsed = float(clock.elapsed() / 1000.0 + frozen);
    const double seconds = clock.elapsed() / 1000.0;
    if (!halted.load() && !abortRequested.load())
        qDebug().nospace() << size << " bytes in " << seconds << " seconds, "
                           << (seconds > 0 ? size / seconds : 0.0) << " avg bytes per second";
    qDebug().nospace() << sentLines << " lines @ " << (seconds > 0 ? sentLines / seconds : 0.0)
                       << " avg lines per second";

    const bool completed = !halted.load() && !abortRequested.load() && pos >= size;
    Report(StreamEndText(elapsed.load(), completed, abortRequested.load()), 0);
    if (!connection->IsOpen())
        counters = StreamCounters();
    FinishStream(completed);
}

bool Protocol_GCode_Thread::LinkLostDuringStream() const
{
    return connection->LinkLosses() != streamLinkLosses;
}

void Protocol_GCode_Thread::WaitForOk(const QByteArray& job, int fileLine, int start, int length)
{
    QByteArray line;
    for (;;) {
        if (!connection->IsOpen() || LinkLostDuringStream() || halted.load() || abortRequested.load() || stop.load())
            return;
        if (!connection->ReadLine(line)) {
            WaitForEvent(20);
            continue;
        }
        while (!line.isEmpty() && IsBlank(line.back()))
            line.chop(1);
        if (line.isEmpty())
            continue;
        ProcessReply(line, false);
        if (IsStartupLine(line)) {
            Report(Tr("The controller restarted during the job; the rest of the job was not sent"), 2);
            halted = true;
            counters = StreamCounters();
            return;
        }
        const bool ok = line.startsWith("ok");
        const bool failed = line.startsWith("error") || line.startsWith("ALARM:");
        if (!ok && !failed)
            continue;
        if (!counters.inFlight.empty()) {
            counters.bytesInFlight -= counters.inFlight.front().cost;
            counters.inFlight.pop_front();
        }
        if (failed) {
            halted = true;
            ReportFailingLine(job, fileLine, start, length);
        }
        return;
    }
}
