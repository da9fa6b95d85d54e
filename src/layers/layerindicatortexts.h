#pragma once

#include <QString>

// The words and numbers the layer settings editor shows beside kerf, Z and
// overscan values, translated in the editor's context (`galvo` picks the
// galvo editor's).

// "(off)" for 0, "Outward" for a positive kerf offset, "Inward" for a negative one.
QString KerfDirectionText(double kerf, bool galvo);

// "Out" for a negative Z offset or step (out of the material), "(none)" for 0,
// "In" for a positive one.
QString ZDirectionText(double z);

// The overscan distance of a scan: percent of the speed (mm/s) in the shown
// length unit, two decimals, followed by the unit label.
QString OverscanDistanceText(double overscanPercent, double speedMmPerSecond, double distanceFactor,
                             const QString& unitLabel);
