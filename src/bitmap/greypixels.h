#pragma once

#include <QImage>

// The grey pixels a ditherer reads: the first byte of each pixel, `step`
// bytes apart. 8-bit and 32-bit images are read as they are; any other
// format is converted to 8-bit grey first, so a row is never read past its
// end. With `need32` the pixels are always four bytes apart.
struct GreyPixels
{
    QImage image;
    int step = 1;

    explicit GreyPixels(const QImage& source, bool need32 = false)
    {
        if (source.depth() == 32) {
            image = source;
            step = 4;
        } else if (need32) {
            image = source.convertToFormat(QImage::Format_ARGB32);
            step = 4;
        } else if (source.format() == QImage::Format_Grayscale8) {
            image = source;
            step = 1;
        } else {
            image = source.convertToFormat(QImage::Format_Grayscale8);
            step = 1;
        }
    }

    bool IsNull() const { return image.isNull(); }
    int Width() const { return image.width(); }
    int Height() const { return image.height(); }
    const uchar* Row(int y) const { return image.constScanLine(y); }
};

// A cleared 1-bit output image of the given size; null when it cannot be
// allocated.
inline QImage NewMonoImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage out(width, height, QImage::Format_MonoLSB);
    if (out.isNull())
        return out;
    out.fill(0);
    return out;
}

inline void SetMonoBit(uchar* row, int x)
{
    row[x >> 3] = uchar(row[x >> 3] | (1u << (x & 7)));
}

inline bool MonoBit(const uchar* row, int x)
{
    return (row[x >> 3] >> (x & 7)) & 1u;
}

// Error arithmetic wraps at 16 bits.
inline qint16 Wrap16(int v)
{
    return qint16(quint16(unsigned(v) & 0xFFFFu));
}
