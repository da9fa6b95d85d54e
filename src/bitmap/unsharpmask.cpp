/*
 * Works in two calls: Blur makes a grey, blurred copy of the picture, and Sharpen then compares
 * the picture with that copy and changes it in place. Sharpen needs the blur of the same picture,
 * taken before any change, and checks only its size and format.
 */
#include "bitmap/unsharpmask.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <opencv2/imgproc.hpp>

int UnsharpMask::EffectiveRadius(int radius)
{
    return std::clamp(radius, 0, MaxRadius);
}

QImage UnsharpMask::Blur(const QImage& image, int radius)
{
    radius = EffectiveRadius(radius);
    const bool grey = image.format() == QImage::Format_Grayscale8;
    if (radius <= 0 || image.isNull() || (!grey && image.depth() != 32))
        return QImage();
    QImage out(image.size(), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    // Headers over the pictures' own rows: no copies on the way in or out.
    cv::Mat dst(out.height(), out.width(), CV_8UC1, out.bits(), size_t(out.bytesPerLine()));
    const cv::Mat src(image.height(), image.width(), grey ? CV_8UC1 : CV_8UC4,
                      const_cast<uchar*>(image.constBits()), size_t(image.bytesPerLine()));
    // GaussianBlur needs an odd kernel: radius 3 gives 5 and radius 50 gives 99. Radius 1 gives a
    // kernel of one pixel, which blurs nothing.
    const int k = 2 * radius - 1;
    try {
        if (grey) {
            // The sigmas of 0 make OpenCV derive them from the kernel size. As dst already has the
            // right size and type, the result is written straight into the rows of out.
            cv::GaussianBlur(src, dst, cv::Size(k, k), 0.0, 0.0, cv::BORDER_DEFAULT);
        } else {
            cv::Mat first;
            cv::extractChannel(src, first, 0);
            cv::GaussianBlur(first, dst, cv::Size(k, k), 0.0, 0.0, cv::BORDER_DEFAULT);
        }
    } catch (const cv::Exception&) {
        return QImage();
    }
    return out;
}

bool UnsharpMask::Sharpen(QImage& image, const QImage& blur, float amount, int denoise)
{
    const QImage::Format f = image.format();
    const bool grey = f == QImage::Format_Grayscale8;
    const bool wide = f == QImage::Format_ARGB32 || f == QImage::Format_RGB32;
    if ((!grey && !wide) || blur.format() != QImage::Format_Grayscale8 || blur.size() != image.size())
        return false;
    // A NaN amount would pass through the clamp below and reach the conversion to a byte.
    if (!std::isfinite(amount))
        return false;
    // Every (pixel, blur) pair of levels looked up once: the same rounding
    // as computing each pixel, without float work per pixel.
    std::vector<uchar> table(256 * 256);
    const float limit = float(denoise);
    for (int v = 0; v < 256; ++v) {
        for (int b = 0; b < 256; ++b) {
            const float s = float(v);
            const float d = s - float(b);
            // With level 120, blur 100 and amount 0.5 the entry is 120 + 20 * 0.5 = 130. A denoise
            // of 20 would leave 120, as the difference must exceed it.
            table[size_t(v * 256 + b)] = std::abs(d) > limit
                ? uchar(std::clamp(std::round(s + d * amount), 0.0f, 255.0f))
                : uchar(v);
        }
    }
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* b = blur.constScanLine(y);
        // scanLine detaches shared pixel data first, so other QImage copies of this picture keep
        // their old pixels.
        uchar* row = image.scanLine(y);
        if (grey) {
            for (int x = 0; x < w; ++x)
                row[x] = table[size_t(row[x]) << 8 | b[x]];
            continue;
        }
        for (int x = 0; x < w; ++x) {
            uchar* p = row + x * 4;
            // Pixels left alone keep all their bytes (a picture kept in
            // colour keeps its colour there).
            if (!(float(std::abs(int(p[0]) - int(b[x]))) > limit))
                continue;
            // The same limit was applied when the table was filled, so the entry read here is a
            // sharpened one.
            const uchar v = table[size_t(p[0]) << 8 | b[x]];
            p[0] = v;
            p[1] = v;
            p[2] = v;
        }
    }
    return true;
}
