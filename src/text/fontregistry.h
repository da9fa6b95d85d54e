#pragma once

#include <QString>

#include "text/kxfont.h"

// The fonts the program can lay text out with: the system's families (read
// from Qt's font database each time, so fonts installed while the program
// runs are seen) and the single-line fonts registered by the SHX loader.
//
// The registry of the running program is held by the application record;
// the static queries consult it and, without one, know only system fonts.
// Names are compared without regard to case.
class FontRegistry
{
public:
    FontRegistry() = default;

    // Adds or replaces (by name) a single-line font.
    void RegisterSHXFont(const KXFont& font);
    const KXFontList& SHXFonts() const { return shxFonts; }
    // Forgets every single-line font (before the SHX folder is read again).
    void RemoveSHXFonts() { shxFonts.clear(); }

    // The registry of the running program, or null.
    static FontRegistry* Current();

    static bool HasFont(const QString& name);
    // The registered system font of that name, or a default KXFont.
    static KXFont GetTTFFont(const QString& name);
    // The registered single-line font of that name, or a default KXFont.
    static KXFont GetSHXFont(const QString& name);
    // A system font of that family, else a single-line one, else a default.
    static KXFont FindFont(const QString& familyName);

private:
    KXFontList shxFonts;
};
