#pragma once

#include <QImage>

// A 1-bit image (Format_MonoLSB) with a bit set where low <= grey <= high,
// grey being the first byte of the pixel. A 32-bit pixel whose alpha is
// below 128 is set too: transparent pixels count as bright. Null when the
// output cannot be allocated.
QImage ThresholdImage(const QImage& image, int low, int high);
