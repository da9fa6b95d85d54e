#pragma once

#include "devicecore/connectiontypeinfo.h"

#include <memory>

class Connection;

// Hands the factory of every transport built into the program to its entry of
// the connection-type registry, in registry order. Kinds without a transport
// keep a null factory. Called once by the main window before any device is
// selected; later calls change nothing.
void RegisterConnectionFactories();

// A new, unopened connection of the type number, or null when no entry has
// the number or its transport is not available. The flag gives a serial port
// a thread of its own (text protocols); other kinds ignore it.
std::unique_ptr<Connection> CreateConnection(int typeKey, bool asyncSerial);
