// libFuzzer target: any bytes as one frame from a camera. Input beginning
// with "Y" is a YUYV frame: width, height and bytes per line as 16-bit
// little-endian numbers, then the pixel bytes; any other input is an encoded
// picture (MJPEG or a still). It aborts when a frame is accepted outside the
// size bounds or refused without a reason.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <linux/videodev2.h>

#include "camera/cameracapimage.h"
#include "camera/capturebackend.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    CaptureFrame frame;
    auto word = [&](size_t at) { return int(data[at] | (data[at + 1] << 8)); };
    if (size >= 7 && data[0] == 'Y') {
        frame.pixelFormat = V4L2_PIX_FMT_YUYV;
        frame.width = word(1);
        frame.height = word(3);
        frame.bytesPerLine = word(5);
        frame.data = QByteArray(reinterpret_cast<const char*>(data + 7), int(size - 7));
    } else {
        frame.pixelFormat = V4L2_PIX_FMT_MJPEG;
        frame.data = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    QString error;
    const QImage image = DecodeCaptureFrame(frame, &error);
    if (image.isNull() == error.isEmpty())
        abort();
    if (!image.isNull() && (image.width() > kMaxCaptureFrameSide || image.height() > kMaxCaptureFrameSide))
        abort();
    return 0;
}
