#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The program's own reader of Truevision TGA files, which Qt's plug-in reads
// only with a version-2 footer and only uncompressed true colour: colour-
// mapped, true-colour and grey pictures, uncompressed or run-length coded,
// 8 to 32 bits a pixel, either row order, with or without a footer. A file
// whose data end before its pixels do is refused, never filled in.
class TgaReader
{
public:
    // The size the header declares; invalid when it is no TGA header.
    static QSize DeclaredSize(const QByteArray& bytes);

    // True with the picture (Format_Grayscale8 for grey files, else
    // Format_RGB32, or Format_ARGB32 with an alpha channel); false with the
    // reason. Pictures of more than `maxPixels` are refused unread.
    static bool Read(const QByteArray& bytes, qint64 maxPixels, QImage& out, QString& error);
};
