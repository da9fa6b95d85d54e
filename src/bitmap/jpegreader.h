#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Decodes JPEG bytes with libjpeg-turbo straight into a QImage: in grey
// when the caller only keeps grey (colour rows turned grey a strip at a
// time by the rule of Qt's conversion, so that a JPEG gives the grey a PNG
// of the same pixels gives), CMYK files as Qt's reader converts them, and
// at a reduced DCT scale when the caller needs fewer pixels than the file
// holds. Pixels are counted from the header before anything is allocated;
// a damaged file is refused, never returned with its missing rows filled
// in: Huffman data that end early make the library warn, arithmetic-coded
// data that end early may only leave a flat end of the picture.
class JpegReader
{
public:
    struct Request {
        // Grey output (Format_Grayscale8) even for a colour file.
        bool grey = false;
        // The fewest pixels wanted on each side; empty for the full size.
        // The smallest scale of n/8 giving at least these is decoded.
        QSize atLeast;
        // Files declaring more pixels than this are refused unread.
        qint64 maxPixels = 1ll << 28;
    };

    enum class Outcome {
        Decoded,
        // Not JPEG bytes, or a colour model libjpeg cannot name.
        NotHandled,
        Refused,
    };

    // Whether the bytes begin as a JPEG file does.
    static bool IsJpeg(const QByteArray& bytes);

    // Decoded with the picture in `out` (resolution from the JFIF header,
    // scaled with the picture), or Refused with the reason in `error`.
    static Outcome Read(const QByteArray& bytes, const Request& request, QImage& out, QString& error);
};
