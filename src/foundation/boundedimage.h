#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

// The most a picture read from outside data (bundles, vendor files, art
// library thumbnails) may measure a side. A few kilobytes of PNG can declare
// 20000 x 20000 pixels, gigabytes once decoded.
constexpr int kMaxPictureSide = 4096;

// Reads a picture after reading its size from its header, and refuses it
// before decoding when a side passes `maxSide` or when the header tells no
// size. `format` empty lets the image loader recognise the data. A null
// picture on failure, the reason in `error`, which begins with `what`.
QImage ReadBoundedImage(QIODevice* device, const QByteArray& format, const QString& what, QString* error = nullptr,
                        int maxSide = kMaxPictureSide);
QImage ReadBoundedImage(const QByteArray& bytes, const QByteArray& format, const QString& what,
                        QString* error = nullptr, int maxSide = kMaxPictureSide);
