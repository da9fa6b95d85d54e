/*
 * Passes style changes to the system font, the SHX part or both, depending on the font's kind.
 */
#include "text/kxfont.h"

KXFont::KXFont(int flags, const QString& familyName)
    : Flags(flags), FamilyName(familyName)
{
}

bool KXFont::IsSameEntry(const KXFont& other) const
{
    return FamilyName == other.FamilyName && IsSHX() == other.IsSHX();
}

void KXFont::SetBold(bool bold)
{
    // 75 and 50 are the bold and normal weights on Qt 5's scale.
    if (!IsSHX())
        Font.setWeight(bold ? 75 : 50);
}

void KXFont::SetItalic(bool italic)
{
    if (!IsSHX())
        Font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    SHX.SetItalic(italic);
}

void KXFont::SetLetterSpacing(QFont::SpacingType type, float value)
{
    if (!IsSHX())
        Font.setLetterSpacing(type, value);
    SHX.SetLetterSpacing(value);
}

void KXFont::SetPixelSize(int size)
{
    // Qt rejects pixel sizes of 0 or less, so a system font keeps its old size then; the SHX part
    // is handed any value.
    if (IsSHX())
        SHX.SetHeight(size);
    else if (size > 0)
        Font.setPixelSize(size);
}
