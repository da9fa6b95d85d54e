/*
 * Measures text without rounding to pixels, through a QFontMetricsF or through the SHX
 * interpreter. The Qt object exists only for system fonts, so isSHX is tested before it is used.
 * SHX widths are pen advances found on a scratch copy, while system fonts tell advance and ink
 * apart: GetTightWidth takes its width from the outlines in GetInkBounds.
 */
#include "text/kxfontmetricsf.h"

#include <QPainterPath>

KXFontMetricsF::KXFontMetricsF(const KXFont& f)
    : font(f), isSHX(f.IsSHX())
{
    if (!isSHX)
        metrics = std::make_unique<QFontMetricsF>(font.Font);
}

float KXFontMetricsF::GetAdvance(const QString& text, int n) const
{
    if (isSHX) {
        SHXFont copy = font.SHX;
        return copy.StringWidth(n <= 0 ? text : text.left(n));
    }
    return float(metrics->horizontalAdvance(text.left(n)));
}

float KXFontMetricsF::GetWidth(QChar character) const
{
    if (isSHX) {
        SHXFont copy = font.SHX;
        return copy.CharWidth(character);
    }
    return float(metrics->horizontalAdvance(character));
}

float KXFontMetricsF::GetTightWidth(const QString& text, int n) const
{
    if (isSHX) {
        SHXFont copy = font.SHX;
        // An SHX font answers with its advance here, letter spacing included, not with the inked
        // width.
        return copy.StringWidth(n <= 0 ? text : text.left(n));
    }
    return float(GetInkBounds(text, n).width());
}

QRectF KXFontMetricsF::GetInkBounds(const QString& text, int n) const
{
    if (isSHX) {
        SHXFont copy = font.SHX;
        const float width = copy.StringWidth(n <= 0 ? text : text.left(n));
        // The baseline is y = 0, so ascent 10 and descent 3 give a top of -10 and a height of 13.
        return QRectF(0.0, -GetAscent(), width, GetAscent() + GetDescent());
    }
    // Measured on the outlines themselves: the font's own bounding boxes are
    // hinted, unkerned and blind to letter spacing.
    QPainterPath run;
    run.addText(0.0, 0.0, font.Font, text.left(n));
    // Spaces alone add no outline, so such a run gives the null rectangle.
    return run.isEmpty() ? QRectF() : run.boundingRect();
}

float KXFontMetricsF::GetAscent() const
{
    return isSHX ? font.SHX.scale * font.SHX.ascent : float(metrics->ascent());
}

float KXFontMetricsF::GetCapHeight() const
{
    return isSHX ? font.SHX.scale * font.SHX.ascent : float(metrics->capHeight());
}

float KXFontMetricsF::GetDescent() const
{
    return isSHX ? font.SHX.scale * font.SHX.descent : float(metrics->descent());
}

float KXFontMetricsF::GetStrikeOutPos() const
{
    if (!isSHX)
        return float(metrics->strikeOutPos());
    const float x = font.SHX.scale * font.SHX.ascent * 0.5f;
    return x > 0.0f ? x : 1.0f;
}

float KXFontMetricsF::GetLineSpacing() const
{
    if (!isSHX)
        return float(metrics->lineSpacing());
    const SHXFont& s = font.SHX;
    // 110 % of ascent plus descent; the tenth in double precision.
    const float extra = float(double(s.ascent + s.descent) * double(s.scale) * 0.1);
    // Ascent 10 and descent 2 at scale 1 give an extra of 1.2 and a spacing of 13.2.
    return s.scale * s.descent + (s.scale * s.ascent + extra);
}
