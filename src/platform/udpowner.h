#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The user id owning the UDP sockets bound to the port `port`, read from the
// kernel's socket tables ("/proc/net/udp" and "/proc/net/udp6"). Empty when
// no such socket is listed, when sockets of different users share the port,
// or when a line for it cannot be read. `procRoot` replaces "/proc" for
// tests.
std::optional<uint> UdpPortOwnerUid(quint16 port, const QString& procRoot = QStringLiteral("/proc"));

// The same from the text of one table (as read from the file).
std::optional<uint> UdpPortOwnerUidFromTable(const QByteArray& table, quint16 port);
