#pragma once

#include <QFontMetrics>
#include <QString>
#include <memory>

#include "text/kxfont.h"

// Size questions about a font in whole pixels of its current size, for a
// system font through Qt and for an SHX font from its interpreter (rounded
// to the nearest integer, halves upward). The font is copied at
// construction.
class KXFontMetrics
{
public:
    explicit KXFontMetrics(const KXFont& font);

    // Halves go upward: 2.5 gives 3, -2.5 gives -2.
    static int Round(float value);

    int GetWidth(const QString& text, int n = -1) const;
    int GetWidth(QChar character) const;
    int GetTightWidth(const QString& text, int n = -1) const;
    int GetAscent() const;
    int GetCapHeight() const;
    int GetDescent() const;
    int GetHeight() const;
    int GetStrikeOutPos() const;

private:
    KXFont font;
    bool isSHX = false;
    std::unique_ptr<QFontMetrics> metrics;
};
