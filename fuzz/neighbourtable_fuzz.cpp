// libFuzzer target: the kernel's neighbour table as the Wi-Fi scan reads it.
// Any text gives at most NeighbourTable::kMaxRows entries; it aborts on an
// entry that is not an IPv4 address with a two-digit hardware address.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/neighbourtable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    const QList<NeighbourEntry> entries =
        NeighbourTable::Parse(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (entries.size() > NeighbourTable::kMaxRows)
        abort();
    for (const NeighbourEntry& e : entries) {
        if (e.address.protocol() != QAbstractSocket::IPv4Protocol || e.hardwareAddress.size() != 17
            || NeighbourTable::NormaliseHardwareAddress(e.hardwareAddress) != e.hardwareAddress)
            abort();
    }
    return 0;
}
