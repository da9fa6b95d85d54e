#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>

#include "text/kxfont.h"

// The fonts the program can lay text out with: system families (filled
// from Qt's font database by the font picker) and single-line fonts
// (filled from the SHX folder by the main window), each kind in a map by
// lower-cased family name, and all of them in one list for the picker.
//
// The registry of the running program is held by the application record;
// the static queries consult it. Until its system half is filled (and
// without a registry) system fonts are asked of the font database directly.
// Names are compared without regard to case.
class FontRegistry
{
public:
    FontRegistry() = default;

    // Enters the font in the map of its kind (replacing an entry of the same
    // name) and appends it to the list.
    void AddFont(const KXFont& font);
    // AddFont with the SHX flag set.
    void RegisterSHXFont(const KXFont& font);
    // Empty the list and one map; the list keeps the other kind's fonts.
    void ClearSHXFonts();
    void ClearSystemFonts();
    // The list by family name, letter case ignored.
    void SortFonts();
    // Sets or clears the hidden mark of the named font of that kind, in its
    // map and in its first list entry; unknown names change nothing.
    void SetHidden(const QString& name, bool shx);
    void SetVisible(const QString& name, bool shx);
    // Registers every scalable, public family of the font database
    // (replacing the system half), hidden as `isHidden` says, then sorts.
    void FillSystemFonts(const std::function<bool(const QString& family)>& isHidden = {});

    const QMap<QString, KXFont>& SHXFonts() const { return shxFonts; }
    const QMap<QString, KXFont>& SystemFonts() const { return systemFonts; }
    const QVector<KXFont>& AllFonts() const { return allFonts; }

    // The registry of the running program, or null.
    static FontRegistry* Current();

    static bool HasFont(const QString& name);
    static bool HasTTFFont(const QString& name);
    static bool HasSHXFont(const QString& name);
    // The system font of that name, or a font the system substitutes for it
    // (saved under the asked name), or a default KXFont.
    static KXFont GetTTFFont(const QString& name);
    // The registered single-line font of that name, or a default KXFont.
    static KXFont GetSHXFont(const QString& name);
    // A system font of that name, else a single-line one, else one the
    // system substitutes, else a default.
    static KXFont FindFont(const QString& familyName);

private:
    void SetHiddenMark(const QString& name, bool shx, bool hidden);
    static KXFont ExactSystemFont(const QString& name);
    static KXFont SubstitutedSystemFont(const QString& name);

    QMap<QString, KXFont> shxFonts;
    QMap<QString, KXFont> systemFonts;
    QVector<KXFont> allFonts;
    bool systemFilled = false;
    QSet<QString> loggedSubstitutes;
};
