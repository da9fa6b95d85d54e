#pragma once

#include <QByteArray>
#include <QString>

// The vendor prefixes (OUIs) of the Wi-Fi module some controllers join the
// network with, to pick such controllers out of the hosts the computer's
// address table knows. Each entry is the start of a MAC address in lower
// case with ":" between octets; some repeat an entry with an octet written
// without its leading zero, for address lists that drop leading zeros.
class WifiMacPrefixes
{
public:
    static constexpr int Count = 55;

    // The entry at 0 <= index < Count, in table order.
    static const char* Entry(int index);

    // Whether the address text (in the table's form) begins with an entry
    // that ends on an octet boundary: the text after it is ":" or nothing.
    // So "b8:f0:9" takes "b8:f0:9:12:34:56" but not "b8:f0:9a:…", which
    // belongs to another maker.
    static bool Matches(const QByteArray& address);

    // Whether a hardware address in two-digit groups ("24:0a:c4:12:34:56")
    // begins with one of the table's whole three-byte prefixes. The entries
    // that dropped a zero are never needed in this form, so "b8:f0:9a:…"
    // (another maker) cannot be taken for "b8:f0:09".
    static bool IsModuleAddress(const QByteArray& twoDigitAddress);

    // An address text in the table's form: lower case, octets joined by ":"
    // ("24-0A-C4-12-34-56" becomes "24:0a:c4:12:34:56").
    static QByteArray Normalise(const QString& address);
};
