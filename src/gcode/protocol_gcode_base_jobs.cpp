// Job control: the UI thread's side of the hand-over to the streaming thread.

#include "gcode/protocol_gcode_base.h"

#include "gcode/protocol_gcode_thread.h"

#include <QDebug>
#include <QThread>

namespace {

// The waits below count in these units: ten polls of 100 ms give about one second before a wait is
// abandoned.
constexpr int kPollMs = 100;
constexpr int kPolls = 10;

} // namespace

// Fills the single request slot that TakeRequest empties on the streaming thread. There is no
// queue, so callers run WaitForPreviousRequest first, or an untaken request would be overwritten.
void Protocol_GCode_Base::HandOver(const QByteArray& bytes, bool stream, bool user, bool synchronous)
{
    QMutexLocker lock(&handoverMutex);
    request = bytes;
    requestSynchronous = synchronous;
    // The exchange reads and clears the mark in one step, so a frame mark applies to one request
    // and the next starts without it.
    requestIsFrame = nextIsFrame.exchange(false);
    userJob = user;
    isStream = stream;
    done = false;
    // A give-up meant for an earlier command is not this one's.
    if (streamThread)
        streamThread->giveUpCommand = false;
    // Raised after the other fields are filled, because TakeRequest looks at this flag before it
    // takes the lock.
    pending.store(true, std::memory_order_release);
    // The thread sleeps until something happens: this is something.
    if (streamThread)
        streamThread->Wake();
}

bool Protocol_GCode_Base::TakeRequest(QByteArray& bytes, bool& stream, bool& synchronous)
{
    // A cheap look without the mutex, for the usual case of nothing waiting; the test is repeated
    // under the lock before the fields are read.
    if (!pending.load(std::memory_order_acquire))
        return false;
    QMutexLocker lock(&handoverMutex);
    if (!pending.load())
        return false;
    bytes = request;
    stream = isStream.load();
    synchronous = requestSynchronous;
    takenIsFrame = requestIsFrame;
    done = false;
    // Cleared so that a waiting SendCommand cannot return the outcome of the command before this
    // one.
    result = false;
    pending = false;
    return true;
}

void Protocol_GCode_Base::MarkDone()
{
    QMutexLocker lock(&handoverMutex);
    // If a new request was handed over while the last one was finishing, done must stay false, or
    // the waiter would take the new request as finished before it was even taken.
    if (!pending.load())
        done = true;
}

QString Protocol_GCode_Base::GetControllerIdentification() const
{
    QMutexLocker lock(&handoverMutex);
    return controllerId;
}

void Protocol_GCode_Base::SetControllerIdentification(const QString& text)
{
    QMutexLocker lock(&handoverMutex);
    controllerId = text;
}

// True means that done was raised or, with stopWhenDisconnected, that the connection went away.
// False comes after about a second of waiting.
bool Protocol_GCode_Base::WaitForPreviousRequest(bool stopWhenDisconnected)
{
    for (int sleeps = 0; !done.load(); ) {
        if (stopWhenDisconnected && !IsConnected())
            return true;
        QThread::msleep(kPollMs);
        ++sleeps;
        if (sleeps >= kPolls - 1) {
            if (done.load())
                return true;
            QThread::msleep(kPollMs);
            return false;
        }
    }
    return true;
}

// TransferDone means only that the job was handed over; the streaming goes on afterwards. The
// machineCommand flag is stored inverted, as userJob.
int Protocol_GCode_Base::StartJob(const QByteArray& data, bool, bool machineCommand)
{
    if (!streamThread || IsJobRunning() || !IsConnected())
        return TransferFailed;
    if (!WaitForPreviousRequest(false))
        return TransferFailed;
    HandOver(data, true, !machineCommand, synchronousTransfer);
    return TransferDone;
}

// Without wait, true means handed over. With wait, the return value is the result left by the
// streaming thread, or false once progress has stood still too long.
bool Protocol_GCode_Base::SendCommand(const QByteArray& command, bool wait)
{
    if (!streamThread || IsJobRunning() || !IsConnected())
        return false;
    if (!WaitForPreviousRequest(true))
        return false;
    HandOver(command, false, false);
    if (!wait)
        return true;

    qDebug() << "Command sending with timeout";
    float last = -1.0f;
    int idle = 0;
    for (;;) {
        if (done.load())
            return result.load();
        if (!IsConnected())
            return result.load();
        QThread::msleep(kPollMs);
        const float now = streamThread->progress.load();
        // The limit is on standstill, not on total time. If progress stays at 0, the first poll
        // differs from -1 and gives idle 0, and ten more polls reach the limit after about 1.1 s.
        // Any change of progress starts the count again.
        idle = now == last ? idle + 1 : 0;
        last = now;
        if (idle >= kPolls) {
            // Nobody waits any more: the thread must not either.
            streamThread->giveUpCommand = true;
            streamThread->Wake();
            return false;
        }
    }
}

bool Protocol_GCode_Base::AskHeadPosition(const QByteArray& query)
{
    // The flag is up only while SendCommand blocks, so the query has to be sent with wait set;
    // otherwise it would drop before the reply arrived.
    ownPositionQuery = true;
    const bool answered = SendCommand(query, true);
    ownPositionQuery = false;
    return answered;
}

bool Protocol_GCode_Base::SendRawCommand(const QByteArray& command, bool wait)
{
    if (IsJobRunning() || !IsConnected())
        return false;
    return SendCommand(command, wait);
}

bool Protocol_GCode_Base::StreamSynchronously(const QByteArray& text)
{
    if (!streamThread || IsJobRunning() || !IsConnected())
        return false;
    if (!WaitForPreviousRequest(true))
        return false;
    HandOver(text, true, false, true);
    int polls = 0;
    while (IsConnected() && polls < kPolls) {
        QThread::msleep(kPollMs);
        ++polls;
        // TakeRequest clears pending when it copies the text, so this loop waits for the text to
        // be taken, not for its lines to be carried out.
        if (!pending.load())
            break;
    }
    return polls < kPolls;
}

// A needed reset counts as running too, which makes StartJob, SendCommand and the jog moves refuse
// until it is cleared.
bool Protocol_GCode_Base::IsJobRunning()
{
    return streamThread && (streamThread->busy.load() || streamThread->resetNeeded.load());
}

// Without a streaming thread these three report -1, which tells "no value" apart from a progress
// or time of 0.
float Protocol_GCode_Base::GetJobProgress() { return streamThread ? streamThread->progress.load() : -1.0f; }
float Protocol_GCode_Base::GetElapsedSeconds() { return streamThread ? streamThread->elapsed.load() : -1.0f; }
float Protocol_GCode_Base::GetRemainingSeconds() { return streamThread ? streamThread->remaining.load() : -1.0f; }
bool Protocol_GCode_Base::IsPaused() { return streamThread && streamThread->paused.load(); }

bool Protocol_GCode_Base::Pause()
{
    if (!streamThread)
        return true;
    if (!streamThread->busy.load())
        return false;
    streamThread->paused = true;
    streamThread->Wake();
    return true;
}

bool Protocol_GCode_Base::Resume()
{
    if (streamThread) {
        streamThread->paused = false;
        streamThread->Wake();
    }
    return true;
}

bool Protocol_GCode_Base::Stop()
{
    if (!streamThread)
        return true;
    // SendCommand refuses while the thread is busy, so a running job is stopped by flag and
    // wake-up instead of by a command.
    if (streamThread->busy.load()) {
        streamThread->abortRequested = true;
        streamThread->Wake();
        return true;
    }
    QByteArray abort = GetAbortCommand();
    if (!abort.isEmpty()) {
        // 0x18 is GRBL's soft reset, a realtime byte that acts without a line end; other abort
        // commands are text lines and need one.
        if (abort[0] != '\x18')
            abort.append('\n');
        SendCommand(abort, true);
    }
    return true;
}

void Protocol_GCode_Base::SetJobTimeEstimate(float seconds)
{
    estimatedSeconds = seconds;
}
