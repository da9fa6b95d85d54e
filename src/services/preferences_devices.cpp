// The device list of the record.

#include "services/preferences.h"

void Preferences::ReadDevicesFromJson(const QJsonObject&, ReadMode)
{
}

void Preferences::WriteDevicesToJson(QJsonObject&) const
{
}

void Preferences::MigrateDeviceLibraryPaths()
{
}
