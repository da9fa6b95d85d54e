/*
 * Turns captured camera frames into QImages. DecodeCaptureFrame chooses by pixel format: encoded
 * pictures go through ImageDecoder, while raw YUYV goes through OpenCV and then MatToQImage, which
 * copies the pixels into an image of its own. Sizes and buffer lengths are checked before raw
 * pixels are read, and a failed decode gives a null image with the reason in the error string.
 */
#include "camera/cameracapimage.h"

#include "bitmap/imagedecoder.h"
#include "camera/capturebackend.h"

#include <linux/videodev2.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

void MatToQImage(const cv::Mat& mat, QImage& image, bool color)
{
    // Cleared first, so that the early returns below leave a null image and not the caller's
    // previous one.
    image = QImage();
    if (mat.empty() || mat.depth() != CV_8U || mat.dims != 2)
        return;
    const int channels = mat.channels();
    if (color) {
        cv::Mat bgra;
        if (channels == 4)
            bgra = mat;
        else if (channels == 3)
            cv::cvtColor(mat, bgra, cv::COLOR_BGR2BGRA);
        else
            return;
        QImage out(bgra.cols, bgra.rows, QImage::Format_ARGB32);
        if (out.isNull())
            return;
        for (int y = 0; y < bgra.rows; ++y)
            std::memcpy(out.scanLine(y), bgra.ptr(y), size_t(bgra.cols) * 4);
        image = out;
        return;
    }
    if (channels != 1)
        return;
    QImage out(mat.cols, mat.rows, QImage::Format_Grayscale8);
    if (out.isNull())
        return;
    // QImage pads its rows to a multiple of four bytes: a grey row of 5 pixels takes 8, so copying
    // the matrix as one block would skew the picture.
    for (int y = 0; y < mat.rows; ++y)
        std::memcpy(out.scanLine(y), mat.ptr(y), size_t(mat.cols));
    image = out;
}

namespace {

bool SideInBounds(int side)
{
    return side >= 1 && side <= kMaxCaptureFrameSide;
}

QImage DecodePicture(const CaptureFrame& frame, QString* error)
{
    if (frame.data.isEmpty()) {
        *error = QStringLiteral("empty picture");
        return {};
    }
    // Through the program's one picture decoder: the frame's structure and
    // size are checked before any decoder allocates, and a frame whose data
    // end early is dropped rather than shown with made-up rows.
    QSize size;
    QString why;
    if (ImageDecoder::Probe(frame.data, QByteArray(), size, why)
        && (!SideInBounds(size.width()) || !SideInBounds(size.height()))) {
        *error = QStringLiteral("picture size %1 x %2 out of bounds").arg(size.width()).arg(size.height());
        return {};
    }
    ImageDecoder::Request request;
    request.maxPixels = qint64(kMaxCaptureFrameSide) * kMaxCaptureFrameSide;
    QImage image;
    if (!ImageDecoder::Decode(frame.data, request, image, why)) {
        *error = QStringLiteral("undecodable picture (%1)").arg(why);
        return {};
    }
    // The pixel limit alone would pass a long thin picture such as 20000 x 100, so the sides are
    // checked on the decoded image too.
    if (!SideInBounds(image.width()) || !SideInBounds(image.height())) {
        *error = QStringLiteral("picture size out of bounds");
        return {};
    }
    return image;
}

QImage DecodeYuyv(const CaptureFrame& frame, QString* error)
{
    // YUYV packs two pixels into four bytes with shared colour values, so an odd width has no
    // complete last pair.
    if (!SideInBounds(frame.width) || !SideInBounds(frame.height) || frame.width % 2 != 0) {
        *error = QStringLiteral("frame size %1 x %2 out of bounds").arg(frame.width).arg(frame.height);
        return {};
    }
    const qint64 minLine = qint64(frame.width) * 2;
    const qint64 line = frame.bytesPerLine > 0 ? frame.bytesPerLine : minLine;
    if (line < minLine) {
        *error = QStringLiteral("bytes per line %1 below %2").arg(line).arg(minLine);
        return {};
    }
    // Padding counts for the last line too: 640 x 480 at 1280 bytes per line needs 614400 bytes,
    // at 1344 it needs 645120.
    if (qint64(frame.data.size()) < line * frame.height) {
        *error = QStringLiteral("frame of %1 bytes shorter than %2 lines of %3").arg(frame.data.size()).arg(frame.height).arg(line);
        return {};
    }
    // Wraps the frame's bytes without copying them. The cast only satisfies the constructor; the
    // conversion reads from here and writes to bgra.
    const cv::Mat yuyv(frame.height, frame.width, CV_8UC2, const_cast<char*>(frame.data.constData()), size_t(line));
    cv::Mat bgra;
    cv::cvtColor(yuyv, bgra, cv::COLOR_YUV2BGRA_YUYV);
    QImage image;
    MatToQImage(bgra, image, true);
    if (image.isNull())
        *error = QStringLiteral("frame conversion failed");
    return image;
}

} // namespace

QImage DecodeCaptureFrame(const CaptureFrame& frame, QString* error)
{
    // The helpers write through error unchecked, so a null pointer is replaced here.
    QString ignored;
    if (!error)
        error = &ignored;
    switch (frame.pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
        return DecodeYuyv(frame, error);
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
    case 0:
        return DecodePicture(frame, error);
    default:
        *error = QStringLiteral("unknown pixel format %1").arg(frame.pixelFormat, 8, 16, QLatin1Char('0'));
        return {};
    }
}
