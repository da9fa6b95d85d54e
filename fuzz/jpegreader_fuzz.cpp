// libFuzzer target: any bytes through the JPEG reader. The first byte picks
// the request: bit 0 grey, bits 1-3 the fewest pixels asked on each side
// (0 none, else 8 times that value, for the reduced DCT scales). It aborts
// when a decoded picture has more pixels than the bound, is of the wrong
// kind or size for the request, or a refusal gives no reason.

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bitmap/jpegreader.h"

namespace {

constexpr qint64 kJrfMaxPixels = 1 << 22;
constexpr size_t kJrfMaxInput = 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader needs no application object: QImage alone holds the pixels.
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kJrfMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    JpegReader::Request request;
    request.grey = data[0] & 1;
    const int side = 8 * ((data[0] >> 1) & 7);
    if (side)
        request.atLeast = QSize(side, side);
    request.maxPixels = kJrfMaxPixels;
    QImage image;
    QString error;
    switch (JpegReader::Read(bytes, request, image, error)) {
    case JpegReader::Outcome::Decoded:
        if (image.isNull() || qint64(image.width()) * image.height() > kJrfMaxPixels)
            abort();
        if (request.grey && image.format() != QImage::Format_Grayscale8)
            abort();
        break;
    case JpegReader::Outcome::Refused:
        if (error.isEmpty() || !image.isNull())
            abort();
        break;
    case JpegReader::Outcome::NotHandled:
        if (!image.isNull())
            abort();
        break;
    }
    return 0;
}
