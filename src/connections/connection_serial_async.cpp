#include "connections/connection_serial_async.h"

#include "connections/serialthread.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kWaitBytesSentMs = 1000;
constexpr int kClosedCheckMs = 50; // how late a wait notices a lost port

} // namespace

Connection_Serial_Async::Connection_Serial_Async() = default;

Connection_Serial_Async::~Connection_Serial_Async()
{
    StopThread(false);
}

bool Connection_Serial_Async::IsOpen() const
{
    return thread && thread->connected.load();
}

void Connection_Serial_Async::Open()
{
    if (thread)
        return;
    thread = std::make_unique<SerialThread>(this, &receiveRing, &sendRing, WriteChunk());
    thread->start(QThread::HighPriority);
}

bool Connection_Serial_Async::OpenAndWait(int timeoutMs)
{
    Open();
    QElapsedTimer timer;
    timer.start();
    while (!IsOpen() && timer.elapsed() < timeoutMs) {
        if (thread->gaveUp.load())
            break;
        QThread::msleep(15);
    }
    return IsOpen();
}

void Connection_Serial_Async::StopThread(bool drain)
{
    if (!thread)
        return;
    if (drain)
        thread->drainStop.store(true);
    else
        thread->stop.store(true);
    thread->Wake();
    if (!thread->wait(2000)) {
        // Every wait in the thread is bounded; reaching this is a fault.
        qWarning() << "Serial thread did not end within 2000 ms; terminating it";
        thread->terminate();
        thread->wait();
    }
    thread.reset();
}

void Connection_Serial_Async::Shutdown()
{
    StopThread(false);
    receiveRing.Clear();
    sendRing.Clear();
}

void Connection_Serial_Async::Close()
{
    Shutdown();
}

void Connection_Serial_Async::CloseGracefully()
{
    StopThread(true);
    receiveRing.Clear();
    sendRing.Clear();
}

bool Connection_Serial_Async::IsReconnecting() const
{
    return thread && thread->resetRequest.load();
}

void Connection_Serial_Async::Reconnect()
{
    if (thread) {
        thread->resetRequest.store(true);
        thread->Wake();
    }
}

void Connection_Serial_Async::ClearInput()
{
    // The port belongs to the serial thread: it flushes the port itself and
    // empties the receive ring; whatever arrives meanwhile is dropped below.
    if (thread && thread->connected.load() && thread->isRunning()) {
        thread->clearInputRequest.store(true);
        thread->Wake();
        thread->WaitForRequestDone(thread->clearInputRequest, 200);
    }
    receiveRing.Clear();
}

void Connection_Serial_Async::WaitForPendingWrites(int timeoutMs)
{
    if (!thread)
        return;
    thread->flushRequest.store(true);
    thread->Wake();
    if (IsOpen())
        thread->WaitForRequestDone(thread->flushRequest, std::abs(timeoutMs));
}

int Connection_Serial_Async::Write(const char* data, int length)
{
    if (length <= 0)
        return 0;
    // Bytes kept for a port that is not open would reach the machine whenever
    // it comes back, long after the job they belonged to was given up.
    if (!IsOpen()) {
        if (!closedWriteReported.exchange(true))
            qWarning().noquote() << "Serial write refused: the port is not open;" << length << "bytes not sent";
        return 0;
    }
    closedWriteReported.store(false);
    int stored = 0;
    while (stored < length) {
        const int n = sendRing.Write(data + stored, length - stored);
        if (n == 0)
            break;
        stored += n;
    }
    return stored;
}

void Connection_Serial_Async::WaitBytesSent(int byteCount)
{
    // Woken by every change of the ring; the slices only bound how late a
    // lost port is noticed.
    QElapsedTimer timer;
    timer.start();
    const int wanted = std::min(byteCount, sendRing.Capacity());
    auto roomOrClosed = [&] { return sendRing.FreeRoom() >= wanted || !IsOpen(); };
    while (!roomOrClosed() && timer.elapsed() < kWaitBytesSentMs)
        sendRing.WaitUntil(roomOrClosed, std::min<int>(kClosedCheckMs, kWaitBytesSentMs - int(timer.elapsed())));
}

bool Connection_Serial_Async::Read(QByteArray& buffer)
{
    const int n = receiveRing.Count();
    if (n <= 0)
        return false;
    const int oldSize = buffer.size();
    buffer.resize(oldSize + n);
    const int taken = receiveRing.Read(buffer.data() + oldSize, n);
    buffer.resize(oldSize + taken);
    return taken > 0;
}

bool Connection_Serial_Async::TakeLine(QByteArray& line)
{
    const int n = receiveRing.Count();
    if (n <= 0)
        return false;
    line.resize(n);
    const int taken = receiveRing.ReadLine(line.data(), n);
    line.resize(taken);
    return taken > 0;
}

bool Connection_Serial_Async::ReadLine(QByteArray& line)
{
    line.clear();
    return TakeLine(line);
}

bool Connection_Serial_Async::ReadLineWait(QByteArray& line, int timeoutMs)
{
    line.clear();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (receiveRing.Count() > 0 && TakeLine(line))
            return true;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        // Until more bytes come (an incomplete line stays in the ring).
        const int held = receiveRing.Count();
        receiveRing.WaitUntil([&] { return receiveRing.Count() != held; }, int(left));
    }
}
