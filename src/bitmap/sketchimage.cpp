/*
 * Compares each grey pixel with the Gaussian-weighted mean around it, worked out by OpenCV, and
 * packs the resulting 0 or 255 bytes into a 1-bit image.
 */
#include "bitmap/sketchimage.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bitmap/greypixels.h"

int SketchBlockSize(int width, int height)
{
    // The threshold call needs an odd window, so | 1 lifts even quotients: a smaller side of 256
    // gives 8, then 9. Sides below 64 give 1, which is raised to 3.
    const int block = (std::min(width, height) / 32) | 1;
    return block == 1 ? 3 : block;
}

QImage SketchImage(const QImage& image, int value)
{
    if (image.isNull())
        return QImage();
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return QImage();
    const int w = grey.width();
    const int h = grey.height();
    QImage out = NewMonoImage(w, h);
    if (out.isNull())
        return out;
    try {
        // Qt pads rows to four bytes; the matrix header follows its stride.
        const cv::Mat source(h, w, CV_8UC1, const_cast<uchar*>(grey.constBits()),
                             size_t(grey.bytesPerLine()));
        cv::Mat result;
        // The last argument is subtracted from the local mean, so value 8 also sets pixels up to 2
        // levels below it.
        cv::adaptiveThreshold(source, result, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                              SketchBlockSize(w, h), double(value) * 0.25);
        for (int y = 0; y < h; ++y) {
            const uchar* src = result.ptr<uchar>(y);
            uchar* dst = out.scanLine(y);
            for (int x = 0; x < w; ++x)
                if (src[x] >= 128)
                    SetMonoBit(dst, x);
        }
    } catch (const cv::Exception&) {
        return QImage();
    } catch (const std::bad_alloc&) {
        return QImage();
    }
    return out;
}
