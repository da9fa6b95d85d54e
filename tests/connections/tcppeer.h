#pragma once

#include "support/testtime.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// The machine's or bridge's side of a TCP link in the tests: a listener on
// 127.0.0.1 with an ephemeral port and the socket it accepted last.
class TcpTestPeer
{
public:
    bool Listen() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return server.serverPort(); }

    // Waits for the next connection; the previous one is dropped.
    bool Accept()
    {
        peer.reset();
        if (!server.hasPendingConnections() && !server.waitForNewConnection(TestBound(10000)))
            return false;
        peer.reset(server.nextPendingConnection());
        if (peer)
            peer->setParent(nullptr);
        return peer != nullptr;
    }

    // Waits until n bytes came (or the bound passed); returns what came.
    QByteArray ReadExactly(int n, int boundMs = 10000)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (peer && got.size() < n && timer.elapsed() < TestBound(boundMs)) {
            if (peer->bytesAvailable() == 0)
                peer->waitForReadyRead(50);
            got += peer->read(n - got.size());
        }
        return got;
    }

    void Send(const QByteArray& bytes)
    {
        peer->write(bytes);
        while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(TestBound(5000))) {
        }
    }

    void Drop()
    {
        // An orderly close: what was sent still arrives before the end.
        if (peer) {
            peer->disconnectFromHost();
            if (peer->state() != QAbstractSocket::UnconnectedState)
                peer->waitForDisconnected(TestBound(2000));
            peer.reset();
        }
    }

    QTcpSocket* Socket() { return peer.get(); }
    QTcpServer server;

private:
    std::unique_ptr<QTcpSocket> peer;
};
