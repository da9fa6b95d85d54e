#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The user id owning the UDP socket bound to the loopback port `port`, read
// from the kernel's socket tables ("/proc/net/udp" and "/proc/net/udp6").
// Empty when no such socket is listed. `procRoot` replaces "/proc" for tests.
std::optional<uint> UdpPortOwnerUid(quint16 port, const QString& procRoot = QStringLiteral("/proc"));

// The same from the text of one table (as read from the file).
std::optional<uint> UdpPortOwnerUidFromTable(const QByteArray& table, quint16 port);
