#pragma once

#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <memory>

#include "text/kxfont.h"

// Size questions about a font in floating point, answered the same way for
// a system font (through Qt) and an SHX font (through its interpreter, on
// copies, so the measured font never changes). The font is copied at
// construction; later changes to it do not reach the metrics.
class KXFontMetricsF
{
public:
    explicit KXFontMetricsF(const KXFont& font);

    // The first n characters (system fonts as QString::left takes them; SHX
    // fonts: 0 or less means the whole text).
    float GetAdvance(const QString& text, int n = -1) const;
    float GetWidth(QChar character) const;
    // The width of the ink of the first n characters as they are drawn:
    // shaped and kerned, with the font's letter spacing.
    float GetTightWidth(const QString& text, int n = -1) const;
    // The ink box of the first n characters drawn from the pen position
    // (0, 0), y down: the glyph outlines of the shaped, kerned run, the same
    // outlines the text shape draws. Empty (null) when nothing is inked. SHX
    // fonts: from 0 to the advance, ascent to descent.
    QRectF GetInkBounds(const QString& text, int n = -1) const;
    float GetAscent() const;
    float GetCapHeight() const;
    float GetDescent() const;
    float GetStrikeOutPos() const;
    float GetLineSpacing() const;

private:
    KXFont font;
    bool isSHX = false;
    std::unique_ptr<QFontMetricsF> metrics;
};
