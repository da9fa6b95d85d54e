#pragma once

#include <QImage>
#include <QString>

namespace cv {
class Mat;
}
struct CaptureFrame;

// An 8-bit image matrix as a QImage. Colour: a four-channel matrix must be in
// ARGB32's byte order (blue, green, red, alpha) and is copied; a
// three-channel matrix (blue, green, red) is converted. Not colour: one
// channel becomes Grayscale8. Any other matrix gives a null image, never a
// read past its end. Rows are read at the matrix's step.
void MatToQImage(const cv::Mat& mat, QImage& image, bool color);

// The largest width or height a device frame may claim.
constexpr int kMaxCaptureFrameSide = 16384;

// Decodes one frame from a device (MJPEG or any picture QImage reads, or
// YUYV). A frame that cannot be read gives a null image and the reason in
// error: a truncated picture, a size of 0 or over the bound, a buffer shorter
// than its lines.
QImage DecodeCaptureFrame(const CaptureFrame& frame, QString* error);
