#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The running copy's end of the hand-over: a local socket, reachable only by
// this user, on which a second start sends "LOADFILE:" and a path (one line).
// The answer is "OK" when the handler took the file and "!" when it is busy.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    // Answers whether the file was taken (false: busy).
    using FileHandler = std::function<bool(const QString& path)>;

    InstanceServer(const QString& serverName, FileHandler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Removes a socket left by a copy that ended without cleaning up, then
    // listens. False with the reason in `error` when listening fails.
    bool Listen(QString* error = nullptr);
    bool IsListening() const;

    static QByteArray LoadFilePrefix() { return QByteArrayLiteral("LOADFILE:"); }

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QString name_;
    FileHandler handler_;
    QLocalServer* server_ = nullptr;
};
