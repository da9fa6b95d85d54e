/*
 * Turns two JSON resources into settings and block texts per flavour, each filled up from the
 * flavour it inherits from. The constructor runs Init, which builds the id and name maps, reads
 * the profiles and stores one FlavorSettings per id. The block texts take a separate path:
 * ReadDefaultsJson has to run first, then LoadDefaultBlocks resolves them and hands the set of the
 * current flavor, with userBlocks as overrides, to the engine. Both paths share ResolveInherited
 * and the set of flavours being resolved.
 */
#include "gcode/gcodeprofiles.h"

#include "foundation/readatmost.h"
#include "gcode/gcoderesources.h"
#include "gcode/gcodetemplateengine.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

const char* const kProfilesResource = ":/res/configs/generic_gcode_profiles.json";
const char* const kDefaultsResource = ":/res/configs/generic_gcode_defaults.json";

// The ids run from 0 to 6 without a gap and agree with kFlavorCount, since Init and the name
// getters go by number. A new flavour needs both a row and a higher count.
const struct {
    int32_t id;
    const char* key;
    const char* display;
} kFlavors[] = {
    {0, "base", "ERROR"},     {1, "grbl", "GRBL"},         {2, "grbl_m3", "GRBL M3"},
    {3, "gerbil_stm", "GRBL-STM"}, {4, "smoothie", "Smoothie"}, {5, "marlin", "Marlin"},
    {6, "linuxcnc", "LinuxCNC"},
};

const char* const kSettingNames[] = {"AllowComms",  "DwellIsMilliseconds", "UseHardwareFlow",
                                     "EnableDTR",   "IsTextBased",         "S_Scale",
                                     "BaudRate",    "TransferMode",        "TargetBufferSize"};

QByteArray ReadResource(const char* path)
{
    InitGCodeResources();
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // One byte more than the limit is asked for, so that ParseTop can tell a file that is too
    // large from one of exactly kMaxJsonBytes.
    return ReadAtMost(file, GCodeProfiles::kMaxJsonBytes + 1);
}

// The top object of a flavour file, or false with the debug line.
bool ParseTop(const QByteArray& json, const char* what, QJsonObject& top)
{
    if (json.size() > GCodeProfiles::kMaxJsonBytes) {
        qDebug("Error parsing generic gcode %s: the file is larger than %d bytes", what, GCodeProfiles::kMaxJsonBytes);
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug().noquote() << QStringLiteral("Error parsing generic gcode %1:").arg(QLatin1String(what))
                           << error.errorString() << error.offset;
        return false;
    }
    top = doc.object();
    return true;
}

// The strings of an array are joined with nothing between them: ["G21\n", "G90"] gives two lines
// only because of the line feed in the first. A value of another type gives an empty text, which
// ResolveBlocks later fills from the parent.
QString BlockText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    QString text;
    if (value.isArray()) {
        for (const QJsonValue& part : value.toArray()) {
            if (part.isString())
                text += part.toString();
        }
    }
    return text;
}

} // namespace

GCodeProfiles::GCodeProfiles(GCodeTemplateEngine* engine_) : engine(engine_)
{
    Init();
}

// The key map has to be filled before the profiles are read, because ParentId looks the parents up
// in it.
void GCodeProfiles::Init()
{
    for (const auto& f : kFlavors) {
        flavorIds.insert(QLatin1String(f.key), f.id);
        flavorDisplayNames.insert(f.id, QLatin1String(f.display));
    }
    ReadProfilesJson();
    // Each id gets an entry, even one the JSON lacks. A setting without a value reads as false or
    // 0 here, not as the default written in FlavorSettings.
    for (int32_t id = 0; id < kFlavorCount; ++id) {
        const QMap<QString, QVariant> config = profiles.value(id).config;
        FlavorSettings s;
        s.AllowComms = config.value(QStringLiteral("AllowComms")).toBool();
        s.DwellIsMilliseconds = config.value(QStringLiteral("DwellIsMilliseconds")).toBool();
        s.UseHardwareFlow = config.value(QStringLiteral("UseHardwareFlow")).toBool();
        s.EnableDTR = config.value(QStringLiteral("EnableDTR")).toBool();
        s.IsTextBased = config.value(QStringLiteral("IsTextBased")).toBool();
        s.S_Scale = config.value(QStringLiteral("S_Scale")).toInt();
        s.BaudRate = config.value(QStringLiteral("BaudRate")).toInt();
        s.TransferMode = config.value(QStringLiteral("TransferMode")).toInt();
        s.TargetBufferSize = config.value(QStringLiteral("TargetBufferSize")).toInt();
        flavorSettings.insert(id, s);
    }
    for (auto it = flavorIds.constBegin(); it != flavorIds.constEnd(); ++it)
        flavorKeys.insert(it.value(), it.key());
}

namespace {
// Fills every entry a set leaves out (or leaves empty) from its parent's,
// parents first. "base" (id 0) is marked resolved before the first call; a
// chain that comes back on itself ends at "base" instead.
template <typename Set, typename Entries, typename IsEmpty>
void ResolveInherited(QMap<int32_t, Set>& sets, QMap<int32_t, bool>& resolved, QSet<int32_t>& resolving,
                      int32_t id, Entries Set::*entries, IsEmpty isEmpty, const char* what)
{
    if (resolved.value(id))
        return;
    // A copy is changed and stored at the end, because the recursive call below inserts into the
    // same map.
    Set set = sets.value(id);
    int32_t parent = set.inherits;
    resolving.insert(id);
    // With 1 inheriting from 2 and 2 from 1, a start at 1 reaches 2 while 1 is still being
    // resolved; 2 then takes its entries from base, and 1 takes them from 2.
    if (parent == id || resolving.contains(parent)) {
        qDebug("%s %d: \"inherits\" loops; it inherits from base", what, id);
        parent = 0;
    }
    // The parent has to be complete before its entries are copied, or those of a grandparent would
    // be lost. A parent that is not in the map starts as an empty set and so passes base's entries
    // through.
    ResolveInherited(sets, resolved, resolving, parent, entries, isEmpty, what);
    const Entries inherited = sets.value(parent).*entries;
    Entries& own = set.*entries;
    for (auto it = inherited.constBegin(); it != inherited.constEnd(); ++it) {
        const auto mine = own.constFind(it.key());
        if (mine == own.constEnd() || isEmpty(mine.value()))
            own.insert(it.key(), it.value());
    }
    sets.insert(id, set);
    resolved.insert(id, true);
    resolving.remove(id);
}
}  // namespace

// A missing or unknown name gives 0, the base flavour.
int32_t GCodeProfiles::ParentId(const QVariant& inherits) const
{
    return flavorIds.value(inherits.toString(), 0);
}

void GCodeProfiles::ReadProfilesJson()
{
    ReadProfilesJsonFrom(ReadResource(kProfilesResource));
}

// Resolves at once, unlike ReadDefaultsJsonFrom. The flavorSettings map is filled in Init alone,
// so a later read does not change what GetFlavorSettings returns.
bool GCodeProfiles::ReadProfilesJsonFrom(const QByteArray& json)
{
    rawProfiles.clear();
    profiles.clear();
    profilesResolved.clear();
    QJsonObject top;
    if (!ParseTop(json, "profiles", top))
        return false;
    // Ascending id order, as the flavour table gives it.
    for (const auto& f : kFlavors) {
        const QString key = QLatin1String(f.key);
        if (!top.contains(key))
            continue;
        const QJsonObject flavorObject = top.value(key).toObject();
        ProfileConfig profile;
        profile.inherits = ParentId(flavorObject.value(QStringLiteral("inherits")).toVariant());
        // A flavour without a config is skipped whole, its parent included; a child that names it
        // then gets base's settings.
        if (!flavorObject.contains(QStringLiteral("config")))
            continue;
        const QJsonObject config = flavorObject.value(QStringLiteral("config")).toObject();
        for (const char* name : kSettingNames) {
            const QString setting = QLatin1String(name);
            if (config.contains(setting))
                profile.config.insert(setting, config.value(setting).toVariant());
        }
        rawProfiles.insert(f.id, profile);
    }
    profiles = rawProfiles;
    profilesResolved.insert(0, true);
    resolving.clear();
    const QList<int32_t> ids = profiles.keys();
    for (const int32_t id : ids)
        ResolveProfile(id);
    return true;
}

void GCodeProfiles::ResolveProfile(int32_t id)
{
    // A JSON null counts as left out, while false and 0 are the flavour's own values and stay.
    ResolveInherited(profiles, profilesResolved, resolving, id, &ProfileConfig::config,
                     [](const QVariant& v) { return v.isNull(); }, "Generic gcode profile");
}

void GCodeProfiles::ReadDefaultsJson()
{
    ReadDefaultsJsonFrom(ReadResource(kDefaultsResource));
}

bool GCodeProfiles::ReadDefaultsJsonFrom(const QByteArray& json)
{
    rawDefaults.clear();
    QJsonObject top;
    if (!ParseTop(json, "defaults", top))
        return false;
    for (const auto& f : kFlavors) {
        const QString key = QLatin1String(f.key);
        if (!top.contains(key))
            continue;
        const QJsonObject flavorObject = top.value(key).toObject();
        DefaultBlockSet set;
        set.inherits = ParentId(flavorObject.value(QStringLiteral("inherits")).toVariant());
        const QJsonObject blocks = flavorObject.value(QStringLiteral("blocks")).toObject();
        for (auto it = blocks.constBegin(); it != blocks.constEnd(); ++it)
            set.blocks.insert(it.key(), BlockText(it.value()));
        rawDefaults.insert(f.id, set);
    }
    return true;
}

void GCodeProfiles::ResolveBlocks(int32_t id)
{
    // An empty text counts as left out, so a flavour cannot blank a block that its parent fills.
    ResolveInherited(defaults, defaultsResolved, resolving, id, &DefaultBlockSet::blocks,
                     [](const QString& v) { return v.isEmpty(); }, "Generic gcode defaults");
}

// Resolves afresh from rawDefaults, so it can be called again after flavor or userBlocks change.
// Without base defaults it returns early and the engine keeps the blocks it had.
void GCodeProfiles::LoadDefaultBlocks(bool defaultsOnly)
{
    if (!rawDefaults.contains(0)) {
        qDebug("No base default gcode blocks found!");
        return;
    }
    defaults = rawDefaults;
    defaultsResolved.clear();
    defaultsResolved.insert(0, true);
    resolving.clear();
    const QList<int32_t> ids = defaults.keys();
    for (const int32_t id : ids)
        ResolveBlocks(id);

    const DefaultBlockSet set = defaults.value(flavor);
    QMap<QString, QString> overrides;
    if (!defaultsOnly) {
        for (auto it = userBlocks.constBegin(); it != userBlocks.constEnd(); ++it)
            overrides.insert(it.key(), it.value().toString());
    }
    if (engine)
        engine->CompileBlocks(set.blocks, overrides);
}

QString GCodeProfiles::GetFlavorName(uint32_t id) const
{
    // Base is refused along with ids out of range; a negative id converted to uint32_t is far
    // above the count and is refused too.
    if (id < 1 || id >= uint32_t(kFlavorCount))
        return QString();
    return flavorKeys.value(int32_t(id));
}

QString GCodeProfiles::GetFlavorDisplayName(uint32_t id) const
{
    if (id < 1 || id >= uint32_t(kFlavorCount))
        return QString();
    return flavorDisplayNames.value(int32_t(id));
}

FlavorSettings GCodeProfiles::GetFlavorSettings(int32_t id) const
{
    const auto it = flavorSettings.constFind(id);
    if (it != flavorSettings.constEnd())
        return it.value();
    const auto base = flavorSettings.constFind(0);
    if (base != flavorSettings.constEnd())
        return base.value();
    return FlavorSettings();
}
