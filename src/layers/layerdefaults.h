#pragma once

#include <QList>
#include <QString>

class CutSetting;
class DeviceProfile;

// A device's default layers as the layer settings editor stores and loads
// them: one default per layer index, in the vector list or, for layers whose
// first sub-layer is an Image, in the image list.

// Whether the setting is an image layer (its first sub-layer is an Image).
bool IsImageLayer(const CutSetting& setting);
// The index of the setting's layer (0 without a layer entry).
int LayerIndexOf(const CutSetting& setting);
// "C%02d" with the index.
QString DefaultLayerName(int index);

// The device's default for the layer index in the list of that kind; null
// without a device or without one.
const CutSetting* FindDeviceDefault(const DeviceProfile* device, int layerIndex, bool imageLayer);

// Stores a copy of `edited` as the device default of its layer: every other
// entry of that kind keeps its place, the replaced one leaves the list (and
// is freed unless someone else still holds it), the new one goes last.
void MakeDeviceDefault(DeviceProfile& device, const CutSetting& edited);

// Makes `edited` the device default of every layer of `layers` (the
// application's current list of the same kind, in order): each gets the
// edited values with its own name, layer and priority. The list of that kind
// becomes exactly these; tool layers are left out and the device's tool
// defaults kept.
void MakeDeviceDefaultForAll(DeviceProfile& device, const CutSetting& edited,
                             const QList<CutSetting*>& layers);

// Loads the device default of the working setting's layer back into it (all
// sub-layers); with `builtIn` (Shift held), or without a device default, the
// program's own defaults. The name becomes the default's name, or "C%02d"
// when it has none or built-in values were taken. An image layer stays an
// image layer.
void ResetToDeviceDefault(CutSetting& working, const DeviceProfile* device, bool builtIn);
