#pragma once

#include <QVector>

class CutSetting;

// The output order of the layers in use: the order the layer list shows
// (row i holds the layer of priority i) and the "Sort Cuts Last" order.
class LayerOrder
{
public:
    // The layers in use, in list order: vector layers (slots 0-31 and
    // "VirtArray") whose use count is above 0, then image layers whose use
    // count is not 0.
    static QVector<CutSetting*> CollectInUse();

    // Collects the layers in use, gives a priority to those without one
    // (after the highest in use), renumbers duplicates (logged), sorts them
    // stably by priority and then cut type, and stores the positions 0 to
    // n - 1 as their priorities. Returns them in that order.
    static QVector<CutSetting*> OrderForList();
    // The same, for a list that showed `shownBefore` (its last order): a
    // layer that comes back into use (an undone delete, a shape given to it
    // again) takes back the place its priority names, and the layers shown
    // from that place on move one down, so that undoing a change gives the
    // list back exactly as it was.
    static QVector<CutSetting*> OrderForList(const QVector<CutSetting*>& shownBefore);

    // True when `a` goes before `b` in the "Sort Cuts Last" order: fills,
    // offset fills and images first, then lines, then tool layers; tool
    // layers by slot; layers of one other type by passes x power / speed
    // of their first sub-layer. A layer whose speed is not above zero has no
    // such key and goes last among its type.
    static bool CutsLastBefore(const CutSetting& a, const CutSetting& b);

    // `layers` sorted stably by CutsLastBefore.
    static QVector<CutSetting*> SortCutsLast(QVector<CutSetting*> layers);
};
