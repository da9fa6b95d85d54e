/*
 * Owns the plan's entries and settings and keeps the lookups that refer to them in step. An entry
 * comes in through AdoptEntry and is stored under its own raw pointer, which is what the plan
 * lists carry. It leaves by deletion, by release to a caller or by joining a merged fill. A
 * setting comes in through FilePlanSetting, which notes its layer and sub-layer numbers, and
 * leaves through RemoveSetting. None of the ways out for an entry searches `shapes`, `pending` or
 * `finished`, so the caller must see to the pointers there.
 */
#include "planning/cutbuilder.h"

#include <algorithm>

#include "document/cutsetting.h"
#include "document/gridarray.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/prefault.h"

CutBuilder::CutBuilder() = default;

CutBuilder::~CutBuilder()
{
    Clear();
}

void CutBuilder::SetOption(quint32 bits, bool on)
{
    if (on)
        options |= bits;
    else
        options &= ~bits;
}

Rect2 CutBuilder::GetBounds()
{
    Rect2 bounds;
    bool first = true;
    for (Shape* s : std::as_const(shapes)) {
        if (!s)
            continue;
        // The first entry replaces the default rectangle instead of joining it; otherwise the
        // bounds of a plan far from the origin would stretch back to (0, 0).
        if (first) {
            bounds = s->GetBounds();
            first = false;
        } else {
            bounds.IncludeRect(s->GetBounds());
        }
    }
    return bounds;
}

void CutBuilder::Clear()
{
    // The lists only point into the store; the store and the pass copies
    // own. Entries go before the temporaries they may point at.
    shapes.clear();
    finished.clear();
    pending.clear();
    joinedFills.Clear();
    entryStore.Clear();
    GridArray::DiscardCopies(temporaries);
    passCopies.clear();
    orderGraph.Clear();
    settings.clear();
    planSettings.clear();
    planInfo.clear();
    sourceSettings.clear();
    warnings.clear();
    sourceShapes.Clear();
    layerHasTabs.clear();
    otherListIndex.Clear();
    // Settings of the next plan have to wait for their own normalising pass, and the protocol
    // pointer must not outlast the plan it was set for.
    normalized = false;
    normalizedFor = nullptr;
    ReleaseLayerGroups();
}

void CutBuilder::ReleaseLayerGroups()
{
    // The map only views groups that `layerGroupOrder` owns, so it is emptied first and never
    // holds a dangling pointer.
    layerGroups.clear();
    layerGroupOrder.clear();
}

Shape* CutBuilder::AdoptEntry(std::unique_ptr<Shape> entry)
{
    Shape* raw = entry.get();
    if (raw)
        entryStore.Insert(raw, std::move(entry));
    return raw;
}

std::unique_ptr<Shape> CutBuilder::DetachEntry(Shape* entry)
{
    std::unique_ptr<Shape>* owned = entryStore.Find(entry);
    if (!owned)
        return nullptr;
    // `owned` points into the store, so the shape has to be moved out before its slot is removed.
    std::unique_ptr<Shape> out = std::move(*owned);
    entryStore.Remove(entry);
    // The graph must never keep a key of an entry it no longer owns.
    orderGraph.RemoveNode(entry);
    sourceShapes.Remove(entry);
    otherListIndex.Remove(entry);
    return out;
}

void CutBuilder::DeleteEntry(Shape* entry)
{
    // The returned owner is a temporary that destroys the shape as soon as the condition has been
    // evaluated. After that `entry` serves only as a lookup key.
    if (DetachEntry(entry))
        joinedFills.Remove(entry);
}

std::unique_ptr<Shape> CutBuilder::ReleaseEntry(Shape* entry)
{
    if (!entryStore.Contains(entry))
        return nullptr;
    // Whoever takes the entry takes its whole outline.
    MaterializeJoinedFills(entry);
    std::unique_ptr<Shape> out = std::move(*entryStore.Find(entry));
    entryStore.Remove(entry);
    return out;
}

const std::vector<std::unique_ptr<PathShape>>* CutBuilder::JoinedFills(const Shape* entry) const
{
    return joinedFills.Find(entry);
}

void CutBuilder::MaterializeJoinedFills(Shape* entry)
{
    std::vector<std::unique_ptr<PathShape>>* joined = joinedFills.Find(entry);
    if (!joined)
        return;
    auto* path = static_cast<PathShape*>(entry);
    // The sizes are totalled first so that room is made once: an outline of 4 vertices with joined
    // fills of 3 and 5 reserves 12.
    int verts = path->verts.Size();
    int prims = path->prims.Size();
    for (const auto& x : *joined) {
        verts += x->verts.Size();
        prims += x->prims.Size();
    }
    ReserveForWriting(path->verts.Edit(), verts);
    ReserveForWriting(path->prims.Edit(), prims);
    for (const auto& x : *joined)
        path->AppendPath(*x);
    // Dropping the list destroys the members, whose geometry the entry now holds, and turns a
    // second call into a no-op.
    joinedFills.Remove(entry);
}

void CutBuilder::JoinFillLater(Shape* into, Shape* x)
{
    // Nothing is joined when the store does not hold x. Ownership passes from a Shape to a
    // PathShape pointer through an unchecked cast, so x must be a path.
    if (std::unique_ptr<Shape> member = DetachEntry(x))
        joinedFills[into].emplace_back(static_cast<PathShape*>(member.release()));
}

bool CutBuilder::OwnsEntry(const Shape* entry) const
{
    return entryStore.Contains(entry);
}

CutSetting* CutBuilder::FindPlanSetting(const CutSetting* layer, int subLayer) const
{
    return planSettings.value(PlanSettingKey{layer, subLayer}, nullptr);
}

const CutSetting* CutBuilder::PlanSettingLayer(const CutSetting* setting) const
{
    auto it = planInfo.constFind(setting);
    return it == planInfo.constEnd() ? nullptr : it->layer;
}

QVector<int> CutBuilder::SubLayerNumbers(const CutSetting* setting) const
{
    return planInfo.value(setting).numbers;
}

CutSetting* CutBuilder::FilePlanSetting(std::unique_ptr<CutSetting> setting, const CutSetting* layer,
                                        QVector<int> numbers)
{
    CutSetting* raw = setting.get();
    // This lookup reads the first number, so it has to be filled before `numbers` is moved into
    // `planInfo`.
    if (!numbers.isEmpty())
        planSettings.insert(PlanSettingKey{layer, numbers.first()}, raw);
    planInfo.insert(raw, PlanSettingInfo{layer, std::move(numbers)});
    const int priority = raw->priority;
    // The search relies on `settings` being sorted already. With priorities 1, 2, 2, 5 a new 2
    // goes just before the 5, so equal priorities stay in filing order.
    const auto at = std::upper_bound(settings.begin(), settings.end(), priority,
                                     [](int p, const std::unique_ptr<CutSetting>& s) { return p < s->priority; });
    settings.insert(at, std::move(setting));
    return raw;
}

void CutBuilder::RemovePlanSubLayer(CutSetting* setting, int i)
{
    if (!setting || i < 0 || i >= setting->subLayers.size())
        return;
    setting->subLayers.remove(i);
    auto it = planInfo.find(setting);
    if (it == planInfo.end() || i >= it->numbers.size())
        return;
    // Both lists share one index: numbers 2, 5, 7 with i = 0 become 5, 7, while FindPlanSetting
    // still finds the setting under 2.
    it->numbers.remove(i);
    // The setting stays filed under the number it was made for; only the
    // number shown to the user follows its new first sub-layer.
    if (i == 0 && !it->numbers.isEmpty() && setting->subLayerIndex >= 0)
        setting->subLayerIndex = it->numbers.first();
}

CutSetting* CutBuilder::FindPreviousOutputSetting(const CutSetting* setting) const
{
    auto own = planInfo.constFind(setting);
    if (own == planInfo.constEnd() || own->numbers.isEmpty())
        return nullptr;
    const int n = own->numbers.first();
    CutSetting* best = nullptr;
    // Starting at -1 lets number 0 qualify. For a setting numbered 3 whose layer also has groups
    // for 0 and 1, the answer is the one numbered 1.
    int bestNumber = -1;
    for (const auto& group : layerGroupOrder) {
        auto info = planInfo.constFind(group->setting);
        if (group->setting == setting || info == planInfo.constEnd() || info->layer != own->layer
            || info->numbers.isEmpty())
            continue;
        const int m = info->numbers.first();
        if (m < n && m > bestNumber) {
            best = group->setting;
            bestNumber = m;
        }
    }
    return best;
}

void CutBuilder::RemoveSettingsWithoutEntries()
{
    QSet<const CutSetting*> used;
    auto use = [&](const Shape* e) {
        if (e && e->layer)
            used.insert(e->layer);
    };
    for (const QList<Shape*>* list : {&shapes, &pending, &finished})
        for (const Shape* e : *list)
            use(e);
    for (const auto& record : passCopies) {
        if (!record.second)
            continue;
        // A stored pass keeps its setting alive even when no entry in the lists uses it.
        used.insert(record.second->setting);
        for (const auto& copy : record.second->shapes)
            use(copy.get());
    }
    // The unused settings are gathered first because RemoveSetting erases from `settings`, which
    // must not happen while looping over it.
    QVector<CutSetting*> unused;
    for (const auto& s : settings)
        if (s && !used.contains(s.get()))
            unused.append(s.get());
    for (CutSetting* s : std::as_const(unused))
        RemoveSetting(s);
}

void CutBuilder::RemoveSetting(CutSetting* setting)
{
    // The search goes by value because the key cannot be rebuilt from `planInfo`:
    // RemovePlanSubLayer may have changed the first number since the setting was filed.
    for (auto it = planSettings.begin(); it != planSettings.end();) {
        if (it.value() == setting)
            it = planSettings.erase(it);
        else
            ++it;
    }
    planInfo.remove(setting);
    if (LayerGroup* g = layerGroups.take(setting)) {
        layerGroupOrder.erase(std::remove_if(layerGroupOrder.begin(), layerGroupOrder.end(),
                                             [g](const std::unique_ptr<LayerGroup>& p) { return p.get() == g; }),
                              layerGroupOrder.end());
    }
    orderGraph.RemoveNode(setting);
    // This destroys the setting, so it comes last; the steps above still use its pointer as a key.
    settings.erase(std::remove_if(settings.begin(), settings.end(),
                                  [setting](const std::unique_ptr<CutSetting>& p) { return p.get() == setting; }),
                   settings.end());
}
