/*
 * Turns grey pixels into a 1-bit halftone by comparing each with a threshold taken from its place
 * in a rotated, scaled grid of cells. HalftoneImage prepares the input, output and matrix and
 * hands them to three workers, two on their own threads and one on the caller's. Each worker maps
 * its rows through the matrix and looks thresholds up in a shared table.
 */
#include "bitmap/halftoneimage.h"

#include <cmath>
#include <memory>

#include "bitmap/ditherer.h"
#include "bitmap/greypixels.h"

QImage HalftoneImage(const Ditherer&, const QImage& image, float cellSize, float angle)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        return QImage();
    const GreyPixels in(image);
    // A null input has no width or height, so it also ends here as a null image.
    QImage out = NewMonoImage(in.Width(), in.Height());
    if (out.isNull())
        return out;
    Matrix2x3 matrix;
    matrix.Rotate(angle * 0.017453292f);
    matrix.ScaleUniform(1.0f / cellSize);
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();

    std::unique_ptr<HT_Worker> workers[3];
    for (int b = 0; b < 3; ++b) {
        workers[b] = std::make_unique<HT_Worker>();
        HT_Worker& w = *workers[b];
        w.source = &in.image;
        w.destination = &out;
        w.cellSize = cellSize;
        w.angle = angle;
        w.matrix = matrix;
        w.band = b;
        w.bandCount = 3;
        w.destinationBits = bits;
        w.destinationStride = stride;
    }
    workers[0]->start();
    workers[1]->start();
    workers[2]->run();
    // The workers point into the locals `in` and `out`, so both threads must finish before this
    // function returns.
    workers[0]->wait();
    workers[1]->wait();
    return out;
}

void HT_Worker::run()
{
    const int h = source->height();
    const int w = source->width();
    const int step = source->depth() == 32 ? 4 : 1;
    // Neighbouring bands share the same rounded bound, leaving no gap or overlap: 10 rows split
    // into 0-2, 3-5 and 6-9.
    const int first = band * h / bandCount;
    const int end = (band + 1) * h / bandCount;
    const float* table = Ditherer::ScreenThresholds();
    const float toIndex = (1.0f / std::sqrt(2.0f)) * 1023.0f;
    for (int y = first; y < end; ++y) {
        const uchar* src = source->constScanLine(y);
        uchar* dst = destinationBits + y * destinationStride;
        for (int x = 0; x < w; ++x) {
            const Point2 uv = matrix.Map(Point2(float(x), float(y)));
            // Cell index and the centred place (-1 .. 1) within the cell.
            // Negative values step one cell down, exact integers included.
            long long ku = (long long)uv.x;
            long long kv = (long long)uv.y;
            float pu = std::fmod(uv.x, 1.0f);
            float pv = std::fmod(uv.y, 1.0f);
            // The cast and fmod both round toward zero: -0.25 gives cell 0 and place -0.25,
            // corrected here to cell -1 and place 0.75.
            if (uv.x < 0.0f) {
                ku -= 1;
                pu += 1.0f;
            }
            if (uv.y < 0.0f) {
                kv -= 1;
                pv += 1.0f;
            }
            const float du = 2.0f * pu - 1.0f;
            const float dv = 2.0f * pv - 1.0f;
            const float r = std::sqrt(du * du + dv * dv);
            // A cell corner lies at distance sqrt(2), which scales to index 1023.
            int i = int(r * toIndex);
            if (i > Ditherer::ScreenTableSize - 1)
                i = Ditherer::ScreenTableSize - 1;
            const int dot = int(table[i]);
            // Cells alternate like a chessboard: dots grow from the centre
            // in one kind, from the corners in the other.
            const long long parity = ku + kv;
            // With a table value of 54, odd cells use 54 and even cells 200, so grey 100 sets a
            // bit only in the odd ones.
            const int threshold = (parity & 1) ? dot : 254 - dot;
            if (src[x * step] > threshold)
                SetMonoBit(dst, x);
        }
    }
}
