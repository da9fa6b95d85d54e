#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The program's own reader of Windows bitmaps ("BM" files), used when Qt's
// decoders refuse a file: uncompressed 1, 4, 8, 16, 24 and 32 bit images,
// bit-field masks, bottom-up or top-down rows, any info header from 40 bytes
// up (and the 12-byte core header).
class BmpReader
{
public:
    // Larger images are refused before anything is allocated.
    static constexpr int MaxSide = 32768;

    // True with the image; false with the reason.
    static bool Read(const QByteArray& bytes, QImage& out, QString& error);
};
