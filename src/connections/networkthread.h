#pragma once

#include "connections/wakeevent.h"

#include <QHostAddress>
#include <QThread>

#include <atomic>
#include <memory>

class QTcpSocket;
class RingBuffer;

// Owns the socket of a TCP connection and moves bytes between it and the
// connection's two rings: at most 256 bytes out per pass, everything that
// came in. Connects with a 1500 ms wait, again 100 ms after each failed
// attempt and whenever the link drops.
class NetworkThread : public QThread
{
    Q_OBJECT
public:
    NetworkThread(const QHostAddress& host, quint16 port, RingBuffer* receiveRing, RingBuffer* sendRing);
    ~NetworkThread() override;

    std::atomic<bool> stop{false};
    std::atomic<bool> connected{false};
    std::atomic<quint64> losses{0}; // links lost so far

    void Wake() { wake.Set(); }

    static constexpr int WritePiece = 256;

protected:
    void run() override;

private:
    bool Connect();
    void WritePieceOut(int n);
    int ReadSocket();
    // The link is gone: close the socket and throw away what was queued for
    // it, so that nothing of a broken stream reaches the next link.
    void LoseSocket();

    QHostAddress host;
    quint16 port;
    RingBuffer* receiveRing; // the owner's
    RingBuffer* sendRing;    // the owner's
    std::unique_ptr<QTcpSocket> socket;
    std::unique_ptr<char[]> transfer;
    WakeEvent wake; // set by the send ring and by the owner
};
