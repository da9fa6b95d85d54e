#include "connections/networkthread.h"

#include "connections/connectiontrace.h"
#include "connections/ringbuffer.h"
#include "connections/socketwait.h"

#include <QDebug>
#include <QTcpSocket>

#include <algorithm>

namespace {

constexpr int kTcpReadPiece = 1024;
constexpr int kTcpConnectWaitMs = 1500;
constexpr int kTcpRetryMs = 100;
constexpr int kTcpIdleWaitMs = 100;
constexpr int kTcpFullRingWaitMs = 5; // the reader frees room without telling
// After a lost link the connection stays closed this long before it
// connects again, so that a writer who looks at IsOpen() now and then (a
// G-code stream checks every pass) learns of the loss even when the machine
// is back at once: the bytes in flight when the link went are gone, and the
// stream they belonged to must not go on as if whole.
constexpr int kTcpLostHoldMs = 250;

QString TcpHex(const char* data, int n)
{
    return QString::fromLatin1(QByteArray(data, n).toHex(' '));
}

} // namespace

NetworkThread::NetworkThread(const QHostAddress& host_, quint16 port_, RingBuffer* receiveRing_,
                             RingBuffer* sendRing_)
    : host(host_), port(port_), receiveRing(receiveRing_), sendRing(sendRing_)
{
}

NetworkThread::~NetworkThread() = default;

bool NetworkThread::Connect()
{
    connected.store(false);
    socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, port, QIODevice::ReadWrite);
    if (!stop.load())
        socket->waitForConnected(kTcpConnectWaitMs);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket.reset();
        return false;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A new link starts clean: a write that slipped in as the old one went
    // belongs to the broken stream.
    sendRing->Clear();
    connected.store(true);
    return true;
}

void NetworkThread::LoseSocket()
{
    if (socket) {
        if (socket->isOpen())
            socket->close();
        socket.reset();
    }
    connected.store(false);
    losses.fetch_add(1);
    const int dropped = sendRing->Count();
    sendRing->Clear();
    qWarning().noquote() << QStringLiteral("TCP link lost; %1 queued bytes dropped").arg(dropped);
    wake.Wait(kTcpLostHoldMs); // ends early on stop
}

void NetworkThread::WritePieceOut(int n)
{
    const int m = sendRing->Read(transfer.get(), std::min(WritePiece, n));
    if (m <= 0)
        return;
    if (ConnectionTracing())
        ConnectionTrace(QStringLiteral("O:") + TcpHex(transfer.get(), m));
    const qint64 written = socket->write(transfer.get(), m);
    if (written >= 0)
        socket->waitForBytesWritten(1);
    if (written < 0 || socket->state() != QAbstractSocket::ConnectedState) {
        qWarning().noquote() << "Socket write error:" << socket->errorString();
        LoseSocket();
    }
}

int NetworkThread::ReadSocket()
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        if (socket)
            LoseSocket();
        return 0;
    }
    if (receiveRing->FreeRoom() == 0)
        return 0;
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(0)) {
        // The peer may have closed: that shows as a state change here.
        if (socket->state() != QAbstractSocket::ConnectedState)
            LoseSocket();
        return 0;
    }
    int total = 0;
    for (;;) {
        const int want = std::min(kTcpReadPiece, receiveRing->FreeRoom());
        if (want <= 0)
            break;
        const qint64 got = socket->read(transfer.get(), want);
        if (got <= 0)
            break;
        const int stored = receiveRing->Write(transfer.get(), static_cast<int>(got));
        if (ConnectionTracing())
            ConnectionTrace(QStringLiteral("  I:") + TcpHex(transfer.get(), stored));
        total += stored;
    }
    return total;
}

void NetworkThread::run()
{
    transfer = std::make_unique<char[]>(static_cast<size_t>(std::max(receiveRing->Capacity(), sendRing->Capacity())));
    sendRing->SetWake(&wake);
    while (!stop.load()) {
        if (!socket) {
            if (!Connect()) {
                wake.Wait(kTcpRetryMs); // ends early on stop
                continue;
            }
        }
        bool moved = false;
        const int n = sendRing->Count();
        if (n > 0 && socket) {
            WritePieceOut(n);
            moved = true;
        }
        if (socket && socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(0);
        if (ReadSocket() > 0)
            moved = true;
        if (!moved && socket) {
            const bool room = receiveRing->FreeRoom() > 0;
            WaitForSocketOrWake(socket.get(), wake, room, room ? kTcpIdleWaitMs : kTcpFullRingWaitMs);
        }
    }
    sendRing->SetWake(nullptr);
    if (socket && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(500);
    if (socket && socket->isOpen())
        socket->close();
    socket.reset();
    connected.store(false);
}
