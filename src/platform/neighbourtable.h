#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// One resolved neighbour of the kernel's address table: an IPv4 address and
// its hardware address in two-digit lower-case groups ("24:0a:c4:12:34:56").
struct NeighbourEntry
{
    QHostAddress address;
    QByteArray hardwareAddress;
};

// Reads the kernel's IPv4 neighbour table ("/proc/net/arp": a header line,
// then "address  hw-type  flags  hw-address  mask  device" a line). Entries
// still being resolved (flags 0x0), the all-zero hardware address, lines
// that are too long or do not read as an address pair are skipped; at most
// the header and kMaxRows lines are looked at.
class NeighbourTable
{
public:
    static constexpr int kMaxRows = 1024;
    static constexpr int kMaxLineLength = 512;
    // More than a full table of kMaxRows lines ever needs.
    static constexpr qint64 kMaxBytes = qint64(kMaxRows + 1) * kMaxLineLength;

    static QList<NeighbourEntry> Parse(const QByteArray& text);
    // The table's text from `path`, at most kMaxBytes; empty when it cannot
    // be read.
    static QByteArray ReadText(const QString& path = QStringLiteral("/proc/net/arp"));

    // A hardware address written with ":" or "-" between six groups of one
    // or two hexadecimal digits, in either case, as two-digit lower-case
    // groups joined by ":"; empty when it is not such an address.
    static QByteArray NormaliseHardwareAddress(const QByteArray& text);
    // Strict dotted IPv4 ("192.168.1.20"); null for anything else.
    static QHostAddress ParseIPv4(const QByteArray& text);
};
