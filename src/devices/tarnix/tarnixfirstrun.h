#pragma once

#include <QString>

#include <memory>

class DeviceProfile;

// The device a Tarnix owner's first start creates for the model chosen in
// the quick set-up: named after its device type, on a serial port, with the
// type's work area and the start-up, Z and finish defaults the type fixes.
// Null when no device type has that name.
std::unique_ptr<DeviceProfile> MakeTarnixDevice(const QString& protocolName);
