/*
 * Counts the non-null listed devices whose name matches a known protocol, taking the current
 * preferences when none are passed and giving 0 without any.
 */
#include "services/usabledevices.h"

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "services/preferences.h"

int CountUsableDevices(const Preferences& prefs)
{
    int count = 0;
    for (const auto& device : prefs.DeviceList)
        if (device && FindProtocolByName(device->Name))
            ++count;
    return count;
}

int CountUsableDevices()
{
    const Preferences* prefs = CurrentPreferences();
    return prefs ? CountUsableDevices(*prefs) : 0;
}
