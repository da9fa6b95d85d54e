/*
 * Cuts outgoing data into packets and hands out received payloads, while a NetworkThread_R works
 * on the other end of two locked lists. Write() fills outgoing, and TakeOutgoing() empties it and
 * wakes a writer held back by a full list. PutIncoming() fills incoming, and Read() takes one
 * packet at a time and wakes the thread in case it has paused. incomingBytes changes together with
 * incoming under the same mutex, and StopThread() clears both lists once the thread has ended.
 */
#include "connections/connection_tcp_relay.h"

#include "connections/networkthread_r.h"
#include "devicecore/connectiontypeinfo.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>

namespace {

constexpr int kGracefulCloseMs = 5000;

} // namespace

Connection_TCP_Relay::Connection_TCP_Relay() = default;

Connection_TCP_Relay::~Connection_TCP_Relay()
{
    StopThread();
}

void Connection_TCP_Relay::SetPorts(quint16 local, quint16 remote)
{
    localPort = local;
    remotePort = remote;
}

void Connection_TCP_Relay::SetHostAddress(const QString& address)
{
    StopThread();
    hostAddress = QHostAddress(address.trimmed());
    if (localPort == 0)
        qWarning() << "Connection failed - ports not set";
}

int Connection_TCP_Relay::GetTypeKey() const
{
    return kConnRelay;
}

bool Connection_TCP_Relay::IsOpen() const
{
    return thread && thread->connected.load();
}

bool Connection_TCP_Relay::ConnectFailed() const
{
    return thread && thread->connectFailed.load();
}

void Connection_TCP_Relay::Open()
{
    // A thread whose attempt failed still counts as present; StopThread() has to remove it before
    // a new one can start.
    if (thread)
        return;
    thread = std::make_unique<NetworkThread_R>(this, hostAddress, remotePort);
    thread->start(QThread::HighPriority);
}

bool Connection_TCP_Relay::OpenAndWait(int timeoutMs)
{
    Open();
    QElapsedTimer timer;
    timer.start();
    // A final connection failure ends the wait early instead of using up the timeout.
    while (!IsOpen() && timer.elapsed() < timeoutMs && thread && !thread->connectFailed.load())
        QThread::msleep(15);
    return IsOpen();
}

void Connection_TCP_Relay::StopThread()
{
    if (thread) {
        thread->stop.store(true);
        thread->Wake();
        if (!thread->wait(2000)) {
            qWarning() << "Relay thread did not end within 2000 ms; terminating it";
            thread->terminate();
            thread->wait();
        }
        thread.reset();
    }
    {
        // The two mutexes are taken one after the other, never together, so no lock order has to
        // be kept between them.
        QMutexLocker lock(&outgoingMutex);
        outgoing.clear();
    }
    outgoingTaken.wakeAll();
    QMutexLocker lock(&incomingMutex);
    incoming.clear();
    incomingBytes = 0;
}

void Connection_TCP_Relay::Close()
{
    StopThread();
}

void Connection_TCP_Relay::CloseGracefully()
{
    // Only a live link can still send what is queued; one that stalls is
    // not waited for without end.
    QElapsedTimer timer;
    timer.start();
    // An empty list is not enough: TakeOutgoing() removes a packet before the thread has dealt
    // with it, so the idle flag must be set as well.
    while (IsOpen() && (OutgoingCount() > 0 || !thread->idle.load()) && timer.elapsed() < kGracefulCloseMs)
        QThread::msleep(10);
    Close();
}

int Connection_TCP_Relay::Write(const char* data, int length)
{
    if (length <= 0)
        return 0;
    // A write of 5000 bytes becomes packets of 2048, 2048 and 904.
    for (int done = 0; done < length; done += MaxPayload) {
        RelayPacket packet{DataFrameType, QByteArray(data + done, std::min(MaxPayload, length - done))};
        QMutexLocker lock(&outgoingMutex);
        // The wait releases outgoingMutex, so that TakeOutgoing() can get in. It lasts 10 ms at
        // most before IsOpen() is asked again, which frees the writer when the link drops. While
        // closed, the limit of two packets does not apply.
        while (IsOpen() && outgoing.size() >= 2)
            outgoingTaken.wait(&outgoingMutex, 10);
        outgoing.push_back(std::move(packet));
    }
    if (thread)
        thread->Wake();
    return length;
}

void Connection_TCP_Relay::WaitForPendingWrites(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (IsOpen() && OutgoingCount() > 0 && !thread->idle.load() && timer.elapsed() < timeoutMs)
        QThread::msleep(10);
}

bool Connection_TCP_Relay::Read(QByteArray& buffer)
{
    RelayPacket packet;
    {
        QMutexLocker lock(&incomingMutex);
        if (incoming.empty())
            return false;
        packet = std::move(incoming.front());
        incoming.pop_front();
        // Has to match what PutIncoming() added, or IncomingFull() would hold the thread back
        // wrongly.
        incomingBytes -= packet.payload.size();
    }
    if (thread)
        thread->Wake(); // room again for a thread held back by a full list
    buffer.append(packet.payload);
    // False can also mean that an empty packet was consumed, with more still queued behind it.
    return !packet.payload.isEmpty();
}

// Payloads are not split at newlines: the result is one packet's bytes, added to whatever line
// already holds.
bool Connection_TCP_Relay::ReadLine(QByteArray& line)
{
    return Read(line);
}

int Connection_TCP_Relay::OutgoingCount() const
{
    QMutexLocker lock(&outgoingMutex);
    return static_cast<int>(outgoing.size());
}

int Connection_TCP_Relay::IncomingCount() const
{
    QMutexLocker lock(&incomingMutex);
    return static_cast<int>(incoming.size());
}

bool Connection_TCP_Relay::TakeOutgoing(RelayPacket& packet)
{
    {
        QMutexLocker lock(&outgoingMutex);
        if (outgoing.empty())
            return false;
        packet = std::move(outgoing.front());
        outgoing.pop_front();
    }
    // Done after the mutex is released, so that a woken writer can take it at once.
    outgoingTaken.wakeAll();
    return true;
}

// Takes the packet whatever the total is; the limit works only if the thread asks IncomingFull()
// before it reads on.
void Connection_TCP_Relay::PutIncoming(RelayPacket packet)
{
    QMutexLocker lock(&incomingMutex);
    incomingBytes += packet.payload.size();
    incoming.push_back(std::move(packet));
}

bool Connection_TCP_Relay::IncomingFull() const
{
    QMutexLocker lock(&incomingMutex);
    // The total may pass the limit by one packet: 1048575 bytes held is not yet full, and a frame
    // can bring up to 65535 more.
    return incomingBytes >= MaxIncomingBytes;
}
