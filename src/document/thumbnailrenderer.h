#pragma once

#include <QImage>
#include <QTransform>
#include <QVector>

#include "foundation/rect2.h"

class BitmapShape;
class QPainter;
class Shape;

// Paints a list of shapes, fitted and centred, into a small preview image:
// the project thumbnail and the art library's previews.
class ThumbnailRenderer {
public:
    // Creates the target image (32-bit, premultiplied alpha).
    void SetImageSize(int width, int height);
    // Keeps the list (not owned) and the union of its bounds.
    void SetShapes(const QVector<Shape*>& list);
    // Fills the image white and paints the shapes; style 0 draws bitmaps as
    // their outlines.
    void Render(bool antialias, int style);

    // Replaces the image by a smooth scaling of it to the size, the aspect
    // ratio ignored.
    void ScaleImage(int width, int height);
    // Replaces the image by a one-bit image (Format_MonoLSB): grey, then
    // Stucki error diffusion at level 128; a set bit is a bright pixel.
    void ConvertToMono();

    // Replaces the image by an 8-bit indexed one: each pixel's colour masked
    // to 0xF0F0F0 (the top four bits of each channel), the near-white
    // 0xF0F0F0 at `backgroundIndex`, the other colours numbered in order of
    // first appearance (rows from the top, pixels left to right). At most
    // `backgroundIndex` colours get entries of their own, so that no index
    // reaches the background's or beyond; a further colour takes the entry
    // nearest to it. The colour table is the entries found, then 0xF0F0F0 up
    // to and including the background index. Returns the number of colours
    // found (entries, background excluded). `backgroundIndex` is 1..255.
    int IndexColors(int backgroundIndex);
    // The same with a given colour table: near-white at the background
    // index, a colour not in the table at 0.
    void IndexWithPalette(const QVector<QRgb>& table, int backgroundIndex);

    const QImage& Image() const { return image; }
    // The document-to-image transform of the last Render.
    const QTransform& Transform() const { return toImage; }

    static constexpr double FitFactor = 0.99;

private:
    void PaintShape(QPainter& painter, Shape* shape, int style);
    void PaintOutline(QPainter& painter, Shape* shape);
    void PaintImage(QPainter& painter, BitmapShape* bitmap);

    QImage image;
    double fit = FitFactor;
    QVector<Shape*> shapes;
    Rect2 bounds;
    bool hasBounds = false;
    QTransform toImage;
};
