#include "bitmap/ditherer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "bitmap/greypixels.h"
#include "bitmap/imagemode.h"
#include "bitmap/sketchimage.h"
#include "bitmap/thresholdimage.h"

// The standard 8 x 8 Bayer matrix, stored transposed: DitherOrdered reads
// row (x AND 7) and column (y AND 7).
const quint8 Ditherer::OrderedValues[64] = {
    0,  48, 12, 60, 3,  51, 15, 63,
    32, 16, 44, 28, 35, 19, 47, 31,
    8,  56, 4,  52, 11, 59, 7,  55,
    40, 24, 36, 20, 43, 27, 39, 23,
    2,  50, 14, 62, 1,  49, 13, 61,
    34, 18, 46, 30, 33, 17, 45, 29,
    10, 58, 6,  54, 9,  57, 5,  53,
    42, 26, 38, 22, 41, 25, 37, 21,
};

// Two clustered dots per tile: one grows from the top-left quadrant's
// centre, the other, one step behind, from the bottom-right one.
const quint8 Ditherer::NewsprintValues[64] = {
    24, 10, 12, 26, 35, 47, 49, 37,
    8,  0,  2,  14, 45, 59, 61, 51,
    22, 6,  4,  16, 43, 57, 63, 53,
    30, 20, 18, 28, 33, 41, 55, 39,
    34, 46, 48, 36, 25, 11, 13, 27,
    44, 58, 60, 50, 9,  1,  3,  15,
    42, 56, 62, 52, 23, 7,  5,  17,
    32, 40, 54, 38, 31, 21, 19, 29,
};

namespace {

struct ScreenTables
{
    std::array<float, Ditherer::ScreenTableSize> coverage{};
    std::array<float, Ditherer::ScreenTableSize> thresholds{};

    ScreenTables()
    {
        const double root2 = std::sqrt(2.0);
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < Ditherer::ScreenTableSize; ++i) {
            // A dot of radius r about the centre of the square -1 .. 1,
            // clipped to the square: above r = 1 the four caps outside it
            // are taken off.
            const double r = double(i) / 1023.0 * root2;
            double area = pi * r * r;
            if (r > 1.0) {
                const double t = std::acos(1.0 / r);
                area -= (2.0 * t - std::sin(2.0 * t)) * 0.5 * r * r * 4.0;
            }
            // The last entry is the corner, where the square is covered
            // whole; rounding must not leave it just short of full.
            const double share = i == Ditherer::ScreenTableSize - 1 ? 1.0 : std::min(1.0, area / 4.0);
            coverage[size_t(i)] = float(share);
            thresholds[size_t(i)] = float(std::trunc(share * 127.0));
        }
    }
};

// Filled once, on first use, by whichever thread comes first; C++ makes the
// other threads wait for it. Nothing writes the tables after that, so
// worker threads may read them freely.
const ScreenTables& Tables()
{
    static const ScreenTables tables;
    return tables;
}

} // namespace

const float* Ditherer::ScreenCoverage()
{
    return Tables().coverage.data();
}

const float* Ditherer::ScreenThresholds()
{
    return Tables().thresholds.data();
}

void Ditherer::Init(float gamma)
{
    for (int j = 0; j < 256; ++j) {
        const float v = std::pow(float(j) / 255.0f, gamma) * 2047.1f;
        // A bad gamma must not push the curve out of its 11-bit range.
        const float clamped = std::isfinite(v) ? std::clamp(v, 0.0f, float(ToneMax)) : 0.0f;
        toneTable[j] = qint16(clamped);
    }
    for (int k = 0; k < 64; ++k) {
        orderedMatrix[k] = qint16(std::trunc(double(OrderedValues[k]) * 2046.0 / 63.0 - 1023.0));
        newsprintMatrix[k] = qint16(std::trunc(double(NewsprintValues[k]) * 2046.0 / 63.0 - 1023.0));
    }
    Tables();
    initialised = 1;
}

QImage Ditherer::DitherImage(const QImage& grey, int mode, int level) const
{
    switch (mode) {
    case ImageMode::Threshold:
    case ImageMode::Slice3D:
        return ThresholdImage(grey, level, 255);
    case ImageMode::Ordered:
        return DitherOrdered(grey, orderedMatrix, level);
    case ImageMode::Atkinson:
        return DitherAtkinson(grey, level);
    case ImageMode::Dithered:
        return DitherFloydSteinberg(grey, level);
    case ImageMode::Stucki:
        return DitherStucki(grey, level);
    case ImageMode::Jarvis:
        return DitherJarvis(grey, level);
    case ImageMode::Newsprint:
        return DitherOrdered(grey, newsprintMatrix, level);
    case ImageMode::Sketch:
        return SketchImage(grey, 64);
    case ImageMode::Grayscale:
    case ImageMode::DotMode:
        return grey.copy();
    case ImageMode::Hacktone:
        return DitherHacktone(grey, 8);
    default:
        return QImage();
    }
}

QImage Ditherer::DitherOrdered(const QImage& grey, const qint16* matrix, int level) const
{
    const GreyPixels in(grey);
    QImage out = NewMonoImage(in.Width(), in.Height());
    if (out.isNull())
        return out;
    const int limit = level * 8;
    for (int y = 0; y < in.Height(); ++y) {
        const uchar* src = in.Row(y);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < in.Width(); ++x) {
            const qint16 sum = Wrap16(matrix[(x & 7) * 8 + (y & 7)] + toneTable[src[x * in.step]]);
            if (sum >= limit)
                SetMonoBit(dst, x);
        }
    }
    return out;
}
