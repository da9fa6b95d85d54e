#pragma once

#include "connections/relayframereader.h"
#include "connections/wakeevent.h"

#include <QByteArray>
#include <QHostAddress>
#include <QThread>

#include <atomic>
#include <memory>

class Connection_TCP_Relay;
class QTcpSocket;

// Owns the socket of a relay connection: connects to the bridge (again
// 100 ms after each failed attempt and whenever the link drops), sends the
// owner's outgoing packets as frames and cuts the received stream into
// packets for the owner's incoming list.
class NetworkThread_R : public QThread
{
    Q_OBJECT
public:
    NetworkThread_R(Connection_TCP_Relay* owner, const QHostAddress& host, quint16 port);
    ~NetworkThread_R() override;

    std::atomic<bool> stop{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> idle{true}; // the socket has sent everything handed to it
    std::atomic<bool> connectFailed{false}; // sticky for the thread's life

    // Ends an idle wait at once (a packet was queued or taken, or stop set).
    void Wake() { wake.Set(); }

protected:
    void run() override;

private:
    bool Connect();
    int ReadFrames();
    void SendFrame(const QByteArray& frame);
    void DropSocket();
    // A frame cut off by a lost link is not joined to the next link's bytes.
    void ForgetPartialFrame();

    Connection_TCP_Relay* owner; // not owned
    QHostAddress host;
    quint16 port;
    std::unique_ptr<QTcpSocket> socket;
    WakeEvent wake;
    RelayFrameReader frames;
};
