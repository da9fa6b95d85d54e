/*
 * Checks the picture, settles on one or four bytes per pixel and lets OpenCV average straight from
 * one QImage's memory into another's.
 */
#include "bitmap/areareduction.h"

#include <opencv2/imgproc.hpp>

QImage AreaReduction::Reduce(const QImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0 || width > image.width() || height > image.height())
        return QImage();
    QImage source = image;
    int type = CV_8UC1;
    if (image.format() != QImage::Format_Grayscale8) {
        if (image.depth() != 32)
            return QImage();
        type = CV_8UC4;
        if (image.format() != QImage::Format_ARGB32_Premultiplied && image.hasAlphaChannel())
            source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const QImage::Format outFormat = type == CV_8UC1 ? QImage::Format_Grayscale8
        : source.format() == QImage::Format_RGB32   ? QImage::Format_RGB32
                                                    : QImage::Format_ARGB32_Premultiplied;
    QImage out(width, height, outFormat);
    if (out.isNull() || source.isNull())
        return QImage();
    // The matrix borrows source's pixels and must not outlive it. The row step is passed because
    // QImage pads rows to four bytes.
    const cv::Mat src(source.height(), source.width(), type, const_cast<uchar*>(source.constBits()),
                      size_t(source.bytesPerLine()));
    // The size and type already match what resize produces, so it writes into out's memory instead
    // of allocating its own.
    cv::Mat dst(height, width, type, out.bits(), size_t(out.bytesPerLine()));
    try {
        cv::resize(src, dst, dst.size(), 0.0, 0.0, cv::INTER_AREA);
    } catch (const cv::Exception&) {
        return QImage();
    }
    // The physical size is kept: at half the width, 1000 dots per metre become 500.
    out.setDotsPerMeterX(int(double(image.dotsPerMeterX()) * width / image.width()));
    out.setDotsPerMeterY(int(double(image.dotsPerMeterY()) * height / image.height()));
    return out;
}
