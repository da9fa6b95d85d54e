#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Turns the bytes of an image file into an image: Qt's decoders first, the
// program's own BMP reader for "BM" files they refuse, and the resolution
// from the file's EXIF block when it has one.
class ImageDecoder
{
public:
    // Bytes above this size are refused before decoding.
    static constexpr qint64 MaxFileBytes = 512ll * 1024 * 1024;
    // Images declaring more pixels are refused before they are allocated.
    static constexpr qint64 MaxPixels = 1ll << 28;

    // True with the image; false with the reason in `error`.
    static bool Decode(const QByteArray& bytes, QImage& out, QString& error);
};
