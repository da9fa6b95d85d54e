#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Turns the bytes of an image file into an image: JPEG files through
// libjpeg-turbo, other formats (and JPEG colour models it leaves alone)
// through Qt's decoders, the program's own BMP reader for "BM" files they
// refuse, and the resolution from the file's EXIF block when it has one.
class ImageDecoder
{
public:
    // Bytes above this size are refused before decoding.
    static constexpr qint64 MaxFileBytes = 512ll * 1024 * 1024;
    // Images declaring more pixels are refused before they are allocated.
    static constexpr qint64 MaxPixels = 1ll << 28;

    // Whether a warning logged while decoding says the data ended early.
    static bool IsDamageWarning(const QString& warning);

    // True with the image; false with the reason in `error`. Data that
    // ended early is refused even where Qt's reader fills in the rest.
    // `grey` is for callers that keep only grey: a JPEG then comes straight
    // out of its decoder as Format_Grayscale8 (its own luma); other formats
    // still come in their own format.
    static bool Decode(const QByteArray& bytes, QImage& out, QString& error, bool grey = false);

    // Reads and decodes the file at `path`: only a regular file of at most
    // MaxFileBytes is read (a FIFO or a device would block the reader). The
    // bytes read are left in `bytes` when given. False with the reason.
    static bool DecodeFile(const QString& path, QImage& out, QString& error, QByteArray* bytes = nullptr,
                           bool grey = false);

private:
    static bool DecodeWithQt(const QByteArray& bytes, QImage& image, QString& error);
};
