#pragma once

#include <QList>

class CutSetting;
struct LayerEntry;

// Access to the application's layer settings: the vector-layer list (layers
// 0-31 and "VirtArray" at 32) and the image-layer list (cut layers 0-29), and
// the layer table. All answer null while the lists are not built.

// Entry `index` of the chosen list; an index outside the list gives entry 0.
CutSetting* GetCutSetting(int index, bool image);
// The setting of the current layer; for the image list a current layer
// outside it gives entry 0, and so does the vector list before a layer is chosen.
CutSetting* GetCurrentCutSetting(bool image);
// A copy of the chosen list (the pointers, not the settings).
QList<CutSetting*> GetCutSettingList(bool image);
// Entry `index` of the layer table; outside 0-31 gives entry 0.
LayerEntry* GetLayerEntry(int index);
// The entry of the current layer (entry 0 before a layer is chosen).
LayerEntry* GetCurrentLayerEntry();
