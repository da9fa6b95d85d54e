/*
 * Keeps per-layer default settings in two device lists, one for image layers and one for the rest,
 * and copies them to and from the layer being edited. The type of the first sub-layer picks the
 * list and the layer index picks the entry, so saving and resetting meet at the same place. Both
 * writers build a new list and assign it last, while the reset only reads the device.
 */
#include "layers/layerdefaults.h"

#include <memory>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"

bool IsImageLayer(const CutSetting& setting)
{
    return !setting.subLayers.isEmpty() && setting.subLayers.first().type == CutType::Image;
}

int LayerIndexOf(const CutSetting& setting)
{
    return setting.GetLayerEntry() ? setting.GetLayerEntry()->index : 0;
}

QString DefaultLayerName(int index)
{
    // Two is a minimum width: 3 gives "C03", 12 gives "C12".
    return QStringLiteral("C%1").arg(index, 2, 10, QLatin1Char('0'));
}

namespace {

CutSettingList& ListOfKind(DeviceProfile& device, bool image)
{
    return image ? device.DefaultImageLayers : device.DefaultVectorLayers;
}

bool BelongsTo(const std::shared_ptr<CutSetting>& entry, int layerIndex)
{
    return entry && entry->GetLayerEntry() && entry->GetLayerEntry()->index == layerIndex;
}

} // namespace

// The pointer belongs to the device's list and dangles once that entry is replaced and freed.
const CutSetting* FindDeviceDefault(const DeviceProfile* device, int layerIndex, bool imageLayer)
{
    if (!device)
        return nullptr;
    const CutSettingList& list = imageLayer ? device->DefaultImageLayers : device->DefaultVectorLayers;
    for (const std::shared_ptr<CutSetting>& entry : list)
        if (BelongsTo(entry, layerIndex))
            return entry.get();
    return nullptr;
}

void MakeDeviceDefault(DeviceProfile& device, const CutSetting& edited)
{
    const int index = LayerIndexOf(edited);
    // Copied before the list is replaced, since that can free an entry `edited` refers to.
    auto copy = std::make_shared<CutSetting>(edited);
    CutSettingList& list = ListOfKind(device, IsImageLayer(edited));
    CutSettingList kept;
    kept.reserve(list.size() + 1);
    for (const std::shared_ptr<CutSetting>& entry : list)
        if (!BelongsTo(entry, index))
            kept.append(entry);
    kept.append(std::move(copy));
    list = std::move(kept);
}

void MakeDeviceDefaultForAll(DeviceProfile& device, const CutSetting& edited, const QList<CutSetting*>& layers)
{
    const CutSetting model(edited);
    CutSettingList& list = ListOfKind(device, IsImageLayer(edited));
    CutSettingList fresh;
    fresh.reserve(layers.size());
    // Tool layers (and their defaults, kept in the vector list) are no cut
    // layers: giving them cut values would turn a tool layer's default into
    // a cut layer.
    for (const std::shared_ptr<CutSetting>& entry : list)
        if (entry && entry->IsTool())
            fresh.append(entry);
    for (const CutSetting* layer : layers) {
        if (!layer || layer->IsTool())
            continue;
        auto entry = std::make_shared<CutSetting>();
        // The copy comes first, so the layer's own name, entry and priority set below have the
        // last word.
        entry->CopyFrom(model, -1);
        entry->name = layer->name;
        entry->SetLayerEntry(layer->GetLayerEntry());
        entry->priority = layer->priority;
        fresh.append(std::move(entry));
    }
    list = std::move(fresh);
}

void ResetToDeviceDefault(CutSetting& working, const DeviceProfile* device, bool builtIn)
{
    // Kind and index are read first because CopyFrom overwrites the sub-layers that decide the
    // kind.
    const bool wasImage = IsImageLayer(working);
    const int index = LayerIndexOf(working);
    const CutSetting* found = FindDeviceDefault(device, index, wasImage);
    if (builtIn || !found) {
        const CutSetting defaults;
        working.CopyFrom(defaults, -1);
        working.name = DefaultLayerName(index);
    } else {
        const CutSetting copy(*found);
        working.CopyFrom(copy, -1);
        working.name = copy.name.isEmpty() ? DefaultLayerName(index) : copy.name;
    }
    // A built-in default need not start with an Image, and without this the next lookup could
    // search the vector list.
    if (wasImage)
        working.subLayers[0].type = CutType::Image;
}
