#include "text/fontregistry.h"

#include <QFontDatabase>

#include "foundation/appstate.h"

namespace {

QString SystemFamily(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QStringList families = QFontDatabase().families();
    for (const QString& family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    }
    return {};
}

} // namespace

void FontRegistry::RegisterSHXFont(const KXFont& font)
{
    KXFont entry = font;
    entry.Flags |= KXFont::FlagSHX;
    for (KXFont& existing : shxFonts) {
        if (existing.FamilyName.compare(entry.FamilyName, Qt::CaseInsensitive) == 0) {
            existing = entry;
            return;
        }
    }
    shxFonts.append(entry);
}

FontRegistry* FontRegistry::Current()
{
    AppState* state = AppState::Current();
    return state ? state->fontRegistry.get() : nullptr;
}

bool FontRegistry::HasFont(const QString& name)
{
    return !GetSHXFont(name).IsNull() || !GetTTFFont(name).IsNull();
}

KXFont FontRegistry::GetTTFFont(const QString& name)
{
    const QString family = SystemFamily(name);
    if (family.isEmpty())
        return KXFont();
    KXFont font(0, family);
    font.FaceName = family;
    font.Font = QFont(family);
    return font;
}

KXFont FontRegistry::GetSHXFont(const QString& name)
{
    const FontRegistry* registry = Current();
    if (!registry || name.isEmpty())
        return KXFont();
    for (const KXFont& font : registry->shxFonts) {
        if (font.FamilyName.compare(name, Qt::CaseInsensitive) == 0)
            return font;
    }
    return KXFont();
}

KXFont FontRegistry::FindFont(const QString& familyName)
{
    KXFont font = GetTTFFont(familyName);
    if (font.IsNull())
        font = GetSHXFont(familyName);
    return font;
}
