#pragma once

#include <memory>
#include <vector>

#include "document/layerentry.h"

// The 32 shared layer entries in slot order: 30 cut layers, then 2 tool layers.
class LayerTable
{
public:
    static constexpr int kSize = 32;

    int Size() const { return int(entries.size()); }
    LayerEntry* At(int i) const { return entries[size_t(i)].get(); }

    std::vector<std::unique_ptr<LayerEntry>> entries;
};
