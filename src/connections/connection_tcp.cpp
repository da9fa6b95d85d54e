/*
 * Passes bytes between the caller and a NetworkThread through two rings; the socket is never
 * touched here. Address and remote port are handed over when Open() creates the thread, so they
 * have to be set before. From then on the thread's connected flag decides whether Write() accepts
 * bytes and lets the waits end early. Close() joins the thread first and empties the rings
 * afterwards, when nothing else works on them.
 */
#include "connections/connection_tcp.h"

#include "connections/networkthread.h"
#include "devicecore/connectiontypeinfo.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>

namespace {

constexpr int kTcpWaitBytesSentMs = 2000;
constexpr int kTcpClosedCheckMs = 50; // how late a wait notices a lost link

} // namespace

Connection_TCP::Connection_TCP() = default;

Connection_TCP::~Connection_TCP()
{
    StopThread();
}

void Connection_TCP::SetPorts(quint16 local, quint16 remote)
{
    localPort = local;
    remotePort = remote;
}

void Connection_TCP::SetHostAddress(const QString& address)
{
    // A running thread was given the old address when it was created; the new one takes effect at
    // the next Open().
    StopThread();
    // QHostAddress parses literal IP addresses only, so a host name ends up as a null address.
    hostAddress = QHostAddress(address.trimmed());
    if (localPort == 0)
        qWarning() << "Connection failed - ports not set";
}

int Connection_TCP::GetTypeKey() const
{
    return kConnTCP;
}

bool Connection_TCP::IsOpen() const
{
    return thread && thread->connected.load();
}

// The count belongs to the current thread: it is 0 without one and does not carry over to the
// next.
quint64 Connection_TCP::LinkLosses() const
{
    return thread ? thread->losses.load() : 0;
}

void Connection_TCP::Open()
{
    if (thread)
        return;
    thread = std::make_unique<NetworkThread>(hostAddress, remotePort, &receiveRing, &sendRing);
    thread->start(QThread::HighPriority);
}

bool Connection_TCP::OpenAndWait(int timeoutMs)
{
    Open();
    QElapsedTimer timer;
    timer.start();
    // Running out of time does not stop the thread, so the link may still come up after a false
    // result.
    while (!IsOpen() && timer.elapsed() < timeoutMs)
        QThread::msleep(15);
    return IsOpen();
}

void Connection_TCP::StopThread()
{
    if (!thread)
        return;
    // The flag is set before the wake-up, so that the thread finds it when it looks.
    thread->stop.store(true);
    thread->Wake();
    if (!thread->wait(2000)) {
        qWarning() << "TCP thread did not end within 2000 ms; terminating it";
        thread->terminate();
        thread->wait();
    }
    thread.reset();
}

void Connection_TCP::Close()
{
    StopThread();
    receiveRing.Clear();
    sendRing.Clear();
}

int Connection_TCP::Write(const char* data, int length)
{
    if (length <= 0)
        return 0;
    // Bytes kept for a link that is down would reach the machine after it
    // comes back, cut off from what went before them.
    if (!IsOpen()) {
        if (!closedWriteReported.exchange(true))
            qWarning().noquote() << "TCP write refused: the link is down;" << length << "bytes not sent";
        return 0;
    }
    // Arms the log line again for the next time the link is down.
    closedWriteReported.store(false);
    return sendRing.Write(data, length);
}

void Connection_TCP::WaitBytesSent(int byteCount)
{
    QElapsedTimer timer;
    timer.start();
    // More room than the ring has could never come free: a request for 40000 bytes is cut to the
    // capacity and waits for an empty ring.
    const int wanted = std::min(byteCount, sendRing.Capacity());
    auto roomOrClosed = [&] { return sendRing.FreeRoom() >= wanted || !IsOpen(); };
    // The slices let a lost link be noticed within about 50 ms even if the ring does not change;
    // the last one shrinks to the time left, such as 20 ms after 1980.
    while (!roomOrClosed() && timer.elapsed() < kTcpWaitBytesSentMs)
        sendRing.WaitUntil(roomOrClosed, std::min<int>(kTcpClosedCheckMs, kTcpWaitBytesSentMs - int(timer.elapsed())));
}

void Connection_TCP::WaitForPendingWrites(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    auto sentOrClosed = [&] { return sendRing.Count() == 0 || !IsOpen(); };
    while (!sentOrClosed() && timer.elapsed() < timeoutMs)
        sendRing.WaitUntil(sentOrClosed, std::min<int>(kTcpClosedCheckMs, timeoutMs - int(timer.elapsed())));
}

int Connection_TCP::PendingWriteBytes() const
{
    return sendRing.Count();
}

bool Connection_TCP::Read(QByteArray& buffer)
{
    const int n = receiveRing.Count();
    if (n <= 0)
        return false;
    // The count is a snapshot: bytes the thread adds meanwhile stay for the next call, and the
    // buffer is trimmed to what was really taken.
    const int oldSize = buffer.size();
    buffer.resize(oldSize + n);
    const int taken = receiveRing.Read(buffer.data() + oldSize, n);
    buffer.resize(oldSize + taken);
    return taken > 0;
}

bool Connection_TCP::ReadLine(QByteArray& line)
{
    line.clear();
    const int n = receiveRing.Count();
    if (n <= 0)
        return false;
    // Sized for everything held, since the line's length is not known until the ring has been
    // read.
    line.resize(n);
    const int taken = receiveRing.ReadLine(line.data(), n);
    line.resize(taken);
    return taken > 0;
}
