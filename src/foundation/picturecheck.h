#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// What a picture file's own structure says, read before any decoder runs:
// its format, the size it declares, and whether its data can make that
// many pixels. Decoders allocate the declared picture before they read a
// pixel, some fill in rows the data lack without a word, and some allocate
// whatever a chunk header asks. A file is refused here instead: data that
// end before the picture does, a chunk that runs past the end of the file,
// or a few bytes asking for the work of a gigapixel.
//
// PNG, JPEG, GIF and BMP are recognised by their signatures; other bytes
// pass unread (the decoders' own bounds hold for them).
class PictureCheck
{
public:
    struct Result {
        // "png", "jpeg", "gif" or "bmp"; empty when not recognised.
        QByteArray format;
        // As the file declares it; invalid when unknown.
        QSize size;
        // Why the bytes must not be decoded; empty when they may be.
        QString refusal;
        bool Refused() const { return !refusal.isEmpty(); }
    };

    // Pixels any picture may declare, however few its bytes.
    static constexpr qint64 FreePixels = 1ll << 22;
    // Compressed pictures may declare at most this many pixels more for
    // each byte of the file: JPEG and GIF. (PNG and BMP are held to what
    // their coding can make of the bytes present.)
    static constexpr qint64 JpegPixelsPerByte = 1024;
    static constexpr qint64 GifPixelsPerByte = 4096;
    static constexpr qint64 RlePixelsPerByte = 8192;
    // A JPEG's scans may pass over at most this many times the pixels its
    // bytes may declare.
    static constexpr qint64 JpegPassesPerPicture = 32;

    static Result Inspect(const QByteArray& bytes);

    // Whether Qt's reader may decode a picture it names so: the formats the
    // import lists, whose structure is checked here or whose reader refuses
    // data cut short. Others (icons that wrap PNG data, SVG drawings) are
    // refused before their reader runs.
    static bool QtMayRead(const QByteArray& qtFormat);

    // The one reason given for a picture whose data end before it does,
    // whatever its format; `detail` (a decoder's own words) is added.
    static QString EndsEarly(const QSize& declared, const QString& detail = QString());
    // The reason given for a picture declaring more pixels than its bytes
    // can make.
    static QString TooManyPixels(const QSize& declared, qint64 bytes, const char* format);

private:
    static void InspectPng(const QByteArray& bytes, Result& result);
    static void InspectJpeg(const QByteArray& bytes, Result& result);
    static void InspectGif(const QByteArray& bytes, Result& result);
    static void InspectBmp(const QByteArray& bytes, Result& result);
};
