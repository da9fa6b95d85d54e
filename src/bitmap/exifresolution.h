#pragma once

#include <QByteArray>

// The resolution recorded in an image file's EXIF block (IFD0 X and Y
// resolution with their unit), in dots per metre.
class ExifResolution
{
public:
    // True when the bytes carry an EXIF block with a usable resolution in
    // inches or centimetres; the outputs are left alone otherwise.
    static bool Read(const QByteArray& fileBytes, double& dotsPerMeterX, double& dotsPerMeterY);
};
