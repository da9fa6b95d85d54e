#pragma once

#include <QString>

#include <memory>
#include <vector>

class Connection;

// Creates a new connection of one transport; the flag asks a serial port for
// a reader thread of its own. The transports supply these when they are built.
using ConnectionFactory = std::unique_ptr<Connection> (*)(bool asyncSerial);

// One entry of the connection-type registry. Device profiles store their
// connection type by `key` and hold it in memory by `typeKey`.
struct ConnectionTypeInfo
{
    QString key;
    QString displayName;
    QString iconPath;
    int typeKey = -1;
    ConnectionFactory factory = nullptr;
};

// The type numbers the registry hands out; 6, 8 and 9 belong to no transport.
enum ConnectionTypeNumber : int
{
    kConnSerial = 0,
    kConnCDM = 1,
    kConnUDP = 2,
    kConnTCP = 3,
    kConnRelay = 4,
    kConnLibUSB = 5,
    kConnHTTP = 7,
    kConnNone = 10,
};

// Appends the eight transport entries in their fixed order. The registry is
// filled once; later calls change nothing.
void RegisterConnectionTypes();

// The registry in order. Filled on first use so that profiles can be read
// before the main window exists.
const std::vector<ConnectionTypeInfo>& GetConnectionTypes();

// The first entry with that type number, or null.
const ConnectionTypeInfo* FindConnectionType(int typeKey);

// The entry whose key equals the text exactly (case-sensitive), or null.
const ConnectionTypeInfo* FindConnectionTypeByKey(const QString& key);

// Hands a transport's factory to its registry entry; false for an
// unregistered type number.
bool SetConnectionTypeFactory(int typeKey, ConnectionFactory factory);

// UDP, TCP, the relay and HTTP keep their address in the profile's `Info`.
bool IsNetworkConnectionType(int typeKey);
