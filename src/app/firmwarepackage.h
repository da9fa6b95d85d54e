#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The files a Tarnix firmware update sends: the chosen image and, for the
// "Tarnix 2 / Core", the boot file "on_boot.gcode" and the configuration
// "config" found in the image's folder.
struct FirmwarePackage
{
    // The largest image the controllers take; a larger or unreadable file is
    // refused before anything is sent.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    QByteArray image;
    QByteArray bootFile;
    QByteArray config;
    // Paths of the side files that were found (and read), in the order
    // boot file, configuration.
    QStringList sideFiles;

    // Reads the image and, with `withSideFiles`, the side files beside it.
    // False with the path that failed in `failedPath` when a file that
    // exists cannot be read whole or is larger than kMaxFileBytes.
    bool Read(const QString& imagePath, bool withSideFiles, QString* failedPath);
};
