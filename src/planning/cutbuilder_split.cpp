/*
 * Turns each path or bitmap entry into one entry per sub-layer that is output, so that later steps
 * meet entries with a single sub-layer to burn. SplitSubLayers walks the entries, gets a setting
 * for each sub-layer from PlanSettingForSubLayer, and collects the results in one LayerGroup per
 * setting. The raster flag it puts on paths is what IsFillEntry later reads for scan-plus-cut
 * layers.
 */
#include <QVector>

#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "geometry/pathtree.h"
#include "planning/cutbuilder.h"

namespace {

bool IsAreaFillType(int type)
{
    return type == CutType::Fill || type == CutType::OffsetFill;
}

// Entries that are not paths are left alone, since the cast is valid for paths only.
void SetRasterOutput(Shape* entry, bool on)
{
    if (entry->GetType() == ShapeType::Path)
        static_cast<PathShape*>(entry)->SetOutputFlag(PathShape::IsRasterOutput, on);
}

bool IsRasterOutput(Shape* entry)
{
    return entry->GetType() == ShapeType::Path
        && static_cast<PathShape*>(entry)->HasOutputFlag(PathShape::IsRasterOutput);
}

} // namespace

bool CutBuilder::IsFillEntry(Shape* shape)
{
    if (!shape || !shape->layer)
        return false;
    switch (shape->layer->GetCutType()) {
    case CutType::Fill:
    case CutType::OffsetFill:
    case CutType::Image:
        return true;
    // The cut type alone does not tell the scan half from the cut half, so the entry's own flag
    // decides.
    case CutType::ScanPlusCut:
        return IsRasterOutput(shape);
    default:
        return false;
    }
}

// Settings are looked up by source layer and sub-layer number, so entries that share a layer share
// the result. The position counts within the plan copy, the number within the layer: with numbers
// {0, 2}, position 1 means sub-layer 2.
CutSetting* CutBuilder::PlanSettingForSubLayer(CutSetting* whole, int position)
{
    auto info = planInfo.constFind(whole);
    const CutSetting* layer = info == planInfo.constEnd() ? whole : info->layer;
    const int number = info == planInfo.constEnd() || position >= info->numbers.size() ? position
                                                                                      : info->numbers.at(position);
    if (CutSetting* found = FindPlanSetting(layer, number))
        return found;
    if (position == 0) {
        // The whole-layer copy burns its own first sub-layer.
        planSettings.insert(PlanSettingKey{layer, number}, whole);
        return whole;
    }
    std::unique_ptr<CutSetting> copy = whole->Clone(position);
    copy->subLayerIndex = number;
    copy->sourceSetting = whole->sourceSetting;
    copy->useCount = whole->useCount;
    // The copy holds this sub-layer alone: it nests, cuts inner-first and
    // applies kerf exactly as a layer of just this sub-layer would. (The
    // whole-layer copy decided for all of its sub-layers together.)
    copy->needsNesting = SubLayerNeedsNesting(*copy, 0, options & InnerToOuter);
    CutSetting* raw = FilePlanSetting(std::move(copy), layer, QVector<int>{number});
    // A copy made after normalization has run would otherwise miss it.
    if (normalized)
        NormalizeSetting(*raw, normalizedFor);
    return raw;
}

void CutBuilder::SplitSubLayers(PathTree* tree)
{
    for (int i = 0; i < shapes.size(); ++i) {
        Shape* e = shapes.at(i);
        if (!e || !e->layer)
            continue;
        const int type = e->GetType();
        if (type != ShapeType::Path && type != ShapeType::Bitmap)
            continue;
        PathShape* outline = e->GetPath();
        const bool closed = outline && outline->IsSingleClosedLoop();
        // Kept in a local because placing the first sub-layer points e->layer at another setting.
        CutSetting* whole = e->layer;
        const QVector<SubLayer> passes = whole->subLayers;
        const QVector<int> numbers = SubLayerNumbers(whole);
        // Taken from all sub-layers, including those skipped below: if sub-layer 2 of 0, 1, 2 has
        // its output off, no group here is marked as last.
        const int lastNumber = numbers.isEmpty() ? passes.size() - 1 : numbers.last();
        bool placed = false;
        for (int pos = 0; pos < passes.size(); ++pos) {
            const SubLayer& sub = passes.at(pos);
            // An open path cannot be filled, so it loses its fill sub-layers but keeps the others.
            if (!sub.suboutput || sub.isCleanup || (!closed && IsAreaFillType(sub.type)))
                continue;
            // Each entry burns exactly the sub-layer it stands for: its
            // setting's first sub-layer is this one.
            CutSetting* setting = PlanSettingForSubLayer(whole, pos);
            Shape* x = e;
            // The first sub-layer output reuses the entry itself; only further ones need clones.
            if (!placed) {
                e->layer = setting;
                placed = true;
            } else {
                x = AdoptEntry(e->Clone());
                x->layer = setting;
                SetListIndex(x, ListIndex(e));
                if (Shape* const* source = sourceShapes.Find(e)) {
                    Shape* doc = *source; // the insertion may move the map's values
                    sourceShapes.Insert(x, doc);
                }
            }
            // Written for both on and off, because a clone is taken after the entry may have been
            // flagged for its first sub-layer.
            SetRasterOutput(x, IsAreaFillType(setting->GetCutType()));
            LayerGroup* group = layerGroups.value(setting, nullptr);
            if (!group) {
                auto made = std::make_unique<LayerGroup>();
                made->setting = setting;
                const int number = pos < numbers.size() ? numbers.at(pos) : pos;
                made->lastSubLayer = number == lastNumber;
                group = made.get();
                layerGroups.insert(setting, group);
                // The list owns the group while the map holds a plain pointer to it; groups are
                // listed in the order they are first needed.
                layerGroupOrder.push_back(std::move(made));
            }
            group->shapes.append(x);
            group->baseOf.Insert(x, e);
            group->entryFor.Insert(e, x);
        }
        // Nothing of this entry is output. It leaves the tree before it is deleted, and its slot
        // becomes null so that the indexes of the other entries hold.
        if (!placed) {
            if (tree)
                tree->RemoveShape(e);
            DeleteEntry(e);
            shapes[i] = nullptr;
        }
    }
}

