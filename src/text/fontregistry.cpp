/*
 * Keeps system fonts and single-line fonts in two maps and a combined list, and answers font
 * queries by name for the running program. Filling the system half clears it, adds the families
 * and sorts the list; from then on exact system lookups read the map instead of Qt's font
 * database. The static queries reach the registry through the application record and still find
 * system fonts without one, but no SHX fonts. An exact match is tried before a substitute.
 */
#include "text/fontregistry.h"

#include <QDebug>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

#include "foundation/appstate.h"

namespace {

KXFont SystemFontValue(const QString& family)
{
    KXFont font(0, family);
    font.FaceName = family;
    // Size and weight -1: Qt's defaults.
    font.Font = QFont(family, -1, -1, false);
    return font;
}

} // namespace

void FontRegistry::AddFont(const KXFont& font)
{
    // Lookups lower-case the name in the same way; the stored font keeps its own spelling.
    const QString key = font.FamilyName.toLower();
    if (font.IsSHX())
        shxFonts.insert(key, font);
    else
        systemFonts.insert(key, font);
    allFonts.append(font);
}

void FontRegistry::RegisterSHXFont(const KXFont& font)
{
    KXFont entry = font;
    // The flag must be set before AddFont, which picks the map by it. Working on a copy leaves the
    // caller's font as it was.
    entry.Flags |= KXFont::FlagSHX;
    AddFont(entry);
}

void FontRegistry::ClearSHXFonts()
{
    allFonts.clear();
    shxFonts.clear();
    // The list is rebuilt from the other map, so anything kept only in a list entry would be lost
    // here.
    for (const KXFont& font : qAsConst(systemFonts))
        allFonts.append(font);
}

void FontRegistry::ClearSystemFonts()
{
    allFonts.clear();
    systemFonts.clear();
    for (const KXFont& font : qAsConst(shxFonts))
        allFonts.append(font);
}

void FontRegistry::SortFonts()
{
    // Fonts of both kinds may share a name; they compare equal, and std::sort leaves their order
    // open.
    std::sort(allFonts.begin(), allFonts.end(), [](const KXFont& a, const KXFont& b) {
        return a.FamilyName.compare(b.FamilyName, Qt::CaseInsensitive) < 0;
    });
}

void FontRegistry::SetHiddenMark(const QString& name, bool shx, bool hidden)
{
    QMap<QString, KXFont>& map = shx ? shxFonts : systemFonts;
    const auto it = map.find(name.toLower());
    if (it == map.end())
        return;
    auto mark = [hidden](KXFont& f) {
        if (hidden)
            f.Flags |= KXFont::FlagHidden;
        else
            f.Flags &= ~KXFont::FlagHidden;
    };
    mark(it.value());
    // The list holds its own copies, so the mark has to be set there as well as in the map.
    for (KXFont& f : allFonts) {
        if (f.IsSHX() == shx && f.FamilyName.compare(name, Qt::CaseInsensitive) == 0) {
            mark(f);
            break;
        }
    }
}

void FontRegistry::SetHidden(const QString& name, bool shx)
{
    SetHiddenMark(name, shx, true);
}

void FontRegistry::SetVisible(const QString& name, bool shx)
{
    SetHiddenMark(name, shx, false);
}

void FontRegistry::FillSystemFonts(const std::function<bool(const QString&)>& isHidden)
{
    // Clearing first keeps a repeated fill from listing the families twice; the SHX fonts stay.
    ClearSystemFonts();
    QFontDatabase database;
    const QStringList families = database.families();
    for (const QString& family : families) {
        // Private families are the system's internal ones, and families that do not scale smoothly
        // would be poor at free sizes.
        if (database.isPrivateFamily(family) || !database.isSmoothlyScalable(family))
            continue;
        KXFont font = SystemFontValue(family);
        // Calling an empty std::function throws, hence the test. A hidden family is still
        // registered and can be found by name.
        if (isHidden && isHidden(family))
            font.Flags |= KXFont::FlagHidden;
        AddFont(font);
    }
    SortFonts();
    // Set only after the map is complete, because from here on ExactSystemFont takes a miss in the
    // map as final.
    systemFilled = true;
}

FontRegistry* FontRegistry::Current()
{
    // The pointer stays owned by the application record; callers must expect null.
    AppState* state = AppState::Current();
    return state ? state->fontRegistry.get() : nullptr;
}

KXFont FontRegistry::ExactSystemFont(const QString& name)
{
    if (name.isEmpty())
        return KXFont();
    const FontRegistry* registry = Current();
    // A miss gives a default KXFont without asking the database, so a family installed later is
    // not found until the next fill.
    if (registry && registry->systemFilled)
        return registry->systemFonts.value(name.toLower());
    const QStringList families = QFontDatabase().families();
    for (const QString& family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return SystemFontValue(family);
    }
    return KXFont();
}

KXFont FontRegistry::SubstitutedSystemFont(const QString& name)
{
    if (name.isEmpty())
        return KXFont();
    // The system maps some families it lacks onto others of the same
    // metrics ("Arial" onto "Liberation Sans"); a family it knows nothing
    // of falls back to its default face, which is no substitute.
    const QString resolved = QFontInfo(QFont(name)).family();
    // Asking for a family that does not exist reveals the default face.
    const QString fallback = QFontInfo(QFont(QStringLiteral("kestrelux-no-such-family"))).family();
    // An answer equal to the asked name means the family is installed, so it is no substitute. If
    // the default face is itself "Liberation Sans", "Arial" resolving to it cannot be told from an
    // unknown name and is refused.
    if (resolved.isEmpty() || resolved == fallback || resolved.compare(name, Qt::CaseInsensitive) == 0)
        return KXFont();
    FontRegistry* registry = Current();
    const QString key = name.toLower();
    // Each name is logged once per registry; without a registry nothing can remember it, and every
    // call logs.
    if (!registry || !registry->loggedSubstitutes.contains(key)) {
        qInfo().noquote() << QStringLiteral("Font \"%1\" is not installed; \"%2\" is drawn in its place")
                                 .arg(name, resolved);
        if (registry)
            registry->loggedSubstitutes.insert(key);
    }
    // Saved under the asked name, so projects keep it.
    return SystemFontValue(name);
}

bool FontRegistry::HasFont(const QString& name)
{
    return HasTTFFont(name) || HasSHXFont(name);
}

bool FontRegistry::HasTTFFont(const QString& name)
{
    // Goes through GetTTFFont, so a family the system substitutes counts as present, and asking
    // may write the log line.
    return !GetTTFFont(name).IsNull();
}

bool FontRegistry::HasSHXFont(const QString& name)
{
    return !GetSHXFont(name).IsNull();
}

KXFont FontRegistry::GetTTFFont(const QString& name)
{
    KXFont font = ExactSystemFont(name);
    if (font.IsNull())
        font = SubstitutedSystemFont(name);
    return font;
}

KXFont FontRegistry::GetSHXFont(const QString& name)
{
    const FontRegistry* registry = Current();
    if (!registry || name.isEmpty())
        return KXFont();
    return registry->shxFonts.value(name.toLower());
}

KXFont FontRegistry::FindFont(const QString& familyName)
{
    // A registered SHX font of the exact name wins over a system substitute, so the substitute
    // comes last.
    KXFont font = ExactSystemFont(familyName);
    if (font.IsNull())
        font = GetSHXFont(familyName);
    if (font.IsNull())
        font = SubstitutedSystemFont(familyName);
    return font;
}
