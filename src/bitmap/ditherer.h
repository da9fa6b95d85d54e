#pragma once

#include <QImage>
#include <QtGlobal>

// Reduces grey images to 1-bit images (Format_MonoLSB, a set bit is a pixel
// brighter than the threshold, so it never burns) by the image mode of an
// image layer. One ditherer lives on the caller's stack for one use; Init
// fills its tone curve and matrices.
//
// Input pixels: the grey value is the first byte of each pixel, one byte per
// pixel in 8-bit grey images and four in 32-bit images. Other formats are
// converted to 8-bit grey first.
class Ditherer
{
public:
    // Full scale of the tone curve and of the error arithmetic.
    static constexpr int ToneMax = 2047;
    static constexpr int ScreenTableSize = 1024;

    // Fills the tone table for the gamma and both matrices, and makes sure
    // the process-wide screen tables are ready.
    void Init(float gamma);
    bool IsInitialised() const { return initialised != 0; }

    // The 1-bit image of the image mode (ImageMode). Grayscale and dot mode return the input;
    // halftone (its callers screen with HalftoneImage) and unknown modes a
    // null image.
    QImage DitherImage(const QImage& grey, int mode, int level) const;

    QImage DitherOrdered(const QImage& grey, const qint16* matrix, int level) const;
    QImage DitherAtkinson(const QImage& grey, int level) const;
    QImage DitherFloydSteinberg(const QImage& grey, int level) const;
    QImage DitherJarvis(const QImage& grey, int level) const;
    QImage DitherStucki(const QImage& grey, int level) const;
    // Runs of up to n dots per pixel, n times wider; null for n outside 2 .. 16.
    QImage DitherHacktone(const QImage& grey, int n) const;

    // Noise for the first error rows: the same sequence on every call, values
    // -255 .. 256.
    static void SeedNoise(qint16* row, int count);

    // The error threshold of a grey level on the 0 .. 2047 scale.
    static int LevelThreshold(int level) { return (level << 3) | (level >> 5); }

    // Process-wide tables of the halftone screen: the share of a 2 x 2 cell
    // covered by a dot of radius i / 1023 x sqrt(2), and that share x 127
    // truncated. Filled once on first use, safe from any thread.
    static const float* ScreenCoverage();
    static const float* ScreenThresholds();

    quint8 initialised = 0;
    qint16 toneTable[256] = {};
    qint16 orderedMatrix[64] = {};
    qint16 newsprintMatrix[64] = {};

    // The stored matrix values 0 .. 63, rows top to bottom.
    static const quint8 OrderedValues[64];
    static const quint8 NewsprintValues[64];
};
