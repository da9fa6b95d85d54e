#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include "text/shxfont.h"

// A font as the program refers to it: a system (TrueType/OpenType) family or
// a single-line SHX font. Only the flags word and the family name travel in
// settings files; the rest is looked up again from the font registry. An SHX
// value carries the whole parsed font, so a text lays out without a lookup.
class KXFont
{
public:
    // Flag bits of `Flags`.
    static constexpr int FlagSHX = 0x02;     // the font's kind: SHX instead of a system font
    static constexpr int FlagHidden = 0x80;  // set by the font registry for hidden fonts

    KXFont() = default;
    KXFont(int flags, const QString& familyName);

    bool IsSHX() const { return (Flags & FlagSHX) != 0; }
    // A default value names no font at all.
    bool IsNull() const { return FamilyName.isEmpty(); }

    // Two list entries name the same font when the family names match
    // exactly and both are of the same kind (SHX or not).
    bool IsSameEntry(const KXFont& other) const;

    // System fonts only: weight 75 (bold) or 50.
    void SetBold(bool bold);
    // A system font's style; the SHX part's slant in every case.
    void SetItalic(bool italic);
    // A system font's letter spacing of that type; the SHX part's spacing
    // (in laid-out units) in every case.
    void SetLetterSpacing(QFont::SpacingType type, float value);
    // A system font's pixel size, or the SHX part's height.
    void SetPixelSize(int size);

    int Flags = 0;
    QString FaceName;    // the name shown to users: the family, or an SHX font's description
    QString FamilyName;  // the name the font is registered and saved under
    QString FileName;    // the font file, when known
    QFont Font;          // the system font (system fonts only)
    SHXFont SHX;         // the single-line font part (SHX fonts only)
};

using KXFontList = QList<KXFont>;
