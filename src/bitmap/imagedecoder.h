#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Turns the bytes of an image file into an image: JPEG files through
// libjpeg-turbo, TGA files through the program's own reader, other formats
// through Qt's decoders, the program's own BMP reader for "BM" files they
// refuse, and the resolution from the file's EXIF block when it has one.
// Every road that decodes a picture from outside the program (import,
// paste, Replace Image, project pictures, embedded pictures, camera frames)
// comes here, so that all meet the same bounds: the file's structure is
// checked before any decoder allocates (PictureCheck), a picture is read
// whole or refused, and its cost is bounded by its bytes.
class ImageDecoder
{
public:
    // Bytes above this size are refused before decoding.
    static constexpr qint64 MaxFileBytes = 512ll * 1024 * 1024;
    // Images declaring more pixels are refused before they are allocated.
    static constexpr qint64 MaxPixels = 1ll << 28;

    struct Request {
        // For callers that keep only grey: a JPEG then comes straight out of
        // its decoder as Format_Grayscale8, turned grey by the rule of Qt's
        // conversion that every other format meets later; other formats
        // come in their own format (their transparency kept).
        bool grey = false;
        // Pictures declaring more pixels are refused unread.
        qint64 maxPixels = MaxPixels;
        // The file's extension, for formats with no signature of their own
        // (TGA); bytes that carry a signature are read by it.
        QByteArray formatHint;
    };

    // Whether a warning logged while decoding says the data ended early.
    static bool IsDamageWarning(const QString& warning);

    // True with the image; false with the reason in `error`. Data that
    // ended early is refused even where a decoder would fill in the rest.
    static bool Decode(const QByteArray& bytes, const Request& request, QImage& out, QString& error);
    static bool Decode(const QByteArray& bytes, QImage& out, QString& error, bool grey = false);

    // The size the bytes declare, after the same checks as Decode but
    // without decoding. False with the reason when the bytes would be
    // refused (`declared` still holds the size when it was read), or when
    // no size can be read from them.
    static bool Probe(const QByteArray& bytes, const QByteArray& formatHint, QSize& declared, QString& error);

    // The format hint of a file name: its extension in lower case.
    static QByteArray FormatHint(const QString& fileName);

    // Reads and decodes the file at `path`: only a regular file of at most
    // MaxFileBytes is read (a FIFO or a device would block the reader). The
    // bytes read are left in `bytes` when given. False with the reason.
    static bool DecodeFile(const QString& path, QImage& out, QString& error, QByteArray* bytes = nullptr,
                           bool grey = false);

private:
    static bool DecodeWithQt(const QByteArray& bytes, const Request& request, QImage& image, QString& error);
    static bool IsTga(const QByteArray& bytes, const QByteArray& formatHint);
};
