#pragma once

#include "connections/connection.h"
#include "connections/ringbuffer.h"

#include <QHostAddress>

#include <atomic>
#include <memory>

class NetworkThread;

// A machine's own TCP port, used like the asynchronous serial connection: a
// NetworkThread owns the socket and moves bytes between it and two rings,
// connecting again by itself whenever the link drops. Bytes queued for a
// link that dropped are thrown away with it, so the machine never gets a
// stream with a hole in it; writes while the link is down are refused, and
// the writer learns of the loss from that.
class Connection_TCP : public Connection
{
    Q_OBJECT
public:
    static constexpr int ReceiveRingSize = 16384;
    static constexpr int SendRingSize = 32768;

    Connection_TCP();
    ~Connection_TCP() override;

    void SetPorts(quint16 local, quint16 remote) override;
    // Stops the thread and takes the machine's address.
    void SetHostAddress(const QString& address) override;

    int GetTypeKey() const override;
    bool IsOpen() const override;
    quint64 LinkLosses() const override;
    bool OpenAndWait(int timeoutMs) override;
    void Open() override;
    void Close() override;
    int Write(const char* data, int length) override;
    void WaitBytesSent(int byteCount) override;
    // Waits until the send ring is empty (its bytes handed to the socket,
    // which the thread flushes before it ends) or the link is down: Close()
    // throws away what is still queued.
    void WaitForPendingWrites(int timeoutMs) override;
    int PendingWriteBytes() const override;
    bool Read(QByteArray& buffer) override;
    bool ReadLine(QByteArray& line) override;
    void SetReceiveWake(WakeEvent* event) override { receiveRing.SetWake(event); }

    void StopThread();
    QHostAddress HostAddress() const { return hostAddress; }
    quint16 RemotePort() const { return remotePort; }
    const RingBuffer& SendRing() const { return sendRing; }

private:
    QHostAddress hostAddress;
    quint16 remotePort = 0;
    quint16 localPort = 0;
    // The rings are declared first so that they outlive the thread.
    RingBuffer receiveRing{ReceiveRingSize};
    RingBuffer sendRing{SendRingSize};
    std::unique_ptr<NetworkThread> thread;
    std::atomic<bool> closedWriteReported{false}; // one log line per closed spell
};
