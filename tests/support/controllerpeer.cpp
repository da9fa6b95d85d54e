#include "support/controllerpeer.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>

#include <sys/prctl.h>

#include "support/testtime.h"

ControllerPeer::ControllerPeer(int size) : receiveBufferSize(size) {}

ControllerPeer::~ControllerPeer()
{
    StopAnswering();
}

void ControllerPeer::StopAnswering()
{
    // The pty thread may still be handing on bytes written before the code
    // under test closed its end; from here on it must not call into a peer
    // whose flavour part is being destroyed. Both setters wait for a call in
    // progress to return.
    pty.SetByteFilter({});
    pty.SetResponder({});
    stop.store(true);
    pty.AbandonSends();
    wake.notify_all();
    if (planner.joinable())
        planner.join();
}

bool ControllerPeer::Open(QString* error)
{
    pty.SetByteFilter([this](char c) {
        if (!IsRealtimeByte(c))
            return false;
        RealtimeArrived(c);
        {
            std::lock_guard<std::mutex> lock(mutex);
            realtimeQueue.push_back(c);
            realtimeSeen.append(c);
        }
        wake.notify_all();
        return true;
    });
    pty.SetResponder([this](const QByteArray& line) {
        LineArrived(line);
        return QList<QByteArray>();
    });
    if (!pty.Open(error))
        return false;
    planner = std::thread([this] { Run(); });
    return true;
}

void ControllerPeer::LineArrived(const QByteArray& line)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        buffer.push_back(line);
        answeredAtArrival.append(answered.load());
        unacknowledged += line.size() + 1;
        if (unacknowledged > maxUnacknowledged.load())
            maxUnacknowledged.store(unacknowledged);
    }
    wake.notify_all();
}

void ControllerPeer::Hold(bool on)
{
    held.store(on);
    wake.notify_all();
}

void ControllerPeer::DiscardBuffer()
{
    std::lock_guard<std::mutex> lock(mutex);
    buffer.clear();
    unacknowledged = 0;
}

QList<int> ControllerPeer::AnsweredAtArrival() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return answeredAtArrival;
}

bool ControllerPeer::InMotion() const
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (running.load() || !buffer.empty())
            return true;
    }
    const int rate = lineRate.load();
    if (rate <= 0)
        return false;
    const long long now = std::chrono::steady_clock::now().time_since_epoch().count();
    // At least half a second: moves are rarely shorter than a few ms.
    const long long plannerNs = std::max(16LL * 1000000000LL / rate, 500000000LL);
    return now - lastAnswerNs.load() < plannerNs;
}

QByteArray ControllerPeer::RealtimeBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return realtimeSeen;
}

void ControllerPeer::ClearRecord()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        realtimeSeen.clear();
    }
    pty.ClearReceived();
}

QByteArray ControllerPeer::ReceivedText() const
{
    QByteArray text;
    for (const QByteArray& line : pty.ReceivedLines())
        text += line + '\n';
    return text;
}

bool ControllerPeer::WaitForLine(const QByteArray& line, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (!pty.ReceivedLines().contains(line)) {
        if (timer.elapsed() > TestBound(timeoutMs))
            return false;
        QThread::msleep(2);
    }
    return true;
}

bool ControllerPeer::WaitForLineCount(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (pty.ReceivedLines().size() < count) {
        if (timer.elapsed() > TestBound(timeoutMs))
            return false;
        QThread::msleep(2);
    }
    return true;
}

void ControllerPeer::Run()
{
    // Answers go out on time (see PtyPeer::Run).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    while (!stop.load()) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(2), [this] {
            return stop.load() || !realtimeQueue.empty() || (!buffer.empty() && !held.load());
        });
        if (!realtimeQueue.empty()) {
            const char c = realtimeQueue.front();
            realtimeQueue.pop_front();
            answering.store(true);
            lock.unlock();
            for (const QByteArray& answer : AnswerRealtime(c))
                Send(answer);
            answering.store(false);
            continue;
        }
        if (buffer.empty() || held.load())
            continue;
        const QByteArray line = buffer.front();
        running.store(true);
        answering.store(true);
        lock.unlock();

        // The time the line takes to run before its room is free again.
        if (const int rate = lineRate.load())
            std::this_thread::sleep_for(std::chrono::microseconds(1000000 / rate));
        const QList<QByteArray> answers = Answer(line);
        lock.lock();
        // A reset meanwhile has emptied the buffer already.
        if (!buffer.empty() && buffer.front() == line) {
            buffer.pop_front();
            unacknowledged -= line.size() + 1;
        }
        running.store(false);
        lastAnswerNs.store(std::chrono::steady_clock::now().time_since_epoch().count());
        lock.unlock();
        ++answered;
        for (const QByteArray& answer : answers)
            Send(answer);
        answering.store(false);
    }
}

bool ControllerPeer::Quiet() const
{
    // The line first, then the buffer, then the line again: an answer the
    // planner was sending is on the line (or read) once it is no longer
    // answering.
    if (!pty.Quiet())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!buffer.empty() || !realtimeQueue.empty() || answering.load())
            return false;
    }
    return pty.Quiet();
}
