#pragma once

#include <QImage>

// The sharpening of a bitmap's picture: a Gaussian blur of its grey values,
// then every pixel pushed away from its blurred surroundings by an amount,
// where it differs from them by more than the denoise level.
class UnsharpMask
{
public:
    // Radii beyond this ask for kernels wider than any picture needs.
    static constexpr int MaxRadius = 50;

    // The radius as used: non-positive switches sharpening off, above
    // MaxRadius reads as MaxRadius.
    static int EffectiveRadius(int radius);

    // 8-bit grey Gaussian blur of the grey values of `image` (8-bit grey, or
    // the first byte of 32-bit pixels) with a (2r - 1) square kernel and
    // reflected edges. Null for radius 0, another format, or when the
    // picture cannot be allocated.
    static QImage Blur(const QImage& image, int radius);

    // Sharpens `image` in place against `blur` (same size, 8-bit grey):
    // s + (s - blur) x amount, rounded and held to 0 .. 255, wherever
    // |s - blur| is above `denoise`. 8-bit grey writes the byte; 32-bit
    // pixels their three colour bytes, alpha kept. False (nothing changed)
    // when the sizes or formats do not fit.
    static bool Sharpen(QImage& image, const QImage& blur, float amount, int denoise);
};
