/*
 * Runs one relay link on a thread of its own. Each pass of run() connects if needed, sends at most
 * one outgoing packet as a frame, then reads until the socket has no more or the owner's incoming
 * list is full, and waits for traffic or a wake when nothing moved. The socket and the frame
 * reader belong to run() and the methods it calls; the owner acts through the atomic flags and
 * Wake(). DropSocket() serves both a lost link and the end of the thread.
 */
#include "connections/networkthread_r.h"

#include "connections/connection_tcp_relay.h"
#include "connections/connectiontrace.h"
#include "connections/socketwait.h"

#include <QDebug>
#include <QTcpSocket>

namespace {

constexpr int kRelayReadPiece = 1024;
constexpr int kRelayConnectWaitMs = 1500;
constexpr int kRelayRetryMs = 100;
// An idle wait ends on traffic or a wake; this only bounds how late a
// dropped link is noticed when the socket reports nothing.
constexpr int kRelayIdleWaitMs = 100;

QString RelayHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

NetworkThread_R::NetworkThread_R(Connection_TCP_Relay* owner_, const QHostAddress& host_, quint16 port_)
    : owner(owner_), host(host_), port(port_)
{
}

NetworkThread_R::~NetworkThread_R() = default;

void NetworkThread_R::DropSocket()
{
    if (socket) {
        // On stop, frames already written get up to half a second to leave; a lost link fails the
        // state test and is closed at once.
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(500);
        if (socket->isOpen())
            socket->close();
        socket.reset();
    }
    connected.store(false);
    ForgetPartialFrame();
}

void NetworkThread_R::ForgetPartialFrame()
{
    // Asked before Reset(), which sets it back to 0. It is 0 as well when the link broke inside a
    // header.
    const int announced = frames.ExpectedLength();
    const int held = frames.Reset();
    if (held > 0)
        qWarning().noquote() << QStringLiteral("Relay frame cut off by the lost link: %1 bytes of a frame announcing %2 dropped")
                                    .arg(held)
                                    .arg(announced);
}

bool NetworkThread_R::Connect()
{
    // Stop counts as success here, so that run() skips the retry pause and reaches its own stop
    // check.
    if (stop.load() || (socket && socket->state() == QAbstractSocket::ConnectedState))
        return true;
    connected.store(false);
    if (!socket)
        socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, port, QIODevice::ReadWrite);
    if (!stop.load())
        socket->waitForConnected(kRelayConnectWaitMs);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ForgetPartialFrame();
    } else {
        qWarning().noquote() << "Relay connect failed:" << SocketErrorName(*socket);
        switch (socket->error()) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::NetworkError:
            // Only these four errors raise the flag; others are just logged and retried.
            connectFailed.store(true);
            break;
        default:
            break;
        }
        socket->abort(); // the next attempt starts from scratch
    }
    connected.store(socket->state() == QAbstractSocket::ConnectedState);
    return connected.load();
}

void NetworkThread_R::SendFrame(const QByteArray& frame)
{
    if (ConnectionTracing())
        ConnectionTrace(QStringLiteral("O:") + RelayHex(frame));
    // The socket buffers what it is given and this thread runs no event loop, so the short wait is
    // what gets the bytes moving; run() pushes on whatever is left.
    const qint64 written = socket->write(frame);
    if (written >= 0)
        socket->waitForBytesWritten(1);
    if (written < 0 || socket->state() != QAbstractSocket::ConnectedState) {
        qWarning().noquote() << "Socket write error:" << socket->errorString();
        DropSocket();
    }
}

int NetworkThread_R::ReadFrames()
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        DropSocket();
        return 0;
    }
    // Packets the caller has not taken hold the reading back.
    if (owner->IncomingFull())
        return 0;
    // A zero wait fetches arrived bytes without blocking. A close by the peer shows as a state
    // change, which the next pass of run() handles.
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(0))
        return 0;
    int total = 0;
    char piece[kRelayReadPiece];
    for (;;) {
        // Want() keeps a read from crossing the end of a header or payload, so one read completes
        // at most one packet and the full check below comes between packets. A 2000-byte payload
        // takes reads of at most 3, 1024 and 976 bytes.
        const qint64 got = socket->read(piece, std::min(frames.Want(), kRelayReadPiece));
        if (got <= 0)
            break;
        total += static_cast<int>(got);
        frames.Feed(piece, static_cast<int>(got), [this](RelayPacket&& packet) { owner->PutIncoming(std::move(packet)); });
        if (ConnectionTracing())
            ConnectionTrace(QStringLiteral("  I:") + RelayHex(QByteArray(piece, static_cast<int>(got))));
        if (owner->IncomingFull())
            break;
    }
    return total;
}

void NetworkThread_R::run()
{
    QByteArray frame;
    frame.reserve(RelayFrameReader::HeaderSize + Connection_TCP_Relay::MaxPayload);
    while (!stop.load()) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            if (socket)
                DropSocket();
            if (!Connect()) {
                wake.Wait(kRelayRetryMs); // ends early on stop
                continue;
            }
            if (stop.load())
                break;
        }

        bool moved = false;
        RelayPacket packet;
        if (owner->TakeOutgoing(packet)) {
            idle.store(false);
            moved = true;
            if (socket) {
                const int n = packet.payload.size();
                frame.resize(0);
                frame.append(static_cast<char>(packet.type));
                // The length goes high byte first, as Feed() reads it: 300 becomes 0x01 0x2C.
                frame.append(static_cast<char>((n >> 8) & 0xFF));
                frame.append(static_cast<char>(n & 0xFF));
                frame.append(packet.payload);
                SendFrame(frame);
            }
        }
        if (socket && socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(0);
        // Idle returns only once the socket's queue is empty; if a link drops while it is false,
        // it stays false until a new socket is connected.
        if (socket && !idle.load() && socket->bytesToWrite() == 0)
            idle.store(true);

        if (ReadFrames() > 0)
            moved = true;
        if (!moved)
            WaitForSocketOrWake(socket.get(), wake, !owner->IncomingFull(), kRelayIdleWaitMs);
    }
    DropSocket();
}
