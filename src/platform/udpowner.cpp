#include "platform/udpowner.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include "foundation/readatmost.h"

namespace {

// The owners of every socket bound to the port in one table, added to
// `owners`; false when a line for the port cannot be read.
bool CollectUdpPortOwners(const QByteArray& table, quint16 port, QList<uint>& owners)
{
    // Lines: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when
    // retrnsmt uid ..."; addresses are "HEX:PORT" with the port in hex.
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8)
            continue;
        const QByteArray& local = f[1];
        const int colon = local.lastIndexOf(':');
        if (colon < 0)
            continue;
        bool ok = false;
        const uint p = local.mid(colon + 1).toUInt(&ok, 16);
        if (!ok || p != port)
            continue;
        const uint uid = f[7].toUInt(&ok, 10);
        if (!ok)
            return false;
        owners.append(uid);
    }
    return true;
}

// The one owner of all of them; none when there are none or they differ
// (two users can share a port that both bound with SO_REUSEADDR, and the
// datagram may be either's).
std::optional<uint> SoleUdpPortOwner(const QList<uint>& owners)
{
    if (owners.isEmpty())
        return std::nullopt;
    for (uint uid : owners)
        if (uid != owners.first())
            return std::nullopt;
    return owners.first();
}

} // namespace

std::optional<uint> UdpPortOwnerUidFromTable(const QByteArray& table, quint16 port)
{
    QList<uint> owners;
    if (!CollectUdpPortOwners(table, port, owners))
        return std::nullopt;
    return SoleUdpPortOwner(owners);
}

std::optional<uint> UdpPortOwnerUid(quint16 port, const QString& procRoot)
{
    QList<uint> owners;
    for (const char* name : {"/net/udp", "/net/udp6"}) {
        QFile f(procRoot + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The tables are small; a bound keeps a strange file from filling memory.
        if (!CollectUdpPortOwners(ReadAtMost(f, 4 * 1024 * 1024), port, owners))
            return std::nullopt;
    }
    return SoleUdpPortOwner(owners);
}
