#pragma once

#include <QString>

// A device identifier is 10 ASCII letters and digits. It becomes part of
// folder names (controller-settings backups), so anything else read from a
// file is replaced.
bool IsValidDeviceGuid(const QString& guid);

// A new random identifier of 10 letters and digits. Uniqueness among the
// configured devices is the device list's business.
QString MakeDeviceGuid();
