#pragma once

#include <QHash>
#include <QList>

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
    QHash<Shape*, Shape*> baseOf;
    // First-sub-layer entry -> this setting's entry.
    // The two lookups are inverse to each other: entryFor[baseOf[x]] == x.
    QHash<Shape*, Shape*> entryFor;
};
