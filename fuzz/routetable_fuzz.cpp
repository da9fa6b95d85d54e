// libFuzzer target: the kernel's route table as the bridge sweep reads it
// to find the default gateway. Any text gives a gateway or none; it aborts
// on a gateway that is not an IPv4 address.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/netsweep.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QHostAddress gw =
        NetSweep::DefaultGatewayFromTable(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (!gw.isNull() && gw.protocol() != QAbstractSocket::IPv4Protocol)
        abort();
    return 0;
}
