#pragma once

#include <QImage>

// The adaptive "Sketch" threshold: a 1-bit image (Format_MonoLSB) whose bit
// is set where the grey image is brighter than its Gaussian-weighted
// neighbourhood less value / 4. The window grows with the image: the
// smaller side / 32, made odd, at least 3. Null when an image cannot be
// allocated.
QImage SketchImage(const QImage& image, int value);

// The window size used for an image of that size.
int SketchBlockSize(int width, int height);
