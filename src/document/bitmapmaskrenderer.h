#pragma once

#include <QImage>

class BitmapShape;
class Shape;

// Draws a bitmap's picture through the outline of a mask shape (the crop
// shape) into a transparent picture. The picture keeps the pixel grid of the
// source image, so that a result given the source's dots per metre has the
// size the masked part had on the design; `dpi` sets how finely curves of the
// mask are followed. The bitmap picture pipeline adds its processing steps.
class BitmapMaskRenderer
{
public:
    BitmapMaskRenderer(const QImage& source, Shape* mask, BitmapShape* bitmap, float dpi = 254.0f);

    // With crop set the picture is cut to the mask's bounds, else it has the
    // source's size. False (and a null picture) when there is nothing to
    // draw: no image, no mask outline, or an empty or oversized area.
    bool Render(QImage& out, bool crop) const;

    // Largest side of a picture the renderer makes.
    static constexpr int MaxSide = 32768;

private:
    QImage source;
    Shape* mask;
    BitmapShape* bitmap;
    float dpi;
};
