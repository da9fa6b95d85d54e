#pragma once

// Makes the layer index the current layer (AppState::currentLayer), the layer
// that new shapes are drawn on. The layer palette marks the current layer
// once it exists; without an application record nothing happens.
void SetCurrentCutIndex(int index);
