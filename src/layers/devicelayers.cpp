/*
 * Moves layer settings and dock visibility between the application state and the current device
 * profile. Loading tries its sources in a fixed order and matches stored settings to list slots by
 * layer index, not by position. Saving writes layers back to a fibre galvo profile and to no other
 * kind of device. The entry points do nothing without an application state and a device.
 */
#include "layers/devicelayers.h"

#include <QDockWidget>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/io/cutsettingjson.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/folders.h"
#include "services/preferences.h"

namespace {

const QLatin1String kFibreGalvo("JCZFiber");

bool LoadDefaultCutLayers(const AppState& state)
{
    // The preference defaults to on.
    return state.preferences ? state.preferences->LoadDefaultCutLayers : true;
}

// The device's settings by layer index; the first setting of an index wins.
std::map<int, const CutSetting*> ByIndex(const CutSettingList& list)
{
    // Holds plain pointers into `list`, which must outlive the map.
    std::map<int, const CutSetting*> map;
    for (const std::shared_ptr<CutSetting>& s : list) {
        // Settings without a layer entry are left out, and emplace does nothing when the index is
        // already present.
        if (s && s->GetLayerEntry())
            map.emplace(s->GetLayerEntry()->index, s.get());
    }
    return map;
}

int IndexOf(const CutSetting& s)
{
    // A setting without a layer entry counts as index 0 and so matches whatever is stored for
    // layer 0.
    return s.GetLayerEntry() ? s.GetLayerEntry()->index : 0;
}

QString CutLayerName(int index)
{
    // Pads to two digits: 3 gives "C03", 12 gives "C12" and 100 gives "C100".
    return QStringLiteral("C%1").arg(index, 2, 10, QLatin1Char('0'));
}

// Replaces the list's setting by a copy of the device's.
void ReplaceWithCopy(Owned<CutSetting>& slot, const CutSetting& from)
{
    slot = MakeOwned<CutSetting>(from);
}

// Resets the object in place, unlike ReplaceWithCopy. Type and name are set after the copy, so
// that the fresh defaults cannot undo them.
void ResetToDefaultLayer(CutSetting& s, bool image)
{
    CutSetting fresh;
    s.CopyFrom(fresh, -1);
    if (image)
        s.GetSubLayer().type = CutType::Image;
    s.name = CutLayerName(IndexOf(s));
}

void LoadFromDeviceDefaults(AppState& state, const DeviceProfile& device)
{
    const auto vectors = ByIndex(device.DefaultVectorLayers);
    const auto images = ByIndex(device.DefaultImageLayers);
    for (Owned<CutSetting>& slot : state.vectorLayers) {
        // Tool layers keep their settings.
        if (!slot || slot->IsTool())
            continue;
        const auto it = vectors.find(IndexOf(*slot));
        // A layer the device has no default for is reset instead of keeping the former device's
        // values.
        if (it != vectors.end())
            ReplaceWithCopy(slot, *it->second);
        else
            ResetToDefaultLayer(*slot, false);
    }
    for (Owned<CutSetting>& slot : state.imageLayers) {
        if (!slot)
            continue;
        const auto it = images.find(IndexOf(*slot));
        if (it != images.end())
            ReplaceWithCopy(slot, *it->second);
        else
            ResetToDefaultLayer(*slot, true);
    }
}

// Unlike the default layers, a layer missing from the galvo lists keeps its current settings, and
// tool layers are matched like the others.
void LoadFromGalvoLists(AppState& state, const DeviceProfile& device)
{
    const auto vectors = ByIndex(device.GalvoVectorLayers);
    const auto images = ByIndex(device.GalvoImageLayers);
    for (Owned<CutSetting>& slot : state.vectorLayers) {
        // An empty slot is sent to end(), since IndexOf needs an object.
        const auto it = slot ? vectors.find(IndexOf(*slot)) : vectors.end();
        if (it != vectors.end())
            ReplaceWithCopy(slot, *it->second);
    }
    for (Owned<CutSetting>& slot : state.imageLayers) {
        const auto it = slot ? images.find(IndexOf(*slot)) : images.end();
        if (it != images.end())
            ReplaceWithCopy(slot, *it->second);
    }
}

} // namespace

void LoadDeviceCutSettings()
{
    AppState* state = AppState::Current();
    if (!state || !state->deviceProfile)
        return;
    const DeviceProfile& device = *state->deviceProfile;

    // The preference wins even over a fibre galvo's own lists. With it off, a fibre galvo whose
    // two lists are both empty falls through to the preferences file.
    if (LoadDefaultCutLayers(*state)) {
        LoadFromDeviceDefaults(*state, device);
    } else if (device.Name == kFibreGalvo
               && (!device.GalvoVectorLayers.isEmpty() || !device.GalvoImageLayers.isEmpty())) {
        LoadFromGalvoLists(*state, device);
    } else {
        // The one reader of the preferences file; a missing or broken file
        // leaves the lists as they are (the reader logs why).
        ReadLayersFromPreferencesFile(GetSettingsFolder());
    }
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void SaveDeviceCutSettings(bool notify)
{
    AppState* state = AppState::Current();
    if (!state || !state->deviceProfile || LoadDefaultCutLayers(*state))
        return;
    DeviceProfile& device = *state->deviceProfile;
    if (device.Name == kFibreGalvo) {
        std::vector<const CutSetting*> vectors;
        // An empty slot goes in as a null pointer, so positions match the list.
        for (const Owned<CutSetting>& s : state->vectorLayers)
            vectors.push_back(s.get());
        std::vector<const CutSetting*> images;
        for (const Owned<CutSetting>& s : state->imageLayers)
            images.push_back(s.get());
        device.SetGalvoLayers(vectors, false);
        device.SetGalvoLayers(images, true);
    }
    // Sent for other devices too, although nothing was stored for them.
    if (notify)
        SendLaserEvent(LaserEventId::DeviceChanged);
}

void RestoreDockVisibility(const QMap<QString, QDockWidget*>& docks)
{
    AppState* state = AppState::Current();
    if (!state || !state->deviceProfile)
        return;
    for (auto it = docks.cbegin(); it != docks.cend(); ++it) {
        QDockWidget* dock = it.value();
        if (!dock)
            continue;
        // Preset to the current state, so that a key without a stored value causes no change.
        bool visible = dock->isVisible();
        state->deviceProfile->GetBool(it.key(), visible);
        if (visible != dock->isVisible())
            dock->setVisible(visible);
    }
}

// A docked widget also reports false while its main window is hidden, so call this while the
// window is still on screen.
void SaveDockVisibility(const QMap<QString, QDockWidget*>& docks)
{
    AppState* state = AppState::Current();
    if (!state || !state->deviceProfile)
        return;
    for (auto it = docks.cbegin(); it != docks.cend(); ++it) {
        if (it.value())
            state->deviceProfile->SetBool(it.key(), it.value()->isVisible());
    }
}
