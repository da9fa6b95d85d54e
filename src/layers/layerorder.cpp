/*
 * Keeps the priorities of the layers in use equal to their list rows, and offers a separate order
 * that puts cuts last. OrderForList collects the used layers, makes room for returning ones,
 * numbers new ones, resolves duplicates, sorts and then renumbers, writing each priority back into
 * the settings. SortCutsLast works on its own copy of the vector and leaves priorities alone.
 */
#include "layers/layerorder.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

#include "document/cutsetting.h"
#include "document/layerlists.h"

QVector<CutSetting*> LayerOrder::CollectInUse()
{
    QVector<CutSetting*> used;
    for (CutSetting* s : GetCutSettingList(false))
        if (s && s->useCount > 0)
            used.append(s);
    for (CutSetting* s : GetCutSettingList(true))
        if (s && s->useCount != 0)
            used.append(s);
    return used;
}

QVector<CutSetting*> LayerOrder::OrderForList()
{
    // With an empty earlier list no rows are shifted, so a clash of priorities is left to the
    // duplicate pass.
    return OrderForList(QVector<CutSetting*>());
}

QVector<CutSetting*> LayerOrder::OrderForList(const QVector<CutSetting*>& shownBefore)
{
    QVector<CutSetting*> used = CollectInUse();
    // A layer that left the list kept its priority while the rows after it
    // moved up; coming back it is put in again there, lowest place first.
    QVector<CutSetting*> returning;
    // New layers, still at -1, are left out here: they have no old place to return to and are
    // numbered at the end.
    for (CutSetting* s : qAsConst(used))
        if (s->priority >= 0 && !shownBefore.contains(s))
            returning.append(s);
    std::stable_sort(returning.begin(), returning.end(),
                     [](const CutSetting* a, const CutSetting* b) { return a->priority < b->priority; });
    if (!shownBefore.isEmpty()) {
        // With A, B, C at 0, 1, 2, dropping B leaves C at 1 while B keeps 1. When B returns, C
        // moves back to 2 and the order is A, B, C again. Going from the lowest place up lets each
        // later place count the rows already put back.
        for (const CutSetting* back : qAsConst(returning))
            for (CutSetting* s : qAsConst(used))
                if (s != back && shownBefore.contains(s) && s->priority >= back->priority)
                    ++s->priority;
    }
    // Taken after the shift, so that numbers handed out below lie above every priority in use.
    int highest = -1;
    for (const CutSetting* s : qAsConst(used))
        highest = std::max(highest, int(s->priority));
    for (CutSetting* s : qAsConst(used))
        if (s->priority == -1)
            s->priority = ++highest;
    for (int i = 0; i < used.size(); ++i) {
        for (int j = i + 1; j < used.size(); ++j) {
            if (used[j]->priority == used[i]->priority) {
                // The layer collected first keeps the number; the later one goes to the end.
                used[j]->priority = ++highest;
                qDebug() << "Found two cut settings with same priority";
            }
        }
    }
    std::stable_sort(used.begin(), used.end(), [](const CutSetting* a, const CutSetting* b) {
        if (a->priority != b->priority)
            return a->priority < b->priority;
        return a->GetCutType() < b->GetCutType();
    });
    // Closes gaps: priorities 0, 3, 7 become 0, 1, 2. Layers out of use are not touched, which is
    // how they remember their place.
    for (int i = 0; i < used.size(); ++i)
        used[i]->priority = i;
    return used;
}

namespace {

int OrderGroup(int type)
{
    switch (type) {
    case CutType::Line: return 1;
    case CutType::Tool: return 2;
    default: return 0; // Fill, Offset Fill, Image
    }
}

int SlotOf(const CutSetting& s)
{
    const LayerEntry* e = s.GetLayerEntry();
    return e ? e->index : -1;
}

// passes x power / speed of the first sub-layer; false when the speed gives
// no usable key.
bool Effort(const CutSetting& s, double& key)
{
    const SubLayer& f = s.GetSubLayer();
    const double power = f.enableLaser1 ? double(f.maxPower) : double(f.maxPower2);
    // Written as a negation so that a NaN speed is refused along with zero and negative ones.
    if (!(f.speed > 0.0f))
        return false;
    // Two passes at power 50 and speed 100 give 1.0; one pass at 80 and speed 20 gives 4.0 and so
    // goes later.
    key = double(f.numPasses) * power / double(f.speed);
    return std::isfinite(key);
}

} // namespace

bool LayerOrder::CutsLastBefore(const CutSetting& a, const CutSetting& b)
{
    const int ta = a.GetCutType();
    const int tb = b.GetCutType();
    if (ta != tb)
        return OrderGroup(ta) < OrderGroup(tb);
    if (ta == CutType::Tool)
        return SlotOf(a) < SlotOf(b);
    double ka = 0.0;
    double kb = 0.0;
    const bool hasA = Effort(a, ka);
    const bool hasB = Effort(b, kb);
    if (hasA != hasB)
        return hasA; // the one without a key goes after
    // Two layers without a key compare as equal, so the stable sort leaves them in their given
    // order.
    return hasA && ka < kb;
}

QVector<CutSetting*> LayerOrder::SortCutsLast(QVector<CutSetting*> layers)
{
    std::stable_sort(layers.begin(), layers.end(),
                     [](const CutSetting* a, const CutSetting* b) { return CutsLastBefore(*a, *b); });
    return layers;
}
