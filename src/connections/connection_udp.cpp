/*
 * Exchanges datagrams with one controller through a socket that exists only while the connection
 * is open, so the socket pointer itself is the open state. Ports and host address are set first;
 * Open then binds the local port, Write sends to the stored host and remote port, and Read hands
 * back one matching datagram per call. Setting the address drops the socket, so the connection has
 * to be opened again afterwards. Read does not wait for data: it looks only at what is already
 * queued.
 */
#include "connections/connection_udp.h"

#include "connections/connectiontrace.h"
#include "devicecore/connectiontypeinfo.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QUdpSocket>

namespace {

QString UdpHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// IPv4 peers may be reported as IPv4-mapped IPv6 addresses by a dual-stack
// socket; compare them as what they are.
bool SameUdpHost(const QHostAddress& a, const QHostAddress& b)
{
    // Until a valid address is set the configured host is null, and then no sender matches.
    if (a.isNull() || b.isNull())
        return false;
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

Connection_UDP::Connection_UDP() = default;

Connection_UDP::~Connection_UDP() = default;

// An open socket keeps the local port it was bound to until it is closed and opened again; the
// remote port is read by each Write and so applies at once.
void Connection_UDP::SetPorts(quint16 local, quint16 remote)
{
    localPort = local;
    remotePort = remote;
}

QString Connection_UDP::NormaliseAddressText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    QString joined;
    for (int i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        while (part.size() > 1 && part.startsWith(QLatin1Char('0')))
            part.remove(0, 1);
        joined += part;
        if (i < 3 && i + 1 < parts.size())
            joined += QLatin1Char('.');
    }
    return joined;
}

void Connection_UDP::SetHostAddress(const QString& address)
{
    socket.reset();
    hostAddress = QHostAddress(NormaliseAddressText(address.trimmed()));
    if (localPort == 0)
        qWarning() << "Connection failed - ports not set";
}

void Connection_UDP::SetHostAddress(const QString& address, quint16 port)
{
    remotePort = port;
    SetHostAddress(address);
}

int Connection_UDP::GetTypeKey() const
{
    return kConnUDP;
}

bool Connection_UDP::IsOpen() const
{
    return socket != nullptr;
}

void Connection_UDP::Open()
{
    if (socket)
        return;
    // The socket becomes the member only after a successful bind, so IsOpen is never true for an
    // unbound one.
    auto fresh = std::make_unique<QUdpSocket>();
    // Not shared: a second program on the same port would take some of the
    // controller's answers.
    if (!fresh->bind(QHostAddress::Any, localPort, QAbstractSocket::DontShareAddress)) {
        qWarning().noquote() << "Connection failed" << fresh->errorString();
        return;
    }
    socket = std::move(fresh);
}

// Retries the bind about every 15 ms, blocking the calling thread, until it succeeds or the time
// is up. UDP has no handshake, so true says only that the local port is bound, not that a
// controller answers.
bool Connection_UDP::OpenAndWait(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (IsOpen())
            break;
        Open();
        if (!IsOpen())
            QThread::msleep(15);
    }
    return IsOpen();
}

void Connection_UDP::Close()
{
    socket.reset();
}

int Connection_UDP::Write(const char* data, int length)
{
    if (!socket || length < 0)
        return 0;
    if (ConnectionTracing())
        ConnectionTrace(QStringLiteral("O:") + UdpHex(QByteArray(data, length)));
    // The datagram is handed to the system at once (nothing is buffered
    // here), so the result of the send is the whole answer.
    const qint64 sent = socket->writeDatagram(data, length, hostAddress, remotePort);
    // A failed send is reported as 0 bytes, the same answer as for a closed connection; callers
    // never see a negative count.
    if (sent < 0) {
        qWarning().noquote() << "UDP write failed:" << socket->errorString() << "-" << length << "bytes not sent";
        return 0;
    }
    return static_cast<int>(sent);
}

bool Connection_UDP::Read(QByteArray& buffer)
{
    if (!socket)
        return false;
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        // Bounded by the protocol: a datagram never exceeds MaxDatagram.
        QByteArray datagram(static_cast<int>(qBound<qint64>(0, size, MaxDatagram)), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 got = socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (got < 0) {
            qWarning().noquote() << "UDP read failed:" << socket->errorString();
            return false;
        }
        datagram.truncate(static_cast<int>(got));
        bool isV4 = false;
        const quint32 v4 = sender.toIPv4Address(&isV4);
        if (isV4)
            sender = QHostAddress(v4);
        if (!SameUdpHost(sender, hostAddress)) {
            ConnectionTrace(QStringLiteral("UDP datagram from %1:%2 dropped (not the controller): %3 bytes")
                                .arg(sender.toString())
                                .arg(senderPort)
                                .arg(got));
            // The loop goes on to the next queued datagram, so a stray one does not hide an answer
            // waiting behind it.
            continue;
        }
        // Appended, so bytes the caller left in the buffer stay in front; further datagrams wait
        // for the next call.
        buffer.append(datagram);
        if (ConnectionTracing())
            ConnectionTrace(QStringLiteral("I:") + UdpHex(buffer));
        return true;
    }
    return false;
}

bool Connection_UDP::ReadLine(QByteArray&)
{
    return false;
}
