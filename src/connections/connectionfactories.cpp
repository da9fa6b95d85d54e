/*
 * Connects the connection classes to the type registry and creates connections from it by type
 * number. The small creators share one signature so that the registry can hold them alike; only
 * the serial one looks at its flag. CreateConnection runs the registration itself when it meets an
 * entry without a factory and none has begun, and the shared atomic flag keeps it from repeating
 * that.
 */
#include "connections/connectionfactories.h"

#include "connections/connection_cdm.h"
#include "connections/connection_http_sync.h"
#include "connections/connection_libusb.h"
#include "connections/connection_none.h"
#include "connections/connection_serial_async.h"
#include "connections/connection_serial_sync.h"
#include "connections/connection_tcp.h"
#include "connections/connection_tcp_relay.h"
#include "connections/connection_udp.h"
#include "connections/ftdiport.h"
#include "connections/usbbulkport.h"

#include <atomic>

namespace {

std::unique_ptr<Connection> CreateSerial(bool asyncSerial)
{
    if (asyncSerial)
        return std::make_unique<Connection_Serial_Async>();
    return std::make_unique<Connection_Serial_Sync>();
}

std::unique_ptr<Connection> CreateCdm(bool)
{
    return std::make_unique<Connection_CDM>();
}

std::unique_ptr<Connection> CreateLibUsb(bool)
{
    return std::make_unique<Connection_LibUSB>();
}

std::unique_ptr<Connection> CreateUdp(bool)
{
    return std::make_unique<Connection_UDP>();
}

std::unique_ptr<Connection> CreateTcp(bool)
{
    return std::make_unique<Connection_TCP>();
}

std::unique_ptr<Connection> CreateRelay(bool)
{
    return std::make_unique<Connection_TCP_Relay>();
}

std::unique_ptr<Connection> CreateHttp(bool)
{
    return std::make_unique<Connection_HTTP_Sync>();
}

std::unique_ptr<Connection> CreateNone(bool)
{
    return std::make_unique<Connection_None>();
}

std::atomic<bool> factoriesRegistered{false};

} // namespace

void RegisterConnectionFactories()
{
    // Set before the entries are filled and never reset: from here on CreateConnection takes an
    // empty factory as final.
    factoriesRegistered.store(true);
    RegisterConnectionTypes();
    SetConnectionTypeFactory(kConnCDM, CreateCdm);
    SetConnectionTypeFactory(kConnLibUSB, CreateLibUsb);
    SetConnectionTypeFactory(kConnTCP, CreateTcp);
    SetConnectionTypeFactory(kConnUDP, CreateUdp);
    SetConnectionTypeFactory(kConnSerial, CreateSerial);
    SetConnectionTypeFactory(kConnHTTP, CreateHttp);
    SetConnectionTypeFactory(kConnRelay, CreateRelay);
    SetConnectionTypeFactory(kConnNone, CreateNone);
}

std::unique_ptr<Connection> CreateConnection(int typeKey, bool asyncSerial)
{
    const ConnectionTypeInfo* entry = FindConnectionType(typeKey);
    // A number without an entry does not trigger the registration and yields null below.
    if (entry && !entry->factory && !factoriesRegistered.load()) {
        // Make sure the transports had their say before answering null;
        // a factory taken away after that stays away.
        RegisterConnectionFactories();
        // Looked up again, so the test below sees the registry as the registration left it and not
        // through a pointer taken earlier.
        entry = FindConnectionType(typeKey);
    }
    if (!entry || !entry->factory)
        return nullptr;
    return entry->factory(asyncSerial);
}
