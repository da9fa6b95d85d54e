#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A network camera on 127.0.0.1 as the HTTP exchanges describe it: GET of a
// path, one reply per connection. Each path has a scripted answer that can
// misbehave: another status, a body cut short, a late answer, or none at
// all (the connection stays open, saying nothing).
class NetCameraPeer : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        int delayMs = 0;      // waits this long before answering
        bool silent = false;  // never answers
        bool cutShort = false; // promises more bytes than it sends, then closes
        bool held = false;    // answers only when Release() is called
    };

    NetCameraPeer();
    ~NetCameraPeer() override;

    quint16 Port() const { return server_.serverPort(); }
    void Set(const QString& path, const Answer& answer) { answers_[path] = answer; }
    // Paths asked for, in order.
    QStringList requests;
    int Count(const QString& path) const { return int(requests.count(path)); }
    // Answers the held requests now.
    void Release();

private:
    void OnConnection();
    void OnData(QTcpSocket* socket);
    void Reply(QTcpSocket* socket, const Answer& answer);

    QTcpServer server_;
    QHash<QString, Answer> answers_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<QPair<QPointer<QTcpSocket>, Answer>> held_;
};
