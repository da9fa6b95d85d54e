/*
 * Answers HTTP requests on a loopback port from a table of scripted replies. Bytes of each
 * connection gather in pending_ until the headers are complete; then the path is logged in
 * requests and looked up in answers_. The reply goes out at once, after a timer, on Release(), or
 * not at all. All of it is driven by Qt signals, so the thread needs a running event loop.
 */
#include "netcamerapeer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

NetCameraPeer::NetCameraPeer()
{
    // Port 0 lets the system choose a free port, which Port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &NetCameraPeer::OnConnection);
}

NetCameraPeer::~NetCameraPeer()
{
    server_.close();
}

void NetCameraPeer::OnConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void NetCameraPeer::OnData(QTcpSocket* socket)
{
    QByteArray& got = pending_[socket];
    got += socket->readAll();
    if (!got.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> first = got.left(got.indexOf("\r\n")).split(' ');
    // `got` refers into pending_ and must not be used after this; the request line was copied out
    // before.
    pending_.remove(socket);
    const QString path = first.size() >= 2 ? QString::fromLatin1(first[1]) : QString();
    requests << path;
    Answer answer;
    if (answers_.contains(path))
        answer = answers_.value(path);
    else
        answer.status = 404;
    if (answer.silent)
        return;
    if (answer.held) {
        held_.append({QPointer<QTcpSocket>(socket), answer});
        return;
    }
    if (answer.delayMs > 0) {
        // The client may give up and its socket be deleted before the timer fires; the guard then
        // reads null.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(answer.delayMs, this, [this, guard, answer] {
            if (guard)
                Reply(guard, answer);
        });
        return;
    }
    Reply(socket, answer);
}

void NetCameraPeer::Release()
{
    const auto held = held_;
    held_.clear();
    for (const auto& h : held)
        if (h.first)
            Reply(h.first, h.second);
}

void NetCameraPeer::Reply(QTcpSocket* socket, const Answer& answer)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + (answer.status == 200 ? " OK" : " Not Found") + "\r\n";
    // A cut-short body of 100 bytes promises 210, so the client sees the connection close too
    // early.
    const qint64 length = answer.cutShort ? answer.body.size() * 2 + 10 : answer.body.size();
    head += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + answer.body);
    socket->flush();
    // Closes only after the written bytes have gone out.
    socket->disconnectFromHost();
}
