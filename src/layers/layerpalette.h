#pragma once

#include <QColor>

// The colour of palette slot `slot` (0-29 the cut layers, 30 and 31 the two
// tool layers): the current layer table's when it has the slot, else the
// slot's default colour.
QColor LayerPaletteColor(int slot);
