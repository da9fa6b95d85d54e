#pragma once

#include <QImage>
#include <array>

// The grey-level map of a bitmap's Brightness, Contrast and Gamma: levels are
// gamma-encoded on a 12-bit scale, stretched about the middle by the contrast
// factor, shifted by the brightness, decoded again and raised to Gamma.
class ToneTable
{
public:
    // Values from a project file or a property are not trusted: a
    // non-finite value reads as neutral, the contrast is held within a full
    // scale either way (beyond it the factor divides by zero or turns the
    // table over) and the brightness within a full scale.
    ToneTable(float brightness, float contrast, float gamma);

    // Whether the values leave every level as it is (no table is needed).
    static bool IsNeutral(float brightness, float contrast, float gamma);

    // The contrast factor in 8.8 fixed point (256 leaves contrast alone).
    int Factor() const { return factor; }
    uchar operator[](int level) const { return table[size_t(level)]; }

    // `source` mapped in one pass into a new image of its format: 8-bit grey
    // byte by byte; 32-bit pixels by their first byte, written to the three
    // colour bytes with the alpha byte kept. Other formats, and an image
    // that cannot be allocated, give a null image.
    QImage Apply(const QImage& source) const;

private:
    std::array<uchar, 256> table{};
    int factor = 256;
};
