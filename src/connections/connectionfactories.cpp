#include "connections/connectionfactories.h"

#include "connections/connection_none.h"
#include "connections/connection_serial_async.h"
#include "connections/connection_serial_sync.h"

namespace {

std::unique_ptr<Connection> CreateSerial(bool asyncSerial)
{
    if (asyncSerial)
        return std::make_unique<Connection_Serial_Async>();
    return std::make_unique<Connection_Serial_Sync>();
}

std::unique_ptr<Connection> CreateNone(bool)
{
    return std::make_unique<Connection_None>();
}

} // namespace

void RegisterConnectionFactories()
{
    RegisterConnectionTypes();
    SetConnectionTypeFactory(kConnSerial, CreateSerial);
    SetConnectionTypeFactory(kConnNone, CreateNone);
}

std::unique_ptr<Connection> CreateConnection(int typeKey, bool asyncSerial)
{
    const ConnectionTypeInfo* entry = FindConnectionType(typeKey);
    if (entry && !entry->factory) {
        // Make sure the transports had their say before answering null.
        RegisterConnectionFactories();
        entry = FindConnectionType(typeKey);
    }
    if (!entry || !entry->factory)
        return nullptr;
    return entry->factory(asyncSerial);
}
