#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

// The pictures of one layer slot: the palette button's 128 x 128 icon, the
// 60 x 40 swatch that the layer lists show, and the current-layer swatch,
// the same swatch cut into a one-pixel frame, a transparent gap and an inner
// block of the colour.
class LayerSwatch
{
public:
    // The slot's label: "%02d" of the slot, or "T%1" of slot - 29 for a
    // tool layer (kind 2).
    static QString Label(int slot, int kind);
    // Black, or white on a dark colour (0.3 R + 0.6 G + 0.1 B at most 0.51).
    static QColor LabelColor(const QColor& color);

    // Draws all three for a colour; an empty label draws none.
    LayerSwatch(const QColor& color, const QString& label, const QFont& font);

    const QImage& Icon() const { return icon; }
    const QImage& Swatch() const { return swatch; }
    const QImage& Current() const { return current; }

private:
    QImage icon;
    QImage swatch;
    QImage current;
};
