/*
 * Plays the device's HTTP side with blocking sockets on one worker thread, while the test sets
 * replies and reads the record from its own thread. The worker listens, then reads, records and
 * answers one connection at a time, so a held request also holds back those that come after it.
 * The state both sides touch is guarded by one mutex, and one condition variable announces its
 * changes: the port, a new target, a hold, a release and the stop.
 */
#pragma once

#include "support/testtime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// A Cubiio device on 127.0.0.1: an HTTP/1.1 peer in a thread of its own that
// answers each path with the body the test set (by default
// {"success": true}), records every request target ("/pos",
// "/motor-move?p=…") and the body of each upload, and can hold the answer
// to one path until the test releases it (a device that answers late).
class CubiioPeer
{
public:
    CubiioPeer() : worker([this] { Run(); })
    {
        // Waits for the worker to listen, so that Address() has a real port once the constructor
        // returns. If listening fails the port stays 0.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(TestBound(10000)),
                         [this] { return port != 0 || failed; });
    }
    ~CubiioPeer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex, so that a worker about to wait in Serve() cannot miss it; a
            // request still held is let go too, and the join can return.
            stop = true;
        }
        changed.notify_all();
        worker.join();
    }

    QByteArray Address() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return "127.0.0.1:" + QByteArray::number(port);
    }
    void SetReply(const QByteArray& path, const QByteArray& body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        replies.insert(path, body);
    }
    // The next request for `path` waits until Release().
    void Hold(const QByteArray& path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Serve() compares this with the path without its leading slash and query, so pass "pos",
        // not "/pos". A second call replaces the first path.
        held = path;
        holding = false;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held.clear();
        }
        changed.notify_all();
    }
    // Whether a held request has arrived and waits.
    bool Holding() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return holding;
    }
    QList<QByteArray> Targets() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return targets;
    }
    bool Received(const QByteArray& target) const { return Targets().contains(target); }
    QByteArray LastUpload() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lastUpload;
    }
    bool WaitFor(const QByteArray& target, int timeoutMs = 30000) const
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Looks at the whole record first, so a target that arrived before the call counts at
        // once.
        return changed.wait_for(lock, std::chrono::milliseconds(TestBound(timeoutMs)),
                                [&] { return targets.contains(target); });
    }

private:
    void Run()
    {
        QTcpServer server;
        // Port 0 lets the system pick a free one, so peers in parallel tests do not collide.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            std::lock_guard<std::mutex> lock(mutex);
            failed = true;
            changed.notify_all();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            port = server.serverPort();
        }
        changed.notify_all();
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stop)
                    return;
            }
            // The short wait bounds how long the loop takes to notice `stop`.
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            // The server is the parent of the sockets it hands out; without it the unique_ptr is
            // the only owner.
            socket->setParent(nullptr);
            Serve(*socket);
        }
    }

    QByteArray ReadRequest(QTcpSocket& socket)
    {
        QByteArray got;
        int headEnd = -1;
        qint64 length = 0;
        QElapsedTimer timer;
        timer.start();
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < TestBound(10000)) {
            socket.waitForReadyRead(20);
            got += socket.readAll();
            // The head is parsed once, when its blank line has arrived; without a Content-Length
            // the body counts as empty.
            if (headEnd < 0 && (headEnd = got.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray& line : got.left(headEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank line's CR LF CR LF: with the head ending at 100 and a length of
            // 20, the request is complete at 124 bytes.
            if (headEnd >= 0 && got.size() >= headEnd + 4 + length)
                break;
        }
        return got;
    }

    void Serve(QTcpSocket& socket)
    {
        const QByteArray request = ReadRequest(socket);
        const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
        // A connection that sent no request line is dropped without an answer or a record.
        if (first.size() < 2)
            return;
        const QByteArray target = first[1];
        // For "/motor-move?p=1" the record keeps the whole target, while holds and replies go by
        // "motor-move".
        QByteArray path = target.mid(1);
        const int query = path.indexOf('?');
        if (query >= 0)
            path.truncate(query);
        QByteArray body;
        {
            std::unique_lock<std::mutex> lock(mutex);
            targets << target;
            if (path == "upload")
                lastUpload = request.mid(request.indexOf("\r\n\r\n") + 4);
            changed.notify_all();
            if (!held.isEmpty() && path == held) {
                holding = true;
                changed.notify_all();
                // Waiting gives up the mutex, so the test can still call Holding(), SetReply() and
                // Release() meanwhile.
                changed.wait(lock, [this] { return stop || held.isEmpty(); });
                holding = false;
            }
            // Looked up after the hold, so a reply set while the request waited is the one sent.
            body = replies.value(path, "{\"success\": true}");
        }
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // This thread runs no event loop; the bytes leave only while a wait call drives the
        // socket.
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForBytesWritten(20);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stop = false;
    bool failed = false;
    bool holding = false;
    quint16 port = 0;
    QByteArray held;
    QMap<QByteArray, QByteArray> replies;
    QList<QByteArray> targets;
    QByteArray lastUpload;
    std::thread worker; // last: starts once everything above exists
};
