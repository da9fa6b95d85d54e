#include "app/commandportinbox.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <unistd.h>

#include <algorithm>

#include "app/commanddatagram.h"
#include "app/commandkey.h"
#include "platform/udpowner.h"

namespace {

// A datagram from one of this host's own addresses comes from a program
// here, whose owner the kernel can name; one from another host has none
// (it reaches the port only when the user opted in to every address).
bool InboxSenderIsThisHost(const QHostAddress& sender)
{
    if (sender.isLoopback())
        return true;
    const QHostAddress ipv4(sender.toIPv4Address());
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        if (own.isEqual(sender, QHostAddress::TolerantConversion) || (!ipv4.isNull() && own == ipv4))
            return true;
    return false;
}

} // namespace

CommandPortInbox::CommandPortInbox(QUdpSocket* socket, QByteArray key, QObject* parent)
    : QObject(parent), socket(socket), key(std::move(key))
{
    connect(socket, &QUdpSocket::readyRead, this, &CommandPortInbox::Take);
}

bool CommandPortInbox::FromThisUser(quint16 senderPort) const
{
    const std::optional<uint> owner = ownerLookup ? ownerLookup(senderPort) : UdpPortOwnerUid(senderPort);
    return owner && *owner == uint(::getuid());
}

void CommandPortInbox::Drop(const QString& why, quint16 senderPort)
{
    qDebug().noquote() << QStringLiteral("Command port: datagram from port %1 dropped: %2").arg(senderPort).arg(why);
    if (dropNotice)
        dropNotice(why);
}

void CommandPortInbox::Take()
{
    while (queue.size() < kMaxQueued && socket->hasPendingDatagrams()) {
        Item item;
        const qint64 size = socket->pendingDatagramSize();
        QByteArray datagram;
        if (size > kMaxDatagram) {
            // Taken off the queue unread.
            char none = 0;
            socket->readDatagram(&none, 0, &item.sender, &item.senderPort);
            item.tooLong = true;
            item.size = size;
        } else {
            datagram.resize(int(std::max<qint64>(size, 0)));
            const qint64 got = socket->readDatagram(datagram.data(), datagram.size(), &item.sender, &item.senderPort);
            if (got <= 0)
                continue;
            datagram.resize(int(got));
        }
        // The owner first, while the sender may still hold its socket.
        const bool local = InboxSenderIsThisHost(item.sender);
        const bool socketOurs = local && FromThisUser(item.senderPort);
        QByteArray given;
        const bool keyed = !item.tooLong && CommandKey::Split(datagram, given, item.command);
        if (keyed && !CommandKey::Matches(given, key)) {
            Drop(tr("it carried a wrong command key"), item.senderPort);
            continue;
        }
        if (local && !keyed && !socketOurs) {
            Drop(tr("its sender could not be shown to be a program of this user"), item.senderPort);
            continue;
        }
        // The room for a key line is no room for a longer command.
        if (!item.tooLong && item.command.size() > CommandDatagram::MaxSize) {
            item.tooLong = true;
            item.size = item.command.size();
            item.command.clear();
        }
        queue.append(item);
    }
}
