#include "devicecore/deviceprofile.h"

// Until layer settings can be encoded as JSON, a profile keeps the layer
// arrays it read exactly as they were and writes them back unchanged, so
// saving the device list never drops a device's layers.
void DeviceProfile::ReadLayerLists(const QJsonObject& json)
{
    const QJsonValue defaults = json.value(QLatin1String("DefaultCutList"));
    if (defaults.isArray()) {
        QJsonArray merged = layerJson_.value(QLatin1String("DefaultCutList")).toArray();
        for (const QJsonValue& element : defaults.toArray())
            if (element.isObject())
                merged.append(element);
        layerJson_.insert(QStringLiteral("DefaultCutList"), merged);
    }
    if (Name == QLatin1String("JCZFiber")) {
        const QJsonValue galvo = json.value(QLatin1String("CutList"));
        if (galvo.isArray()) {
            QJsonArray merged = layerJson_.value(QLatin1String("CutList")).toArray();
            for (const QJsonValue& element : galvo.toArray())
                if (element.isObject())
                    merged.append(element);
            layerJson_.insert(QStringLiteral("CutList"), merged);
        }
    }
}

void DeviceProfile::WriteLayerLists(QJsonObject& json) const
{
    json.insert(QStringLiteral("DefaultCutList"), layerJson_.value(QLatin1String("DefaultCutList")).toArray());
    json.insert(QStringLiteral("DefaultToolCutList"), QJsonArray());
    if (Name == QLatin1String("JCZFiber"))
        json.insert(QStringLiteral("CutList"), layerJson_.value(QLatin1String("CutList")).toArray());
}
