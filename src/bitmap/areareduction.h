#pragma once

#include <QImage>

// Reduction of a picture by averaging the area each new pixel covers, so
// that fine detail (stripes, film grain) becomes its mean grey instead of a
// sample of it, which a dither would then burn as moiré.
class AreaReduction
{
public:
    // `image` reduced to width x height by area averaging. 8-bit grey stays
    // grey; 32-bit pictures come back as ARGB32_Premultiplied, so that
    // transparent pixels add no colour to the mean. Null for another
    // format, an empty size, an enlargement, or when it cannot be allocated.
    static QImage Reduce(const QImage& image, int width, int height);
};
