/*
 * Looks for hosts on the local network that accept a TCP connection on a given port. The static
 * methods pick an interface with the help of the routing table and list the hosts around its
 * address; Start then connects to its targets, a limited number at a time. Each Attempt stands for
 * one connection with its time limit and ends in Settle, or in AbortAll when the sweep is
 * cancelled or destroyed. Settle refills the free place through StartMore, reports the result and,
 * after the last target, ends the sweep. Finished carries true for a cancelled sweep.
 */
#include "platform/netsweep.h"

#include <QFile>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>
#include <QtGlobal>

// The socket and timer are children of the sweep and go through deleteLater, because Settle runs
// inside one of their signals; the Attempt itself is deleted by hand once it is out of the
// attempts list.
struct NetSweep::Attempt
{
    NetSweepTarget target;
    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr;
};

NetSweep::NetSweep(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<NetSweepTarget>();
}

NetSweep::~NetSweep()
{
    AbortAll();
}

QList<NetSweep::InterfaceAddress> NetSweep::LocalIPv4Addresses()
{
    QList<InterfaceAddress> out;
    for (const QNetworkInterface& ni : QNetworkInterface::allInterfaces()) {
        const auto flags = ni.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : ni.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            out.append({ni.humanReadableName(), e.ip(), e.netmask()});
        }
    }
    return out;
}

QHostAddress NetSweep::DefaultGatewayFromTable(const QByteArray& table)
{
    // Iface Destination Gateway Flags ...; the default route has destination 0.
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size() && i < 4096; ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 3 || f[1] != "00000000")
            continue;
        bool ok = false;
        const quint32 le = f[2].toUInt(&ok, 16);
        if (!ok || f[2].size() != 8 || le == 0)
            continue;
        // The table holds the address as a little-endian number: 0101A8C0 has its bytes swapped to
        // C0A80101, which is 192.168.1.1.
        const quint32 host = ((le & 0xFF) << 24) | ((le & 0xFF00) << 8) | ((le >> 8) & 0xFF00) | (le >> 24);
        return QHostAddress(host);
    }
    return QHostAddress();
}

QHostAddress NetSweep::DefaultGateway(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QHostAddress();
    return DefaultGatewayFromTable(f.read(1 << 20));
}

bool NetSweep::ChooseInterface(const QList<InterfaceAddress>& addresses, const QHostAddress& gateway,
                               InterfaceAddress& chosen)
{
    if (addresses.isEmpty())
        return false;
    // This choice stands when no gateway is known or no subnet contains it; in the loop below the
    // last match wins.
    chosen = addresses.last();
    if (gateway.isNull())
        return true;
    for (const InterfaceAddress& a : addresses) {
        const int prefix = a.netmask.protocol() == QAbstractSocket::IPv4Protocol
                               ? int(qPopulationCount(a.netmask.toIPv4Address()))
                               : 24;
        if (gateway.isInSubnet(a.ip, prefix))
            chosen = a;
    }
    return true;
}

QList<QHostAddress> NetSweep::CandidateHosts(const InterfaceAddress& address)
{
    QList<QHostAddress> out;
    if (address.ip.protocol() != QAbstractSocket::IPv4Protocol)
        return out;
    const quint32 ip = address.ip.toIPv4Address();
    quint32 mask = 0xFFFFFF00u;
    if (address.netmask.protocol() == QAbstractSocket::IPv4Protocol)
        mask |= address.netmask.toIPv4Address(); // never wider than a /24
    const quint32 network = ip & mask;
    const quint32 broadcast = network | ~mask;
    for (quint32 host = network + 1; host < broadcast && out.size() < kMaxHosts; ++host)
        if (host != ip)
            out.append(QHostAddress(host));
    return out;
}

QList<NetSweepTarget> NetSweep::LocalNetworkTargets(quint16 port, QString* interfaceText)
{
    QList<NetSweepTarget> targets;
    InterfaceAddress chosen;
    if (!ChooseInterface(LocalIPv4Addresses(), DefaultGateway(), chosen))
        return targets;
    if (interfaceText)
        *interfaceText = chosen.interfaceName + QLatin1Char(' ') + chosen.ip.toString();
    for (const QHostAddress& host : CandidateHosts(chosen))
        targets.append({host, port});
    return targets;
}

void NetSweep::SetMaxParallel(int count)
{
    maxParallel = qMax(1, count);
}

void NetSweep::SetConnectTimeoutMs(int ms)
{
    connectTimeoutMs = qMax(1, ms);
}

void NetSweep::Start(const QList<NetSweepTarget>& list)
{
    // The old sweep emits Finished(true) before the new one begins.
    if (running)
        Cancel();
    // Each host and port once: a second connection to a host that serves
    // one client at a time would hold it while the first is followed up.
    targets.clear();
    for (const NetSweepTarget& t : list) {
        bool seen = false;
        for (const NetSweepTarget& u : targets)
            seen = seen || (u.address == t.address && u.port == t.port);
        if (!seen)
            targets.append(t);
    }
    next = 0;
    done = 0;
    running = true;
    emit Progress(0, Total());
    if (targets.isEmpty()) {
        // For an empty list Finished is put off to the event loop, so that it does not arrive
        // inside Start; the check drops it if the sweep was cancelled or replaced by one with
        // targets meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (running && targets.isEmpty()) {
                running = false;
                emit Finished(false);
            }
        });
        return;
    }
    StartMore();
}

void NetSweep::Cancel()
{
    if (!running)
        return;
    AbortAll();
    running = false;
    emit Finished(true);
}

void NetSweep::AbortAll()
{
    // The list is emptied first, and each attempt's signals are cut before its socket is aborted,
    // so abort cannot lead back into Settle.
    const QList<Attempt*> list = attempts;
    attempts.clear();
    for (Attempt* a : list) {
        a->socket->disconnect(this);
        a->timer->disconnect(this);
        a->socket->abort();
        a->socket->deleteLater();
        a->timer->deleteLater();
        delete a;
    }
}

void NetSweep::StartMore()
{
    while (running && attempts.size() < maxParallel && next < targets.size()) {
        auto* a = new Attempt;
        a->target = targets[next++];
        a->socket = new QTcpSocket(this);
        a->timer = new QTimer(this);
        a->timer->setSingleShot(true);
        attempts.append(a);
        connect(a->socket, &QTcpSocket::connected, this, [this, a] { Settle(a, true); });
        // A host that hangs up at once was there: its close can be seen
        // before the connect itself.
        connect(a->socket, &QAbstractSocket::errorOccurred, this, [this, a](QAbstractSocket::SocketError e) {
            Settle(a, e == QAbstractSocket::RemoteHostClosedError);
        });
        // The caller may have kept the event loop from running past the time
        // limit (a slot that blocked): a connection made meanwhile counts.
        connect(a->timer, &QTimer::timeout, this,
                [this, a] {
                    // Its completion may still wait in the event queue:
                    // look once more without waiting.
                    const bool made = a->socket->state() == QAbstractSocket::ConnectedState
                                      || a->socket->waitForConnected(0);
                    Settle(a, made);
                });
        // The timer comes first: a failure reported during connectToHost would run Settle and
        // delete the attempt, so nothing may touch it after that call.
        a->timer->start(connectTimeoutMs);
        a->socket->connectToHost(a->target.address, a->target.port);
    }
}

void NetSweep::Settle(Attempt* a, bool alive)
{
    // Whichever of connection, error and time limit comes first settles the attempt; a later call
    // finds it gone from the list and does nothing.
    if (!attempts.removeOne(a))
        return;
    a->socket->disconnect(this);
    a->timer->disconnect(this);
    a->timer->stop();
    a->socket->abort();
    a->socket->deleteLater();
    a->timer->deleteLater();
    // Copied because HostFound still needs it after the attempt is deleted.
    const NetSweepTarget target = a->target;
    delete a;
    ++done;
    // Refill first, so that a slot that reacts to the signal by cancelling
    // leaves nothing started behind it.
    StartMore();
    if (alive)
        emit HostFound(target);
    // A slot of HostFound may have cancelled, and Cancel has then already emitted Finished. The
    // same can happen in Progress, so running is checked again after it.
    if (!running)
        return;
    emit Progress(done, Total());
    if (running && done >= Total()) {
        running = false;
        emit Finished(false);
    }
}
