#pragma once

#include <QString>
#include <QVector>

class DeviceProfile;
struct SubLayer;

// The rules of a layer's sub-layer list as the layer settings editor edits it.

// The editor adds or clones sub-layers only while a layer has fewer.
constexpr int kMaxEditorSubLayers = 11;

// Whether a sub-layer of this type gets a labelled tab with a type picture:
// Line, Fill and Offset Fill, and in the galvo editor also Image.
bool SubLayerTypeHasTab(int type, bool galvo);

// The tab label of sub-layer `index` (counted from 0): its number and its name,
// or the type's display name when unnamed ("1 Line"); empty for types without
// a tab.
QString SubLayerTabLabel(const SubLayer& sub, int index, bool galvo);

// Moves the sub-layer at `from` to `to`; those between shift by one. False,
// nothing moved, when either index is outside the list.
bool MoveSubLayer(QVector<SubLayer>& subs, int from, int to);

// Removes the sub-layer at `index`, never the last one; when one remains its
// output is switched on. False when nothing was removed.
bool RemoveSubLayer(QVector<SubLayer>& subs, int index);

// The sub-layer a new pass of layer `layerIndex` starts from: the first
// sub-layer of the device's default for that layer (its image list for an
// image layer), else a default sub-layer.
SubLayer NewSubLayerFor(const DeviceProfile* device, int layerIndex, bool imageLayer);

// Whether any sub-layer other than `index` has its output on.
bool OtherSubLayerOutputs(const QVector<SubLayer>& subs, int index);
