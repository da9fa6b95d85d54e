#pragma once

#include <QList>

#include "foundation/pointermap.h"

class CutSetting;
class Shape;

// The entries of one plan setting within the current group of the cut
// builder. Holds pointers only: the entries belong to the builder.
struct LayerGroup {
    CutSetting* setting = nullptr;
    // In plan order; fill grouping and rasterising replace entries in place
    // and set merged ones to null.
    QList<Shape*> shapes;
    // This setting carries the last sub-layer of its layer.
    bool lastSubLayer = false;
    // Entry -> the entry of the layer's first output sub-layer it was copied
    // from (an entry of that first sub-layer maps to itself).
    PointerMap<Shape*> baseOf;
    // First-sub-layer entry -> this setting's entry.
    // The two lookups are inverse to each other: entryFor[baseOf[x]] == x.
    PointerMap<Shape*> entryFor;

    // The base of an entry; the entry itself when it has none recorded.
    Shape* BaseOf(Shape* entry) const { return baseOf.Value(entry, entry); }
};
