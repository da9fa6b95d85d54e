/*
 * Keeps the one process-wide table of connection types and answers lookups in it by number or by
 * key. Every access goes through RegisterConnectionTypes first, so the table is full before it is
 * read or changed, whichever function is called first. After the fill only the factory pointers
 * change.
 */
#include "devicecore/connectiontypeinfo.h"

#include <QCoreApplication>

namespace {

std::vector<ConnectionTypeInfo>& Registry()
{
    // Built on the first call, so the table can be used during static initialisation of other
    // source files.
    static std::vector<ConnectionTypeInfo> registry;
    return registry;
}

// The position in the table is not the type number: CDM comes first but has number 1. Factories
// start null until SetConnectionTypeFactory supplies them.
void FillRegistry(std::vector<ConnectionTypeInfo>& r)
{
    // Display names are translated where they are shown, in the context
    // "Connection"; they are marked here so the translation tools find them.
    const QString usb = QStringLiteral(":/res/icons/usb-off-128.png");
    const QString ethernet = QStringLiteral(":/res/icons/ethernet-off-128.png");
    r.push_back({QStringLiteral("CDM"), QT_TRANSLATE_NOOP("Connection", "Packet/USB"), usb, kConnCDM, nullptr});
    r.push_back({QStringLiteral("LibUSB"), QT_TRANSLATE_NOOP("Connection", "USB"), usb, kConnLibUSB, nullptr});
    r.push_back({QStringLiteral("TCP"), QT_TRANSLATE_NOOP("Connection", "Ethernet/TCP"), ethernet, kConnTCP, nullptr});
    r.push_back({QStringLiteral("UDP"), QT_TRANSLATE_NOOP("Connection", "Ethernet/UDP"), ethernet, kConnUDP, nullptr});
    r.push_back({QStringLiteral("Serial"), QT_TRANSLATE_NOOP("Connection", "Serial/USB"), usb, kConnSerial, nullptr});
    r.push_back({QStringLiteral("HTTP"), QT_TRANSLATE_NOOP("Connection", "Ethernet/HTTP"), ethernet, kConnHTTP, nullptr});
    r.push_back({QStringLiteral("TCP_R"), QT_TRANSLATE_NOOP("Connection", "Kestrelux Bridge"),
                 QStringLiteral(":/res/icons/kx_bridge-128.png"), kConnRelay, nullptr});
    r.push_back({QStringLiteral("None"), QT_TRANSLATE_NOOP("Connection", "None"), usb, kConnNone, nullptr});
}

} // namespace

void RegisterConnectionTypes()
{
    // Thread-safe once: the first caller fills, every later one finds it full.
    static const bool filled = [] {
        FillRegistry(Registry());
        return true;
    }();
    (void)filled;
}

const std::vector<ConnectionTypeInfo>& GetConnectionTypes()
{
    RegisterConnectionTypes();
    return Registry();
}

// The pointer leads into the vector itself and stays valid because nothing is appended after the
// fill.
const ConnectionTypeInfo* FindConnectionType(int typeKey)
{
    for (const ConnectionTypeInfo& info : GetConnectionTypes())
        if (info.typeKey == typeKey)
            return &info;
    return nullptr;
}

const ConnectionTypeInfo* FindConnectionTypeByKey(const QString& key)
{
    for (const ConnectionTypeInfo& info : GetConnectionTypes())
        if (info.key == key)
            return &info;
    return nullptr;
}

bool SetConnectionTypeFactory(int typeKey, ConnectionFactory factory)
{
    // Filling first lets a transport hand in its factory before anything has asked for the list.
    RegisterConnectionTypes();
    for (ConnectionTypeInfo& info : Registry()) {
        if (info.typeKey == typeKey) {
            info.factory = factory;
            return true;
        }
    }
    return false;
}

bool IsNetworkConnectionType(int typeKey)
{
    return typeKey == kConnUDP || typeKey == kConnTCP || typeKey == kConnRelay || typeKey == kConnHTTP;
}
