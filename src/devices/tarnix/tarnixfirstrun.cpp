/*
 * Looks a device type up by name and copies its defaults into a new profile that the caller owns.
 */
#include "devices/tarnix/tarnixfirstrun.h"

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"

std::unique_ptr<DeviceProfile> MakeTarnixDevice(const QString& protocolName)
{
    const ProtocolDescriptor* type = FindProtocolByName(protocolName);
    if (!type)
        return nullptr;
    auto device = std::make_unique<DeviceProfile>();
    device->Name = protocolName;
    device->DisplayName = protocolName;
    device->ConnectionType = 0; // serial
    device->Width = type->DefaultWidth;
    device->Height = type->DefaultHeight;
    // Where the type leaves homing optional, the value a new DeviceProfile starts with stays.
    if (!type->HomeOnStartupOptional)
        device->HomeOnStartup = type->DefaultHomeOnStartup;
    // For an optional Z axis the key is not written at all, rather than written as false.
    if (!type->EnableZOptional)
        device->SetBool(QStringLiteral("EnableZ"), type->DefaultEnableZ);
    device->SetFloat(QStringLiteral("UserFinishX"), type->DefaultFinishX);
    device->SetFloat(QStringLiteral("UserFinishY"), type->DefaultFinishY);
    return device;
}
