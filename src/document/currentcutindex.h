#pragma once

// Makes the layer index the current layer (AppState::currentLayer), the layer
// that new shapes are drawn on, and moves the palette's mark to its button:
// the old current button is switched off, the new one on (or on again when
// the index is already current). Without an application record nothing
// happens.
void SetCurrentCutIndex(int index);
