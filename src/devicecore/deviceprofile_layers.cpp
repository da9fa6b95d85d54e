#include "devicecore/deviceprofile.h"

// Layer settings are encoded by the document model's cut-setting encoders.
void DeviceProfile::ReadLayerLists(const QJsonObject& json)
{
    (void)json;
}

void DeviceProfile::WriteLayerLists(QJsonObject& json) const
{
    (void)json;
}
