/*
 * Wakes a list of hosts with small UDP datagrams on a timer, so that the kernel resolves them, and
 * reports the neighbour table as it fills. Start only sets the list and the timer; each Tick drops
 * the hosts that have waited long enough, sends to the next few and emits Progress and TableRead.
 * The sweep ends in the tick that finds no host left to send to and none waiting.
 */
#include "platform/neighboursweep.h"

#include <QTimer>
#include <QUdpSocket>

#include "platform/netsweep.h"

NeighbourSweep::NeighbourSweep(QObject* parent) : QObject(parent)
{
    socket = new QUdpSocket(this);
    // Answers (port unreachable, or a reply from an open port) are of no
    // interest: what counts is the table the kernel fills.
    connect(socket, &QUdpSocket::readyRead, socket, [s = socket] {
        while (s->hasPendingDatagrams())
            s->readDatagram(nullptr, 0);
    });
    timer = new QTimer(this);
    timer->setTimerType(Qt::CoarseTimer);
    timer->setInterval(kTickMs);
    connect(timer, &QTimer::timeout, this, &NeighbourSweep::Tick);
    tableSource = [] { return NeighbourTable::ReadText(); };
    clock.start();
}

NeighbourSweep::~NeighbourSweep() = default;

QList<QHostAddress> NeighbourSweep::LocalHosts(QHostAddress* own)
{
    if (own)
        *own = QHostAddress();
    NetSweep::InterfaceAddress chosen;
    if (!NetSweep::ChooseInterface(NetSweep::LocalIPv4Addresses(), NetSweep::DefaultGateway(), chosen))
        return {};
    if (own)
        *own = chosen.ip;
    QList<QHostAddress> out;
    const quint32 base = chosen.ip.toIPv4Address() & 0xFFFFFF00u;
    for (quint32 host = 1; host <= 254; ++host) {
        if ((base | host) != chosen.ip.toIPv4Address())
            out.append(QHostAddress(base | host));
    }
    return out;
}

void NeighbourSweep::SetTickMs(int ms) { timer->setInterval(qMax(1, ms)); }

void NeighbourSweep::Start(const QList<QHostAddress>& list)
{
    hosts = list;
    next = 0;
    running = true;
    if (!timer->isActive())
        timer->start();
}

void NeighbourSweep::Stop()
{
    timer->stop();
    running = false;
    inFlight.clear();
}

int NeighbourSweep::ProgressValue() const
{
    if (hosts.isEmpty())
        return running ? 0 : kProgressMaximum;
    // A host counts half when sent and half when settled: with 254 hosts, 10 sent and all 10
    // waiting, (20 - 10) * 256 / 508 gives 5. Hosts still waiting from an earlier Start can make
    // this negative, hence the lower bound of 0.
    const int value = int(qint64(2 * next - inFlight.size()) * kProgressMaximum / (2 * hosts.size()));
    if (running)
        return qBound(0, value, kProgressMaximum - 1);
    return qBound(0, value, kProgressMaximum);
}

QList<NeighbourEntry> NeighbourSweep::ReadTable() const
{
    return NeighbourTable::Parse(tableSource ? tableSource() : QByteArray());
}

void NeighbourSweep::Tick()
{
    const qint64 now = clock.elapsed();
    // Backwards, so that a removal does not shift entries still to be looked at.
    for (int i = int(inFlight.size()) - 1; i >= 0; --i) {
        if (now - inFlight[i].sentAt >= settleMs)
            inFlight.removeAt(i);
    }
    for (int launched = 0; launched < kPerTick && next < hosts.size() && inFlight.size() < kMaxInFlight;
         ++launched) {
        const QHostAddress host = hosts[next++];
        // A host that cannot be sent to (no route) simply settles later.
        socket->writeDatagram(QByteArray(1, '\0'), host, wakePort);
        inFlight.append({host, now});
    }
    const bool finished = next >= hosts.size() && inFlight.isEmpty();
    if (finished) {
        timer->stop();
        // Cleared before the signals go out, so that ProgressValue can reach its maximum.
        running = false;
    }
    emit Progress(ProgressValue());
    emit TableRead(ReadTable(), finished);
}
