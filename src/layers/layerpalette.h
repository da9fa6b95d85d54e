#pragma once

#include <QColor>
#include <QIcon>

// The icon of one palette button: a square of the layer's colour with a thin
// dark border, drawn at `side` pixels.
QIcon LayerPaletteIcon(const QColor& color, int side = 18);

// The colour of palette slot `slot` (0-29 the cut layers, 30 and 31 the two
// tool layers): the current layer table's when it has the slot, else the
// slot's default colour.
QColor LayerPaletteColor(int slot);
