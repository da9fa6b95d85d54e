/*
 * Decides whether a MAC address text begins with one of a fixed table of prefixes. Both tests
 * compare bytes exactly, so the address must already be in the form Normalise() produces;
 * Matches() accepts the shortened entries too, IsModuleAddress() only the eight-character ones.
 */
#include "connections/wifimacprefixes.h"

#include <cstring>

namespace {

// Fewer entries than Count would leave null pointers at the end, which the strlen() calls below
// cannot take; more would not compile.
const char* const kWifiModulePrefixes[WifiMacPrefixes::Count] = {
    "10:51:2c", "18:fe:34", "24:0a:c4", "24:a:c4",  "24:62:ab", "24:6f:28", "24:b2:de", "2c:3a:e8",
    "2c:f4:32", "30:ae:a4", "3c:71:bf", "40:f5:20", "48:3f:da", "4c:11:ae", "50:02:91", "50:2:91",
    "54:5a:a6", "5c:cf:7f", "60:01:94", "60:1:94",  "68:c6:3a", "70:03:9f", "70:3:9f",  "7c:9e:bd",
    "7c:df:a1", "80:7d:3a", "84:0d:8e", "84:d:8e",  "84:cc:a8", "84:f3:eb", "8c:aa:b5", "90:97:d5",
    "98:f4:ab", "a0:20:a6", "a4:7b:9d", "a4:cf:12", "ac:67:b2", "ac:d0:74", "b4:e6:2d", "b8:f0:09",
    "b8:f0:9",  "bc:dd:c2", "c4:4f:33", "c8:2b:96", "cc:50:e3", "d8:a0:1d", "d8:f1:5b", "dc:4f:22",
    "e0:98:06", "e0:98:6",  "ec:fa:bc", "f0:08:d1", "f0:8:d1",  "f4:cf:a2", "fc:f5:c4",
};

} // namespace

const char* WifiMacPrefixes::Entry(int index)
{
    return index >= 0 && index < Count ? kWifiModulePrefixes[index] : nullptr;
}

bool WifiMacPrefixes::Matches(const QByteArray& address)
{
    for (const char* entry : kWifiModulePrefixes) {
        const int n = static_cast<int>(std::strlen(entry));
        // For "24:a:c4:12:34:56" the entry "24:a:c4" gives n = 7, and address[7] is ':', so it
        // matches.
        if (address.size() >= n && std::memcmp(address.constData(), entry, size_t(n)) == 0
            && (address.size() == n || address[n] == ':'))
            return true;
    }
    return false;
}

bool WifiMacPrefixes::IsModuleAddress(const QByteArray& twoDigitAddress)
{
    // Eight characters are three two-digit octets with their two colons.
    if (twoDigitAddress.size() < 8 || (twoDigitAddress.size() > 8 && twoDigitAddress[8] != ':'))
        return false;
    for (const char* entry : kWifiModulePrefixes) {
        if (std::strlen(entry) == 8 && std::memcmp(twoDigitAddress.constData(), entry, 8) == 0)
            return true;
    }
    return false;
}

QByteArray WifiMacPrefixes::Normalise(const QString& address)
{
    QByteArray text = address.trimmed().toLatin1().toLower();
    text.replace('-', ':');
    return text;
}
