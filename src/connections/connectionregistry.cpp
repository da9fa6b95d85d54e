/*
 * Holds the process-wide table of connection kinds and creates connections from it.
 * RegisterConnectionTypes fills the table once; lookups point into it, and CreateConnection finds
 * the entry and calls its factory. Kinds without a transport still get an entry, so they can be
 * listed though not created. Nothing here takes a lock, so the table has to be filled before other
 * threads read it.
 */
#include "connections/connectionregistry.h"

#include "connections/connection_none.h"
#include "connections/connection_serial_async.h"
#include "connections/connection_serial_sync.h"
#include "connections/connectiontypes.h"

#include <QCoreApplication>

namespace {

// Built on first use, so it does not depend on the order in which static objects elsewhere are
// initialised.
std::vector<ConnectionTypeInfo>& Registry()
{
    static std::vector<ConnectionTypeInfo> registry;
    return registry;
}

// Kinds whose transport is not part of this build: listed, but not creatable.
std::unique_ptr<Connection> NoTransport(bool)
{
    return nullptr;
}

} // namespace

void RegisterConnectionTypes()
{
    auto& registry = Registry();
    if (!registry.empty())
        return;
    auto add = [&](const char* key, const char* name, const char* icon, int typeKey,
                   std::function<std::unique_ptr<Connection>(bool)> factory) {
        // The name is translated here, once: the translator has to be installed before this runs,
        // and a later language change does not reach the stored text. QT_TRANSLATE_NOOP in the
        // calls only marks the literals for the translation tools.
        registry.push_back({QString::fromLatin1(key), QCoreApplication::translate("Connection", name),
                            QString::fromLatin1(icon), typeKey, std::move(factory)});
    };
    add("CDM", QT_TRANSLATE_NOOP("Connection", "Packet/USB"), ":/res/icons/usb-off-128.png",
        ConnectionTypeKey::CDM, NoTransport);
    add("LibUSB", QT_TRANSLATE_NOOP("Connection", "USB"), ":/res/icons/usb-off-128.png",
        ConnectionTypeKey::LibUSB, NoTransport);
    add("TCP", QT_TRANSLATE_NOOP("Connection", "Ethernet/TCP"), ":/res/icons/ethernet-off-128.png",
        ConnectionTypeKey::TCP, NoTransport);
    add("UDP", QT_TRANSLATE_NOOP("Connection", "Ethernet/UDP"), ":/res/icons/ethernet-off-128.png",
        ConnectionTypeKey::UDP, NoTransport);
    add("Serial", QT_TRANSLATE_NOOP("Connection", "Serial/USB"), ":/res/icons/usb-off-128.png",
        ConnectionTypeKey::Serial, [](bool asyncSerial) -> std::unique_ptr<Connection> {
            if (asyncSerial)
                return std::make_unique<Connection_Serial_Async>();
            return std::make_unique<Connection_Serial_Sync>();
        });
    add("HTTP", QT_TRANSLATE_NOOP("Connection", "Ethernet/HTTP"), ":/res/icons/ethernet-off-128.png",
        ConnectionTypeKey::HTTP, NoTransport);
    add("TCP_R", QT_TRANSLATE_NOOP("Connection", "Kestrelux Bridge"), ":/res/icons/kx_bridge-128.png",
        ConnectionTypeKey::TCP_Relay, NoTransport);
    add("None", QT_TRANSLATE_NOOP("Connection", "None"), ":/res/icons/usb-off-128.png",
        ConnectionTypeKey::None, [](bool) -> std::unique_ptr<Connection> {
            return std::make_unique<Connection_None>();
        });
}

const std::vector<ConnectionTypeInfo>& ConnectionTypes()
{
    return Registry();
}

// The pointer leads into the vector and stays valid because nothing here adds entries once the
// table is filled.
const ConnectionTypeInfo* FindConnectionType(int typeKey)
{
    for (const auto& entry : Registry())
        if (entry.typeKey == typeKey)
            return &entry;
    return nullptr;
}

std::unique_ptr<Connection> CreateConnection(int typeKey, bool asyncSerial)
{
    const ConnectionTypeInfo* entry = FindConnectionType(typeKey);
    // Catches a missing entry or a factory holding no function; NoTransport passes this test and
    // gives null when called.
    if (!entry || !entry->factory)
        return nullptr;
    return entry->factory(asyncSerial);
}
