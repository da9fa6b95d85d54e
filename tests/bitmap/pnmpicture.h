/*
 * Turns the bytes of a binary PGM or PPM into a QImage, reading four header words and then the raw
 * pixel rows.
 */
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstring>

// A binary PGM (P5) or PPM (P6) of 8 bits, as djpeg and ImageMagick write
// it; null when it is not one.
inline QImage ParsePnmPicture(const QByteArray& bytes)
{
    int at = 0;
    auto token = [&]() {
        while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
            ++at;
        const int start = at;
        while (at < bytes.size() && !(bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
            ++at;
        return bytes.mid(start, at - start);
    };
    const QByteArray magic = token();
    // A missing or malformed number reads as 0, which the check below refuses.
    const int w = token().toInt();
    const int h = token().toInt();
    const int max = token().toInt();
    // Exactly one byte separates the header from the pixels; skipping more whitespace would
    // swallow pixels of value 10 or 32.
    ++at;
    const bool grey = magic == "P5";
    const int channels = grey ? 1 : 3;
    // The 64-bit product keeps huge declared sizes from overflowing; surplus bytes after the
    // pixels are accepted.
    if ((magic != "P5" && magic != "P6") || max != 255 || w <= 0 || h <= 0
        || bytes.size() - at < qint64(w) * h * channels)
        return QImage();
    QImage image(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    for (int y = 0; y < h; ++y) {
        if (grey) {
            // Copied row by row because QImage pads its rows to four bytes and the file does not.
            memcpy(image.scanLine(y), p + qint64(y) * w, size_t(w));
            continue;
        }
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, p += 3)
            row[x] = qRgb(p[0], p[1], p[2]);
    }
    return image;
}
