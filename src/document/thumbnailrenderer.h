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
    // Keeps the list (not owned) and the union of its bounds; an empty list
    // keeps the bounds of the one before.
    void SetShapes(const QVector<Shape*>& list);
    // Fills the image white and paints the shapes; without drawBitmaps a
    // bitmap is drawn as its outline.
    void Render(bool antialias, bool drawBitmaps);

    // Replaces the image by a smooth scaling of it to the size, the aspect
    // ratio ignored.
    void ScaleImage(int width, int height);
    // Replaces the image by a one-bit image (Format_MonoLSB): grey, then
    // Stucki error diffusion at level 128; a set bit is a bright pixel.
    void DitherToMono();
    // Replaces the image by an 8-bit indexed image of its colours, each
    // channel cut to 4 bits, in order of first appearance (rows from the
    // top). whiteIndex (-1 for none) reserves that index for white, which
    // then ends the table, and only the indices below it go to colours.
    // Colours beyond what the indices can hold take index 0. Returns the
    // number of colours indexed other than the reserved white.
    int ConvertToIndexed(int whiteIndex);
    // Replaces the image by an 8-bit indexed image with this table; a colour
    // the table lacks takes index 0, white takes whiteIndex unless it is -1.
    void ConvertToPalette(const QVector<QRgb>& palette, int whiteIndex);

    // White as the indexed conversions see it (4 bits a channel).
    static constexpr QRgb IndexedWhite = 0xFFF0F0F0u;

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
    void PaintShape(QPainter& painter, Shape* shape);
    void PaintOutline(QPainter& painter, Shape* shape);
    void PaintBitmap(QPainter& painter, BitmapShape* bitmap);

    QImage image;
    double fit = FitFactor;
    QVector<Shape*> shapes;
    Rect2 bounds;
    bool hasBounds = false;
    bool drawBitmaps = true;
    QTransform toImage;
};
