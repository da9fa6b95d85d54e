/*
 * Gives tests a local HTTP server whose behaviour is fixed by a Mode. The constructor starts the
 * worker thread and waits for its port. The worker takes one connection at a time, reads the
 * request, stores it under the mutex, raises the request count and then plays out the mode until
 * the client leaves, the answer is sent or stop is set. Sockets are used on the worker thread
 * alone, through blocking waits, so no event loop is needed.
 */
#pragma once

#include "support/testtime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <mutex>
#include <thread>

// A minimal HTTP/1.1 peer on 127.0.0.1 in a thread of its own (the
// connection's requests block their caller). It records each request whole
// and then answers, stays silent, trickles a byte every 300 ms (well within the
// transfer time-out) or sends
// without end, as the test asks.
class HttpTestServer
{
public:
    enum class Mode
    {
        Answer,
        Silent,
        Trickle,
        Flood,            // announces 100 MB and sends without end
        FloodUnannounced, // sends without end and without a length
    };

    explicit HttpTestServer(Mode mode_, QByteArray answerBody = "{\"ok\":true}")
        : mode(mode_), body(std::move(answerBody)), worker([this] { Run(); })
    {
        // Port 0 stands for "not listening". After a failed listen or 10 seconds without a result
        // the object still exists with port 0, so callers check Port() before use.
        WaitUntil([this] { return port.load() != 0 || failed.load(); }, 10000);
    }
    ~HttpTestServer()
    {
        // Must come before the join: the worker's loops end only on this flag or a lost
        // connection. Their waits are short, so they notice it quickly.
        stop.store(true);
        worker.join();
    }

    quint16 Port() const { return port.load(); }
    QByteArray Address() const { return "127.0.0.1:" + QByteArray::number(Port()); }
    int Requests() const { return requests.load(); }
    bool ClientClosed() const { return clientClosed.load(); }
    QByteArray LastRequest() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lastRequest;
    }

private:
    void Run()
    {
        QTcpServer server;
        // Asking for port 0 lets the system pick a free one, so servers in parallel test runs do
        // not collide.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            failed.store(true);
            return;
        }
        port.store(server.serverPort());
        while (!stop.load()) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            // The server is the parent of the sockets it hands out. Without this, both it and the
            // unique_ptr would own the socket.
            socket->setParent(nullptr);
            Serve(*socket);
        }
    }

    // Reads the head and a body of Content-Length bytes.
    QByteArray ReadRequest(QTcpSocket& socket)
    {
        QByteArray got;
        int headEnd = -1;
        qint64 length = 0;
        while (!stop.load() && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(50);
            got += socket.readAll();
            // The head may arrive in pieces, so the search runs over all bytes so far; once found,
            // it is not parsed again. Without a Content-Length the length stays 0 and the request
            // is complete at the blank line.
            if (headEnd < 0 && (headEnd = got.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray& line : got.left(headEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
            }
            // With the head ending at offset 100 and a length of 21, this needs 100 + 4 + 21 = 125
            // bytes.
            if (headEnd >= 0 && got.size() >= headEnd + 4 + length)
                break;
        }
        return got;
    }

    void Serve(QTcpSocket& socket)
    {
        const QByteArray request = ReadRequest(socket);
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastRequest = request;
        }
        // Raised after the request is stored, so a test that sees the new count also finds the
        // request in LastRequest().
        ++requests;
        QElapsedTimer beat;
        beat.start();
        switch (mode) {
        case Mode::Answer:
            socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            break;
        case Mode::Trickle:
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            break;
        case Mode::Flood:
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\nConnection: close\r\n\r\n");
            break;
        case Mode::FloodUnannounced:
            socket.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            break;
        case Mode::Silent:
            break;
        }
        const QByteArray block(64 * 1024, 'f');
        while (!stop.load() && socket.state() == QAbstractSocket::ConnectedState) {
            if (mode == Mode::Trickle && beat.elapsed() >= 300) {
                socket.write("x");
                beat.restart();
            }
            // A new block is queued only while less than one is waiting, which keeps the unsent
            // data under 128 KB however slowly the client reads.
            if ((mode == Mode::Flood || mode == Mode::FloodUnannounced) && socket.bytesToWrite() < block.size())
                socket.write(block);
            socket.waitForBytesWritten(10);
            // Only an answered request ends the connection from this side; the other modes hold it
            // until the client goes or the server is stopped.
            if (mode == Mode::Answer && socket.bytesToWrite() == 0)
                break;
            socket.waitForReadyRead(10);
            socket.readAll();
        }
        // Tested before the server's own disconnect below, which would otherwise look like the
        // client leaving.
        if (socket.state() != QAbstractSocket::ConnectedState)
            clientClosed.store(true);
        socket.disconnectFromHost();
        // Qt does not allow waiting for a disconnect on a socket that is already unconnected.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
    }

    const Mode mode;
    const QByteArray body;
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::atomic<quint16> port{0};
    std::atomic<int> requests{0};
    std::atomic<bool> clientClosed{false};
    mutable std::mutex mutex;
    QByteArray lastRequest;
    std::thread worker; // last: starts once everything above exists
};
