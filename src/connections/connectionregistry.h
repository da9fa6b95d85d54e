#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Connection;

// One entry of the connection-type registry.
struct ConnectionTypeInfo
{
    QString key;          // internal name, also what device profiles store
    QString displayName;  // translated in the context "Connection"
    QString iconPath;
    int typeKey = -1;     // equal to Connection::GetTypeKey of the created class
    // Creates a new, unopened connection; the flag picks the threaded serial
    // class. Kinds whose transport is not available answer null.
    std::function<std::unique_ptr<Connection>(bool asyncSerial)> factory;
};

// Fills the registry once, in its fixed order; later calls change nothing.
void RegisterConnectionTypes();
// The registry in registration order (empty before RegisterConnectionTypes).
const std::vector<ConnectionTypeInfo>& ConnectionTypes();
// The first entry with the type number, or null.
const ConnectionTypeInfo* FindConnectionType(int typeKey);
// A new connection of the type, or null when no entry has the number or its
// transport is not available.
std::unique_ptr<Connection> CreateConnection(int typeKey, bool asyncSerial);
