#include "devicecore/deviceprofile.h"

#include "document/cutsetting.h"
#include "document/io/cutsettingjson.h"

#include <QJsonArray>

namespace {

// Far more than a device ever holds (one entry per layer index); beyond it an
// array is not a device's layer list.
constexpr int kMaxLayersPerArray = 1024;

// Each object of the array becomes a new setting, in the image list when it
// is an image layer and in the vector list otherwise. The lists are added
// to, not replaced. With `toolsOnly` an object that is not a tool layer is
// skipped.
void ReadLayerArray(const QJsonValue& value, const char* key, const QString& device, CutSettingList& vectorLayers,
                    CutSettingList& imageLayers, bool toolsOnly = false)
{
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    if (array.size() > kMaxLayersPerArray)
        qWarning("Device \"%s\": \"%s\" holds %d layers; only the first %d are read", qUtf8Printable(device), key,
                 int(array.size()), kMaxLayersPerArray);
    int read = 0;
    for (const QJsonValue& element : array) {
        if (read++ == kMaxLayersPerArray)
            break;
        if (!element.isObject())
            continue;
        auto setting = std::make_shared<CutSetting>();
        ReadCutSettingJson(element.toObject(), setting.get());
        if (toolsOnly && !setting->IsTool())
            continue;
        (setting->IsImage() ? imageLayers : vectorLayers).append(setting);
    }
}

// Appends the layers of a list that pass the filter, skipping null entries.
template <typename Filter>
void AppendLayers(QJsonArray& array, const CutSettingList& list, Filter keep)
{
    for (const std::shared_ptr<CutSetting>& setting : list) {
        if (!setting || !keep(*setting))
            continue;
        QJsonObject object;
        setting->WriteJson(object, false);
        array.append(object);
    }
}

bool IsGalvoDevice(const QString& name)
{
    return name == QLatin1String("JCZFiber");
}

} // namespace

void DeviceProfile::ReadLayerLists(const QJsonObject& json)
{
    ReadLayerArray(json.value(QLatin1String("DefaultCutList")), "DefaultCutList", DisplayName, DefaultVectorLayers,
                   DefaultImageLayers);
    // The tool layers' defaults are written apart and come back into the
    // vector list, where the layer editor keeps them.
    ReadLayerArray(json.value(QLatin1String("DefaultToolCutList")), "DefaultToolCutList", DisplayName,
                   DefaultVectorLayers, DefaultImageLayers, true);
    if (IsGalvoDevice(Name))
        ReadLayerArray(json.value(QLatin1String("CutList")), "CutList", DisplayName, GalvoVectorLayers,
                       GalvoImageLayers);
}

void DeviceProfile::WriteLayerLists(QJsonObject& json) const
{
    const auto notTool = [](const CutSetting& s) { return !s.IsTool(); };
    const auto tool = [](const CutSetting& s) { return s.IsTool(); };

    QJsonArray defaults;
    AppendLayers(defaults, DefaultVectorLayers, notTool);
    AppendLayers(defaults, DefaultImageLayers, notTool);
    json.insert(QStringLiteral("DefaultCutList"), defaults);

    // Tool layers are kept apart; only those of the vector list exist.
    QJsonArray tools;
    AppendLayers(tools, DefaultVectorLayers, tool);
    json.insert(QStringLiteral("DefaultToolCutList"), tools);

    if (IsGalvoDevice(Name)) {
        QJsonArray galvo;
        AppendLayers(galvo, GalvoVectorLayers, notTool);
        AppendLayers(galvo, GalvoImageLayers, notTool);
        json.insert(QStringLiteral("CutList"), galvo);
    }
}

void DeviceProfile::SetGalvoLayers(const std::vector<const CutSetting*>& settings, bool image)
{
    CutSettingList copies;
    for (const CutSetting* setting : settings)
        if (setting)
            copies.append(std::make_shared<CutSetting>(*setting));
    (image ? GalvoImageLayers : GalvoVectorLayers) = copies;
}
