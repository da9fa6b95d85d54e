/*
 * Adjusts the layer settings of a cut plan in place. Images are cut down to a single sub-layer,
 * fill pass counts that only repeat full turns are lowered, and priorities are packed into
 * consecutive ranks. Null settings are skipped throughout.
 */
#include <algorithm>
#include <cmath>

#include "document/cutsetting.h"
#include "document/shape.h"
#include "controller/protocol.h"
#include "planning/cutbuilder.h"
#include "planning/smoothturnfactor.h"

void CutBuilder::TrimImageSubLayers(Protocol* protocol)
{
    const bool galvo = protocol && protocol->IsGalvo();
    for (const auto& s : settings) {
        if (!s || !s->IsImage() || s->subLayers.size() <= 1)
            continue;
        // Without a protocol galvo is false, so Slice3D images are trimmed as well.
        if (galvo && s->ditherMode == ImageMode::Slice3D)
            continue;
        // Removing from the back leaves sub-layer 0 as the survivor.
        while (s->subLayers.size() > 1)
            RemovePlanSubLayer(s.get(), s->subLayers.size() - 1);
    }
}

void CutBuilder::ReduceFillPasses()
{
    for (const auto& s : settings) {
        if (!s)
            continue;
        SubLayer& sub = s->GetSubLayer();
        if (s->IsImage() && s->ditherMode == ImageMode::Slice3D) {
            sub.numPasses = 1;
            continue;
        }
        if (sub.type != CutType::Fill)
            continue;
        const int n = sub.numPasses;
        const double a = sub.anglePerPass;
        if (n <= 1 || a == 0.0)
            continue;
        // Only whole turns qualify, in either direction: 8 passes at 90 degrees total 720, so k is
        // 2.
        const double total = std::fabs(double(n) * a);
        if (std::fmod(total, 360.0) >= 1e-4 || total < 360.0 - 1e-4)
            continue;
        const int k = int(std::lround(total / 360.0));
        const int e = n / SmoothTurnFactor(k);
        if (e > 0)
            sub.numPasses = n / e;
    }
}

// The setting is stored only on a key's first call; a null shape still creates the record.
void CutBuilder::AddPassCopy(Shape* key, CutSetting* setting, std::unique_ptr<Shape> shape)
{
    auto& record = passCopies[key];
    if (!record) {
        record = std::make_unique<PassCopies>();
        record->key = key;
        record->setting = setting;
    }
    if (shape)
        record->shapes.push_back(std::move(shape));
}

// Equal priorities stay equal: 5, 9, 9, 20 become 0, 1, 1, 2.
void CutBuilder::RenumberPriorities()
{
    QVector<qint32> distinct;
    for (const auto& s : settings)
        if (s)
            distinct.append(s->priority);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const auto& s : settings)
        if (s)
            s->priority = qint32(std::lower_bound(distinct.begin(), distinct.end(), s->priority) - distinct.begin());
}
