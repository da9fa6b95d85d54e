#include "text/kxfont.h"

KXFont::KXFont(int flags, const QString& familyName)
    : Flags(flags), FamilyName(familyName)
{
}

bool KXFont::IsSameEntry(const KXFont& other) const
{
    return FamilyName == other.FamilyName && IsSHX() == other.IsSHX();
}
