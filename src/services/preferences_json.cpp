// Reading and writing the options as the JSON object of "prefs.ini".

#include <QGuiApplication>
#include <QInputMethod>
#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/jsonread.h"
#include "services/preferences.h"

namespace {

using Rule = Preferences::ReadRule;

// Context shared by the per-field readers of one ReadJson call.
struct ReadContext
{
    const QJsonObject& obj;
    Preferences::ReadMode mode;

    // Rules that reset a member when its key is missing do so only when the
    // whole file is read; an overlay changes only the keys it holds.
    bool ResetsWhenMissing(const QString& key) const
    {
        return mode == Preferences::ReadMode::Whole || obj.contains(key);
    }
};

bool InputLocaleIsRightToLeft()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QInputMethod* im = QGuiApplication::inputMethod())
            return im->inputDirection() == Qt::RightToLeft;
    }
    return QLocale::system().textDirection() == Qt::RightToLeft;
}

void ReadField(const ReadContext& ctx, const QString& key, bool& member, Rule rule, bool handlesKept)
{
    switch (rule) {
    case Rule::DragHandle:
        if (handlesKept)
            ReadJsonBool(ctx.obj, key, member);
        return;
    case Rule::LegacyLoadDefault: {
        // The older key wins whatever it holds: files that still carry it
        // were written before default layers could be loaded.
        const QJsonValue legacy = ctx.obj.value(QStringLiteral("LoadDefaultLayers"));
        if (!legacy.isUndefined() && !legacy.isNull())
            member = false;
        else
            ReadJsonBool(ctx.obj, key, member);
        return;
    }
    case Rule::RtlFromLocale:
        if (!ReadJsonBool(ctx.obj, key, member) && ctx.ResetsWhenMissing(key))
            member = InputLocaleIsRightToLeft();
        return;
    default:
        ReadJsonBool(ctx.obj, key, member);
        return;
    }
}

void ReadField(const ReadContext& ctx, const QString& key, int& member, Rule rule, bool)
{
    if (!ReadJsonInt(ctx.obj, key, member) && rule == Rule::ZeroIfMissing && ctx.ResetsWhenMissing(key))
        member = 0;
}

void ReadField(const ReadContext& ctx, const QString& key, float& member, Rule, bool)
{
    ReadJsonFloat(ctx.obj, key, member);
}

void ReadField(const ReadContext& ctx, const QString& key, QString& member, Rule, bool)
{
    ReadJsonString(ctx.obj, key, member);
}

void ReadField(const ReadContext& ctx, const QString& key, QStringList& member, Rule rule, bool)
{
    const QJsonValue v = ctx.obj.value(key);
    if (rule == Rule::ReplaceList && ctx.ResetsWhenMissing(key))
        member.clear();
    if (!v.isArray())
        return;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString())
            continue;
        if (rule == Rule::AppendCapped && member.size() >= Preferences::MaxRecentFiles)
            break;
        member.append(e.toString());
    }
}

void ReadField(const ReadContext& ctx, const QString& key, QByteArray& member, Rule, bool)
{
    const QJsonValue v = ctx.obj.value(key);
    if (v.isString())
        member = QByteArray::fromHex(v.toString().toLatin1());
    else if (ctx.ResetsWhenMissing(key))
        member.clear();
}

void ReadField(const ReadContext& ctx, const QString& key, KXFontList& member, Rule, bool)
{
    const QJsonValue v = ctx.obj.value(key);
    if (!v.isArray())
        return;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject())
            continue;
        const QJsonObject f = e.toObject();
        KXFont font;
        ReadJsonInt(f, QStringLiteral("flags"), font.Flags);
        ReadJsonString(f, QStringLiteral("name"), font.FamilyName);
        member.append(font);
    }
}

QJsonValue ToJson(bool v) { return v; }
QJsonValue ToJson(int v) { return v; }
// Widened to double first, as every earlier file was written.
QJsonValue ToJson(float v) { return double(v); }
QJsonValue ToJson(const QString& v) { return v; }
QJsonValue ToJson(const QStringList& v) { return QJsonArray::fromStringList(v); }
QJsonValue ToJson(const QByteArray& v) { return QString::fromLatin1(v.toHex()); }
QJsonValue ToJson(const KXFontList& v)
{
    QJsonArray a;
    for (const KXFont& f : v)
        a.append(QJsonObject{{QStringLiteral("flags"), f.Flags}, {QStringLiteral("name"), f.FamilyName}});
    return a;
}

using FieldList = std::vector<std::pair<QString, QJsonValue>>;

// The fields are gathered in a list, sorted by key and then inserted into
// the object in that order: a QJsonObject keeps its keys sorted, so each
// insertion appends instead of shifting what is stored after it, which made
// writing the whole record quadratic in its fields. A list, not a map, for
// the record is written at every change of a setting: a node and a QVariant
// for each of some two hundred fields cost more than the object itself.
template <typename T>
void WriteField(FieldList& fields, const QString& key, const T& member, Rule rule, bool handlesKept)
{
    if (rule == Rule::DragHandle && !handlesKept)
        return;
    if constexpr (std::is_same_v<T, QStringList>) {
        if (rule == Rule::ReplaceList && member.isEmpty())
            return;
    }
    fields.emplace_back(key, ToJson(member));
}

const QString kLayerKeys[] = {
    QStringLiteral("CutList"),
    QStringLiteral("ToolCutList"),
    QStringLiteral("DefaultCutSetting"),
    QStringLiteral("DefaultImgSetting"),
};

} // namespace

bool Preferences::ReadJson(const QJsonObject& obj, ReadMode mode)
{
    const ReadContext ctx{obj, mode};

#define KX_PREF_READ(Type, Name, Default, Rule) \
    ReadField(ctx, QStringLiteral(#Name), Name, ReadRule::Rule, SaveDragHandleStates);
    KX_PREFERENCES_FIELDS(KX_PREF_READ)
#undef KX_PREF_READ

    ReadDevicesFromJson(ctx.obj, mode);
    MigrateLibraryPath();

    // The layer keys describe the application's layer lists, not this
    // record; they wait here until Apply() hands them over.
    for (const QString& key : kLayerKeys) {
        if (obj.contains(key))
            m_PendingLayers.insert(key, obj.value(key));
    }
    return true;
}

QJsonObject Preferences::WriteOptionsJson() const
{
    FieldList fields;
#define KX_PREF_COUNT(Type, Name, Default, Rule) +1
    fields.reserve(0 KX_PREFERENCES_FIELDS(KX_PREF_COUNT));
#undef KX_PREF_COUNT
#define KX_PREF_WRITE(Type, Name, Default, Rule) \
    WriteField(fields, QStringLiteral(#Name), Name, ReadRule::Rule, SaveDragHandleStates);
    KX_PREFERENCES_FIELDS(KX_PREF_WRITE)
#undef KX_PREF_WRITE
    std::sort(fields.begin(), fields.end(),
              [](const FieldList::value_type& a, const FieldList::value_type& b) { return a.first < b.first; });
    QJsonObject obj;
    for (const auto& field : fields)
        obj.insert(field.first, field.second);
    WriteDevicesToJson(obj);
    return obj;
}

QJsonObject Preferences::WriteJson() const
{
    return WithLayerKeys(WriteOptionsJson());
}

QJsonObject Preferences::WithLayerKeys(QJsonObject options) const
{
    WriteLayerKeys(options);
    return options;
}

void Preferences::MigrateLibraryPath()
{
    if (!LastLibraryPath.isEmpty() && !MaterialLibraries.contains(LastLibraryPath))
        MaterialLibraries.append(LastLibraryPath);
    MigrateDeviceLibraryPaths();
    LastLibraryPath.clear();
}
