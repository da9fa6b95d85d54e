/*
 * Looks up layer settings and layer table entries by number. Each lookup asks for the current
 * application state afresh, so nothing is cached here, and without a state it gives null or an
 * empty list. The current-layer getters supply the index and leave the range check to the indexed
 * ones.
 */
#include "document/layerlists.h"

#include "document/cutsetting.h"
#include "document/layertable.h"
#include "foundation/appstate.h"

namespace {

CutSetting* EntryOrFirst(const std::vector<Owned<CutSetting>>& list, int index)
{
    if (list.empty())
        return nullptr;
    // In a list of 30, both 32 and -1 become 0. Entry 0 exists because the empty list has already
    // returned.
    if (index < 0 || index >= int(list.size()))
        index = 0;
    return list[size_t(index)].get();
}

const std::vector<Owned<CutSetting>>* ChosenList(bool image)
{
    AppState* state = AppState::Current();
    if (!state)
        return nullptr;
    return image ? &state->imageLayers : &state->vectorLayers;
}

} // namespace

CutSetting* GetCutSetting(int index, bool image)
{
    const auto* list = ChosenList(image);
    return list ? EntryOrFirst(*list, index) : nullptr;
}

CutSetting* GetCurrentCutSetting(bool image)
{
    AppState* state = AppState::Current();
    return state ? GetCutSetting(state->currentLayer, image) : nullptr;
}

QList<CutSetting*> GetCutSettingList(bool image)
{
    QList<CutSetting*> copy;
    if (const auto* list = ChosenList(image)) {
        for (const Owned<CutSetting>& s : *list)
            copy.append(s.get());
    }
    return copy;
}

LayerEntry* GetLayerEntry(int index)
{
    AppState* state = AppState::Current();
    if (!state || !state->layerTable || state->layerTable->Size() == 0)
        return nullptr;
    if (index < 0 || index >= state->layerTable->Size())
        index = 0;
    return state->layerTable->At(index);
}

LayerEntry* GetCurrentLayerEntry()
{
    AppState* state = AppState::Current();
    return state ? GetLayerEntry(state->currentLayer) : nullptr;
}
