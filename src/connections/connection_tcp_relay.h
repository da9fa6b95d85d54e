#pragma once

#include "connections/connection.h"
#include "connections/relayframereader.h"

#include <QHostAddress>
#include <QMutex>
#include <QWaitCondition>

#include <deque>
#include <memory>

class NetworkThread_R;

// Talks to a network bridge that relays bytes between the network and a
// controller attached to it. Every message in both directions is a frame of
// a type byte, a 16-bit big-endian payload length and the payload. A
// NetworkThread_R owns the socket and exchanges whole packets with the
// caller through two lists, each under its own mutex.
class Connection_TCP_Relay : public Connection
{
    Q_OBJECT
public:
    static constexpr quint8 DataFrameType = 0x4C; // "L"
    // The payload one sent frame carries at most; longer writes are split.
    static constexpr int MaxPayload = 2048;
    static constexpr quint16 BridgePort = 5005;
    // Received packets the caller has not taken yet, in payload bytes. Past
    // it the thread stops reading, so a peer that floods the link meets TCP's
    // own flow control instead of filling memory.
    static constexpr int MaxIncomingBytes = 1 << 20;

    Connection_TCP_Relay();
    ~Connection_TCP_Relay() override;

    void SetPorts(quint16 local, quint16 remote) override;
    // Stops the thread (dropping queued packets) and takes the bridge's address.
    void SetHostAddress(const QString& address) override;

    int GetTypeKey() const override;
    bool IsOpen() const override;
    bool OpenAndWait(int timeoutMs) override;
    void Open() override;
    void Close() override;
    void CloseGracefully() override;
    // Queues the bytes as frames of type "L" of at most MaxPayload bytes each
    // and returns the length, also while closed: the frames go out after the
    // next open unless Close or a new address drops them first. While open,
    // waits as long as two packets are queued.
    int Write(const char* data, int length) override;
    void WaitForPendingWrites(int timeoutMs) override;
    // One packet per call: appends the oldest packet's payload; true when it
    // was not empty.
    bool Read(QByteArray& buffer) override;
    bool ReadLine(QByteArray& line) override;

    // The last connection attempt of the current thread failed for good
    // (refused, host not found, time-out or network error).
    bool ConnectFailed() const;
    void StopThread();

    QHostAddress HostAddress() const { return hostAddress; }
    quint16 RemotePort() const { return remotePort; }
    int OutgoingCount() const;
    int IncomingCount() const;

private:
    friend class NetworkThread_R;
    // Thread side of the lists.
    bool TakeOutgoing(RelayPacket& packet);
    void PutIncoming(RelayPacket packet);
    bool IncomingFull() const;

    QHostAddress hostAddress;
    quint16 remotePort = BridgePort;
    quint16 localPort = BridgePort;
    mutable QMutex incomingMutex;
    mutable QMutex outgoingMutex;
    QWaitCondition outgoingTaken; // with outgoingMutex
    std::deque<RelayPacket> incoming;
    std::deque<RelayPacket> outgoing;
    int incomingBytes = 0; // guarded by incomingMutex
    // Declared last: stopped before the lists go.
    std::unique_ptr<NetworkThread_R> thread;
};

// The name the bridge's connection type goes by in the registry ("TCP_R").
using Connection_TCP_R = Connection_TCP_Relay;
