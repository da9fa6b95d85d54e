/*
 * Walks the picture row by row and sets an output bit for each pixel that passes the range or
 * alpha test; the others are left untouched, so the new image must start with clear bits.
 */
#include "bitmap/thresholdimage.h"

#include "bitmap/greypixels.h"

QImage ThresholdImage(const QImage& image, int low, int high)
{
    const GreyPixels in(image);
    QImage out = NewMonoImage(in.Width(), in.Height());
    if (out.isNull())
        return out;
    for (int y = 0; y < in.Height(); ++y) {
        const uchar* src = in.Row(y);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < in.Width(); ++x) {
            const uchar* p = src + x * in.step;
            // Bytes in memory order: the alpha of a 32-bit pixel is its fourth.
            const bool opaque = in.step == 1 || p[3] >= 128;
            if (!opaque || (p[0] >= low && p[0] <= high))
                SetMonoBit(dst, x);
        }
    }
    return out;
}
