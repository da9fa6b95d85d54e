#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QUdpSocket;

// The command port's datagrams, taken the moment they arrive: whose they
// are is settled then, while a script that sent one and ends at once may
// still hold its socket. A datagram of this user (its sender's socket is
// this user's, or it starts with the user's key line) waits in the queue
// for the status tick; any other is dropped here, unanswered. A datagram
// whose owner cannot be established is never taken.
class CommandPortInbox : public QObject
{
    Q_OBJECT

public:
    // Datagrams longer than this are taken off unread (and answered "?"):
    // the longest command and a key line.
    static constexpr int kMaxDatagram = 4096 + 128;
    // At most this many wait; the rest stay in the socket until there is
    // room (a flood cannot grow the queue).
    static constexpr int kMaxQueued = 64;

    struct Item
    {
        QByteArray command;  // the datagram, without its key line
        bool tooLong = false;
        qint64 size = 0;     // of a datagram too long to read
        QHostAddress sender;
        quint16 senderPort = 0;
    };

    // Who owns the socket bound to a local port; unset asks the kernel.
    using OwnerLookup = std::function<std::optional<uint>(quint16 senderPort)>;

    // Reads from `socket` (not owned) whenever it has datagrams. `key` is
    // the user's command key (empty: no key line is accepted).
    CommandPortInbox(QUdpSocket* socket, QByteArray key, QObject* parent = nullptr);

    void SetOwnerLookup(OwnerLookup lookup) { ownerLookup = std::move(lookup); }
    // Told once for every datagram dropped, with the reason (for the
    // window's status line).
    void SetDropNotice(std::function<void(const QString&)> notice) { dropNotice = std::move(notice); }

    // Takes what the socket holds, up to the room in the queue.
    void Take();
    bool IsEmpty() const { return queue.isEmpty(); }
    Item TakeFirst() { return queue.takeFirst(); }

private:
    // The owner's verdict for a datagram from a program on this host: its
    // socket's owner, when every socket bound to that port is one user's.
    bool FromThisUser(quint16 senderPort) const;
    void Drop(const QString& why, quint16 senderPort);

    QUdpSocket* socket;
    QByteArray key;
    OwnerLookup ownerLookup;
    std::function<void(const QString&)> dropNotice;
    QList<Item> queue;
};
