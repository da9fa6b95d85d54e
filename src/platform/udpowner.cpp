#include "platform/udpowner.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include "foundation/readatmost.h"

std::optional<uint> UdpPortOwnerUidFromTable(const QByteArray& table, quint16 port)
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
        if (ok)
            return uid;
    }
    return std::nullopt;
}

std::optional<uint> UdpPortOwnerUid(quint16 port, const QString& procRoot)
{
    for (const char* name : {"/net/udp", "/net/udp6"}) {
        QFile f(procRoot + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The tables are small; a bound keeps a strange file from filling memory.
        const auto uid = UdpPortOwnerUidFromTable(ReadAtMost(f, 4 * 1024 * 1024), port);
        if (uid)
            return uid;
    }
    return std::nullopt;
}
