// libFuzzer target: any bytes through the whole picture road, as an import,
// a project picture or a camera frame meets them: the structure check, the
// JPEG reader (colour and grey), Qt's readers, the program's BMP and TGA
// readers and the EXIF resolution. Each input is decoded in colour, in
// grey, and (without another format's signature) as a file named ".tga".
// It aborts when a decoded picture passes the pixel bound or differs in
// size from what the file declares, when a refusal gives no reason or
// leaves a picture, or when the size probe and the decoder disagree on
// refusing the structure.

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bitmap/imagedecoder.h"
#include "foundation/picturecheck.h"

namespace {

constexpr qint64 kIdfMaxPixels = 1 << 18;
constexpr size_t kIdfMaxInput = 1024 * 1024;

void IdfDecode(const QByteArray& bytes, bool grey, const QByteArray& hint, const PictureCheck::Result& facts)
{
    ImageDecoder::Request request;
    request.grey = grey;
    request.maxPixels = kIdfMaxPixels;
    request.formatHint = hint;
    QImage image;
    QString error;
    if (!ImageDecoder::Decode(bytes, request, image, error)) {
        if (error.isEmpty() || !image.isNull())
            abort();
        return;
    }
    if (facts.Refused() || image.isNull() || qint64(image.width()) * image.height() > kIdfMaxPixels)
        abort();
    // A picture is read as its file declares it, or refused.
    if (facts.size.isValid() && image.size() != facts.size)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's image plug-ins are found through the application's library paths.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kIdfMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const PictureCheck::Result facts = PictureCheck::Inspect(bytes);
    QSize declared;
    QString probeError;
    const bool probed = ImageDecoder::Probe(bytes, QByteArray(), declared, probeError);
    if (probed != probeError.isEmpty())
        abort();
    if (facts.Refused() && probed)
        abort();
    IdfDecode(bytes, false, QByteArray(), facts);
    IdfDecode(bytes, true, QByteArray(), facts);
    // Bytes with another format's signature are read by it whatever the
    // name: only the others are worth a TGA reading.
    if (facts.format.isEmpty())
        IdfDecode(bytes, false, "tga", facts);
    return 0;
}
