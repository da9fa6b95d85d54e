#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

// The pictures of one layer slot: the palette button's 128 x 128 icon, the
// 60 x 40 swatch that the layer lists show, and the current-layer swatch,
// the same swatch cut into a one-pixel frame, a transparent gap and an inner
// block of the colour. The two swatches are drawn when first asked for: the
// palette shows only the icons, and the window draws all 32 as it starts.
class LayerSwatch
{
public:
    // The slot's label: "%02d" of the slot, or "T%1" of slot - 29 for a
    // tool layer (kind 2).
    static QString Label(int slot, int kind);
    // Black, or white on a dark colour (0.3 R + 0.6 G + 0.1 B at most 0.51).
    static QColor LabelColor(const QColor& color);

    // The pictures of a colour and its label; an empty label draws none.
    LayerSwatch(const QColor& color, const QString& label, const QFont& font);

    const QImage& Icon() const { return icon; }
    const QImage& Swatch() const;
    const QImage& Current() const;

private:
    void DrawSwatches() const;

    QImage icon;
    QColor color;
    bool labelled = false;
    mutable bool swatchesDrawn = false;
    mutable QImage swatch;
    mutable QImage current;
};
