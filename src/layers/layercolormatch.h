#pragma once

#include <QColor>
#include <QtGlobal>

// Nearest-colour lookups over the 32 layer colours (cut layers 0-29, tool
// layers 30 and 31), which importers use to put each colour of a file on the
// layer of that colour.

// The number of layer colours: 32.
int GetLayerColorCount();

// The layer among 0-29 (0-31 with the tool layers) whose colour is nearest by
// squared RGB distance: an exact match at once, else the lowest index among
// the nearest, but only when that distance is below the limit (2560, or
// 15360 while "LooseColorMatch" is on); -1 otherwise.
int FindNearestLayerColor(const QColor& color, bool includeToolLayers);

// The same search over layers 0-31, skipping every layer whose bit is set in
// the exclusion mask.
int FindNearestFreeLayerColor(const QColor& color, quint64 excluded);
