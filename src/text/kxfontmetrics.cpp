/*
 * Answers size questions in whole pixels from one of two sources, picked once at construction.
 * Just a system font gets a QFontMetrics; for an SHX font that pointer stays null, so each getter
 * tests isSHX before touching it. SHX answers come from running the glyph interpreter or from the
 * scale times the stored metrics.
 */
#include "text/kxfontmetrics.h"

#include <cmath>

KXFontMetrics::KXFontMetrics(const KXFont& f)
    : font(f), isSHX(f.IsSHX())
{
    if (!isSHX)
        metrics = std::make_unique<QFontMetrics>(font.Font);
}

int KXFontMetrics::Round(float value)
{
    // Values from a damaged font may be anything; an int holds only so much.
    if (!std::isfinite(value))
        return 0;
    const double r = std::floor(double(value) + 0.5);
    // Converting an out-of-range double to int is undefined, so both ends are clamped first.
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return int(r);
}

int KXFontMetrics::GetWidth(const QString& text, int n) const
{
    if (isSHX) {
        // StringWidth changes the interpreter's state and is not const, hence the copy.
        SHXFont copy = font.SHX;
        return Round(copy.StringWidth(n <= 0 ? text : text.left(n)));
    }
    return metrics->horizontalAdvance(text, n);
}

int KXFontMetrics::GetWidth(QChar character) const
{
    if (isSHX) {
        SHXFont copy = font.SHX;
        return Round(copy.CharWidth(character));
    }
    return metrics->horizontalAdvance(character);
}

int KXFontMetrics::GetTightWidth(const QString& text, int n) const
{
    if (isSHX)
        return GetWidth(text, n);
    return metrics->tightBoundingRect(text.left(n)).width();
}

int KXFontMetrics::GetAscent() const
{
    return isSHX ? Round(font.SHX.scale * font.SHX.ascent) : metrics->ascent();
}

int KXFontMetrics::GetCapHeight() const
{
    return isSHX ? Round(font.SHX.scale * font.SHX.ascent) : metrics->capHeight();
}

int KXFontMetrics::GetDescent() const
{
    return isSHX ? Round(font.SHX.scale * font.SHX.descent) : metrics->descent();
}

int KXFontMetrics::GetHeight() const
{
    if (!isSHX)
        return metrics->height();
    // The sum is rounded once: 7.4 and 2.4 give 10, where rounding each first would give 9.
    return Round(font.SHX.scale * font.SHX.descent + font.SHX.scale * font.SHX.ascent);
}

int KXFontMetrics::GetStrikeOutPos() const
{
    if (!isSHX)
        return metrics->strikeOutPos();
    const float x = font.SHX.scale * font.SHX.ascent * 0.5f;
    // Adding 0.5 before truncation rounds, so 3.5 gives 4. A middle that is zero, negative or NaN
    // falls back to 1.
    const float v = (x > 0.0f ? x : 1.0f) + 0.5f;
    return std::isfinite(v) && v < 2147483647.0f ? int(v) : 0;
}
