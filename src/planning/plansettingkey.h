#pragma once

#include <functional>

class CutSetting;

// Identifies a plan setting: the document layer its entries are on and the
// number of the sub-layer it burns. Two layers never share a plan setting,
// whatever their priorities.
struct PlanSettingKey {
    const CutSetting* layer = nullptr;
    int subLayer = 0;

    bool operator<(const PlanSettingKey& o) const
    {
        if (layer != o.layer)
            return std::less<const CutSetting*>()(layer, o.layer);
        return subLayer < o.subLayer;
    }
    bool operator==(const PlanSettingKey& o) const
    {
        return layer == o.layer && subLayer == o.subLayer;
    }
};
