#pragma once

#include <QImage>
#include <QThread>

#include "foundation/matrix2x3.h"

class Ditherer;

// Screens a grey image with round dots on square cells of `cellSize` pixels
// turned by `angle` degrees: a 1-bit image (Format_MonoLSB) of the input's
// size, a set bit where the grey value exceeds the dot threshold of the
// pixel's place in its cell. The work runs in three horizontal bands at
// once; the result is the same whatever the timing. The ditherer is not
// used: the screen tables are process-wide and ready on first use. Null for
// a cell size that is not a positive number, or when the output cannot be
// allocated.
QImage HalftoneImage(const Ditherer& ditherer, const QImage& image, float cellSize, float angle);

// One band of the halftone screen. Bands write only the bytes of their own
// rows, so they share the output without locks.
class HT_Worker : public QThread
{
public:
    const QImage* source = nullptr;
    QImage* destination = nullptr;
    float cellSize = 1.0f;
    float angle = 0.0f;
    Matrix2x3 matrix;      // pixel position to screen position
    int band = 0;
    int bandCount = 3;

    // Screens the worker's band; also called directly on the caller's thread.
    void run() override;

    // Output rows, fetched once on the starting thread so that the workers
    // never touch the image object itself.
    uchar* destinationBits = nullptr;
    qsizetype destinationStride = 0;
};
