/*
 * Draws the icon at construction and derives both swatches from it on the first request for
 * either, after which they are kept. The label is drawn once, into the icon; the swatches get it
 * by scaling that picture down.
 */
#include "layers/layerswatch.h"

#include <QPainter>

QString LayerSwatch::Label(int slot, int kind)
{
    if (kind == 2)
        return QStringLiteral("T%1").arg(slot - 29);
    return QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
}

QColor LayerSwatch::LabelColor(const QColor& color)
{
    // Pure red gives 0.3 and takes white text; pure green gives 0.6 and takes black.
    const double grey = 0.3 * color.redF() + 0.6 * color.greenF() + 0.1 * color.blueF();
    return grey <= 0.51 ? QColor(Qt::white) : QColor(Qt::black);
}

LayerSwatch::LayerSwatch(const QColor& color, const QString& label, const QFont& font)
    : icon(128, 128, QImage::Format_ARGB32), color(color), labelled(!label.isEmpty())
{
    icon.fill(color);
    if (labelled) {
        QPainter p(&icon);
        p.setFont(font);
        p.setPen(LabelColor(color));
        p.drawText(QPoint(24, 84), label);
    }
}

const QImage& LayerSwatch::Swatch() const
{
    DrawSwatches();
    return swatch;
}

const QImage& LayerSwatch::Current() const
{
    DrawSwatches();
    return current;
}

void LayerSwatch::DrawSwatches() const
{
    if (swatchesDrawn)
        return;
    swatchesDrawn = true;
    swatch = QImage(60, 40, QImage::Format_ARGB32);
    swatch.fill(color);
    if (labelled) {
        QPainter p(&swatch);
        // The 48-pixel icon is centred on the 60 x 40 swatch: 6 columns stay free on each side,
        // and 4 rows are cut off at top and bottom.
        p.drawImage(QPoint(6, -4), icon.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    // The current layer's swatch: clear rows 1-3 and the last three but one,
    // and columns 1, 2 and the last two but one, inside the outer pixel.
    current = swatch.copy();
    const int w = current.width();
    const int h = current.height();
    // Zeroes the alpha and keeps the colour bits, so clearing a pixel twice, as happens where rows
    // and columns cross, changes nothing.
    auto clear = [this](int x, int y) { current.setPixel(x, y, current.pixel(x, y) & 0x00ffffffu); };
    // With a height of 40 these are rows 1-3 and 36-38; rows 0 and 39 remain as the frame.
    for (int y : {1, 2, 3, h - 4, h - 3, h - 2})
        for (int x = 1; x <= w - 2; ++x)
            clear(x, y);
    for (int x : {1, 2, w - 3, w - 2})
        for (int y = 1; y <= h - 2; ++y)
            clear(x, y);
}
