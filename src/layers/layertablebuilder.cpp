#include "layers/layertablebuilder.h"

#include "document/cutsetting.h"
#include "document/layertable.h"
#include "foundation/appstate.h"

namespace {

constexpr QRgb kLayerColors[kLayerColorCount] = {
    0x000000, 0x0000ff, 0xff0000, 0x00e000, 0xd0d000, 0xff8000, 0x00e0e0, 0xff00ff,
    0xb4b4b4, 0x0000a0, 0xa00000, 0x00a000, 0xa0a000, 0xc08000, 0x00a0ff, 0xa000a0,
    0x808080, 0x7d87b9, 0xbb7784, 0x4a6fe3, 0xd33f6a, 0x8cd78c, 0xf0b98d, 0xf6c4e1,
    0xfa9ed4, 0x500a78, 0xb45a00, 0x004754, 0x86fa88, 0xffdb66, 0xf36926, 0x0c96d9,
};

constexpr int kCutLayerCount = 30;

QString SlotLayerName(int slot)
{
    return QStringLiteral("C%1").arg(slot, 2, 10, QLatin1Char('0'));
}

Owned<CutSetting> NewLayerSetting(LayerEntry* entry, const QString& name, int firstType, bool output)
{
    Owned<CutSetting> s = MakeOwned<CutSetting>();
    s->SetLayerEntry(entry);
    s->priority = -1;
    s->name = name;
    s->GetSubLayer().type = firstType;
    s->doOutput = output;
    return s;
}

} // namespace

QColor DefaultLayerColor(int slot)
{
    if (slot < 0 || slot >= kLayerColorCount)
        return QColor(Qt::black);
    return QColor::fromRgb(kLayerColors[slot]);
}

void BuildLayerTable(const QVector<QColor>& colors)
{
    AppState* state = AppState::Current();
    if (!state)
        return;

    // The settings refer to the table's entries: let them go first.
    state->vectorLayers.clear();
    state->imageLayers.clear();
    state->layerTable = MakeOwned<LayerTable>();
    for (int i = 0; i < LayerTable::kSize; ++i) {
        auto entry = std::make_unique<LayerEntry>();
        entry->index = i;
        entry->color = colors.size() == kLayerColorCount ? colors[i] : DefaultLayerColor(i);
        entry->kind = i < kCutLayerCount ? 1 : 2;
        entry->isPrivate = false;
        state->layerTable->entries.push_back(std::move(entry));
    }

    for (int i = 0; i < LayerTable::kSize; ++i) {
        LayerEntry* entry = state->layerTable->At(i);
        if (i < kCutLayerCount) {
            state->vectorLayers.push_back(NewLayerSetting(entry, SlotLayerName(i), CutType::Line, true));
            state->imageLayers.push_back(NewLayerSetting(entry, SlotLayerName(i), CutType::Image, true));
        } else {
            state->vectorLayers.push_back(
                NewLayerSetting(entry, QStringLiteral("T") + QString::number(i - 29), CutType::Tool, false));
        }
    }

    // The virtual-array setting has an entry of its own, outside the table.
    // It stays marked private: that is what makes the setting own it, and
    // copies of the setting duplicate it instead of pointing into this one.
    LayerEntry own;
    own.index = -1;
    own.kind = 0;
    own.isPrivate = true;
    state->vectorLayers.push_back(NewLayerSetting(&own, QStringLiteral("VirtArray"), CutType::Tool, false));

    // The copy cache of image layers starts as an image layer; a copy saved
    // in the preferences replaces it when they are loaded.
    if (!state->defaultImageSetting) {
        state->defaultImageSetting = MakeOwned<CutSetting>();
        state->defaultImageSetting->MakeImageStartValues();
    }
}
