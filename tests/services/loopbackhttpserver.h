/*
 * Serves canned replies from inside the test's own thread, so requests are answered only while
 * that thread runs its event loop. Set fills the table of answers, which is read when a request
 * arrives, so a test can change an answer between two requests. Serve collects the bytes of each
 * socket until the headers are complete, logs the path, then replies and closes.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP/1.1 server on 127.0.0.1 for the update check: each path
// answers with a status and a body, or never answers at all. It logs the
// paths asked for. One request per connection.
class LoopbackHttpServer : public QObject
{
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool silent = false;  // accept the request and never answer
    };

    LoopbackHttpServer()
    {
        // Port 0 lets the system choose a free port, which Base() then reports.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            }
        });
    }

    bool IsListening() const { return server_.isListening(); }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void Set(const QString& path, const Answer& answer) { answers_[path] = answer; }
    const QStringList& Requests() const { return requests_; }

private:
    void Serve(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so its bytes are kept per socket until the blank
        // line that ends the headers.
        QByteArray& pending = pending_[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> first = pending.left(pending.indexOf("\r\n")).split(' ');
        const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
        // Logged before the silent case returns, so unanswered requests count too.
        requests_ << path;
        pending.clear();
        const Answer answer = answers_.value(path, Answer{404, "not here"});
        if (answer.silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
        reply += "Content-Type: application/json\r\nConnection: close\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
        reply += answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QString, Answer> answers_;
    QMap<QTcpSocket*, QByteArray> pending_;
    QStringList requests_;
};
