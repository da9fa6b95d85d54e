/*
 * Answers one request per connection: the first full line is checked for its prefix, the path
 * after it goes to the handler, and the reply is written before the socket closes. Nothing arrives
 * until Listen has succeeded. The handler runs inside the socket's signal, so the sender waits for
 * its answer until it returns.
 */
#include "app/instanceserver.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// A request is a prefix and a path; anything longer is not one.
constexpr int kMaxRequest = 64 * 1024;
}

InstanceServer::InstanceServer(const QString& serverName, FileHandler handler, QObject* parent)
    : QObject(parent), name_(serverName), handler_(std::move(handler)), server_(new QLocalServer(this))
{
    // Has to be set before listen, which applies it when it creates the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(QString* error)
{
    QLocalServer::removeServer(name_);
    if (server_->listen(name_))
        return true;
    if (error)
        *error = server_->errorString();
    return false;
}

bool InstanceServer::IsListening() const { return server_->isListening(); }

void InstanceServer::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The server owns its sockets as children; without this, finished ones would pile up until
        // it is destroyed.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable())
            OnReadyRead(socket);
    }
}

void InstanceServer::OnReadyRead(QLocalSocket* socket)
{
    // An unfinished line stays buffered for the next readyRead, up to 65536 bytes.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequest).chopped(1);
    if (!line.startsWith(LoadFilePrefix())) {
        qWarning() << "Instance request not understood";
        socket->disconnectFromServer();
        return;
    }
    const QString path = QString::fromUtf8(line.mid(LoadFilePrefix().size()));
    // Without a handler the answer is "!", as when busy.
    const bool taken = handler_ && handler_(path);
    socket->write(taken ? "OK" : "!");
    socket->flush();
    socket->disconnectFromServer();
}
