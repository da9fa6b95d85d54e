/*
 * Pins down how a Preferences record turns into JSON and back, in memory and without files. One
 * test expands the option table to send every listed key through a full round trip; others feed
 * small JSON snippets to check single rules such as type mismatches, range limits, resets and list
 * merging. ReadJson changes an existing record instead of building a new one, so many tests first
 * plant known values and then check which survive. The default read mode resets certain missing
 * keys, while the overlay mode leaves them alone. The last test shows that the display units
 * change only at Apply().
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include "services/preferences.h"

namespace {

// EXPECT does not stop the test, so after a parse error the caller goes on with an empty object;
// the failure message names the snippet.
QJsonObject Parse(const char* json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// A value different from any default, distinct per key.
void Mutate(bool& v, const QString&) { v = !v; }
// The shift is at least 7 whatever the key. AutoSaveSeconds, with default 120 and 15 letters,
// becomes 120 + 7 + 15 = 142.
void Mutate(int& v, const QString& key) { v = v + 7 + int(key.size()); }
// 0.3f has no exact binary form, so the sum tends to carry low-order bits that rounded output
// would lose.
void Mutate(float& v, const QString& key) { v = v + 0.3f + float(key.size()); }
// The accented letter makes each string non-ASCII, so an encoding slip shows up as a difference.
void Mutate(QString& v, const QString& key) { v = QStringLiteral("v-") + key + QChar(0x00e9); }
void Mutate(QStringList& v, const QString& key) { v = QStringList{key + "/1", key + "/2"}; }
// The explicit length keeps the leading zero byte, which a plain C string would take as its end.
// These bytes are not valid text either, so they survive only if the writer encodes them.
void Mutate(QByteArray& v, const QString&) { v = QByteArray("\x00\x7f\xab\xff", 4); }
void Mutate(KXFontList& v, const QString& key) { v = KXFontList{KXFont(KXFont::FlagSHX, key), KXFont(0, "Z")}; }

bool Same(bool a, bool b) { return a == b; }
bool Same(int a, int b) { return a == b; }
bool Same(float a, float b) { return a == b; } // written widened, read back narrowed: exact
bool Same(const QString& a, const QString& b) { return a == b; }
bool Same(const QStringList& a, const QStringList& b) { return a == b; }
bool Same(const QByteArray& a, const QByteArray& b) { return a == b; }
// Compares the full Flags instead of calling IsSameEntry, which ignores FlagHidden and would let a
// lost flag pass.
bool Same(const KXFontList& a, const KXFontList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].Flags != b[i].Flags || a[i].FamilyName != b[i].FamilyName)
            return false;
    return true;
}

// Every key of the option table, changed from its default, survives
// WriteJson -> ReadJson into a fresh record. The only keys that come back
// different are the ones the reading rules move: LastLibraryPath joins
// MaterialLibraries and is emptied.
TEST(PreferencesJson, EveryKeyRoundTrips)
{
    Preferences src;
// KX_PREFERENCES_FIELDS calls the given macro once per option, so a new option is tested without
// an edit here, provided its type has a Mutate and a Same overload.
#define KX_MUTATE(Type, Name, Default, Rule) Mutate(src.Name, QStringLiteral(#Name));
    KX_PREFERENCES_FIELDS(KX_MUTATE)
#undef KX_MUTATE
    src.SaveDragHandleStates = true; // the handles travel only then
    src.LastLibraryPath.clear();
    src.units = 3;

    const QJsonObject json = src.WriteJson();
    Preferences dst;
    dst.ReadJson(json);

    int keys = 0;
// #Name turns the field name into the expected JSON key, so renaming a field also changes the file
// format.
#define KX_CHECK(Type, Name, Default, Rule) \
    ++keys; \
    EXPECT_TRUE(json.contains(QStringLiteral(#Name))) << #Name; \
    EXPECT_TRUE(Same(dst.Name, src.Name)) << #Name;
    KX_PREFERENCES_FIELDS(KX_CHECK)
#undef KX_CHECK
    // Besides the table: the devices and the layer keys of the application.
    const QStringList outside{"DeviceList", "CutList", "ToolCutList", "DefaultCutSetting", "DefaultImgSetting"};
    // Counts only those outside keys that are present, so the size check holds whether or not the
    // layer keys are written. A key found neither in the table nor in this list makes the object
    // too large and fails the test.
    int others = 0;
    for (const QString& key : json.keys())
        others += outside.contains(key) ? 1 : 0;
    EXPECT_EQ(json.size(), keys + others) << "every key is written, none twice";
    EXPECT_TRUE(json.value("DeviceList").isArray());
}

TEST(PreferencesJson, FileHoldsTheSpellingsOlderFilesUse)
{
    const QJsonObject json = Preferences().WriteJson();
    for (const char* key : {"RadialArral_Start", "RadialArral_End", "units", "Hpgl_1000", "Svg96dpi"})
        EXPECT_TRUE(json.contains(QLatin1String(key))) << key;
    // JSON keys are case-sensitive: a corrected spelling would be a different key, and values in
    // existing files would no longer be found.
    EXPECT_FALSE(json.contains("RadialArray_Start"));
    EXPECT_FALSE(json.contains("Units"));
    EXPECT_EQ(json.value("units").toInt(-1), 0);
    // Floats are widened: 0.05f is written as the double nearest to it.
    EXPECT_EQ(json.value("OutputTolerance").toDouble(), double(0.05f));
}

// The handle switches and the empty path lists are left out of the file.
TEST(PreferencesJson, ConditionalKeys)
{
    Preferences p;
    QJsonObject json = p.WriteJson();
    for (const char* key : {"ShowScaleHandles", "ShowMoveHandles", "ShowRotateHandles", "ShowShearHandles",
                            "MaterialLibraries", "ArtLibraries", "SerialPortExcludes"})
        EXPECT_FALSE(json.contains(QLatin1String(key))) << key;
    // RecentFiles is empty here as well but is still written, so being left out when empty is not
    // a rule for all lists.
    EXPECT_TRUE(json.value("RecentFiles").isArray());

    p.SaveDragHandleStates = true;
    p.SerialPortExcludes << "/dev/ttyS0";
    json = p.WriteJson();
    EXPECT_TRUE(json.contains("ShowRotateHandles"));
    EXPECT_EQ(json.value("SerialPortExcludes").toArray().size(), 1);
}

TEST(PreferencesJson, EmptyObjectResetsOnlyTheKeysWithResetRules)
{
    Preferences p;
    p.units = 3;
    p.LastBarCode_EvalType = 2;
    p.MaterialLibraries << "/a.ckx";
    p.ArtLibraries << "/b.kxart";
    p.SerialPortExcludes << "/dev/ttyS1";
    p.WindowState = "xy";
    p.GridSpacing = 7.5f;
    p.RecentFiles << "/p.kstx";
    p.FontFavorites << KXFont(0, "Arial");
    p.EnableRTL = true;

    // An empty object makes every key a missing one, which separates the keys that reset from
    // those that keep their value.
    p.ReadJson(QJsonObject());

    EXPECT_EQ(p.units, 0);
    EXPECT_EQ(p.LastBarCode_EvalType, 0);
    EXPECT_TRUE(p.MaterialLibraries.isEmpty());
    EXPECT_TRUE(p.ArtLibraries.isEmpty());
    EXPECT_TRUE(p.SerialPortExcludes.isEmpty());
    EXPECT_TRUE(p.WindowState.isEmpty());
    // The reset value is the text direction of the system and not a fixed false, so the
    // expectation is computed at run time to hold on any locale.
    EXPECT_EQ(p.EnableRTL, QLocale::system().textDirection() == Qt::RightToLeft);
    // Everything else keeps its value.
    EXPECT_FLOAT_EQ(p.GridSpacing, 7.5f);
    EXPECT_EQ(p.RecentFiles, QStringList{"/p.kstx"});
    EXPECT_EQ(p.FontFavorites.size(), 1);
}

// One key at a time, against a record whose value is known beforehand.
TEST(PreferencesJson, ReadRulesTable)
{
    // Each case runs before, reads json into the record, then runs check. Some snippets hold two
    // keys because one governs the other. With LoadDefaultLayers at true or 0,
    // LoadDefaultCutLayers ends up false, while null counts as absent and leaves the decision to
    // the newer key or its default. ShowMoveHandles is taken only when SaveDragHandleStates is
    // true in the same snippet.
    struct Case
    {
        const char* json;
        // Plants a starting value where the default could not show whether the read kept, reset or
        // replaced it; an empty lambda starts from the defaults.
        std::function<void(Preferences&)> before;
        std::function<void(const Preferences&)> check;
    };
    // Integers are cut toward zero (90.9 gives 90, -90.9 gives -90) and values beyond the range
    // are clamped, so 1e300 becomes the largest int or float. A wrong type leaves an ordinary key
    // alone: the string "120" keeps 33. Keys with a reset rule fall back instead, so the string
    // "3" turns units from 2 into 0. A bool accepts only true or false, whereas a float takes true
    // as 1. WindowState is read as hex text.
    const Case cases[] = {
        {R"({"AutoSaveSeconds": 90.9})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.AutoSaveSeconds, 90); }},
        {R"({"AutoSaveSeconds": -90.9})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.AutoSaveSeconds, -90); }},
        {R"({"AutoSaveSeconds": "120"})", [](Preferences& p) { p.AutoSaveSeconds = 33; },
         [](const Preferences& p) { EXPECT_EQ(p.AutoSaveSeconds, 33); }},
        {R"({"AutoSaveSeconds": 1e300})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.AutoSaveSeconds, std::numeric_limits<int>::max()); }},
        {R"({"GridSpacing": 1e300})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.GridSpacing, std::numeric_limits<float>::max()); }},
        {R"({"Antialiasing": 0})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_TRUE(p.Antialiasing); }},
        {R"({"Antialiasing": false})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_FALSE(p.Antialiasing); }},
        {R"({"DefaultFontName": 5})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.DefaultFontName, "Arial"); }},
        {R"({"GridSnap": true})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_FLOAT_EQ(p.GridSnap, 1.0f); }},
        {R"({"units": "3"})", [](Preferences& p) { p.units = 2; },
         [](const Preferences& p) { EXPECT_EQ(p.units, 0); }},
        {R"({"units": 5})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.units, 5); }},
        {R"({"LastBarCode_EvalType": null})", [](Preferences& p) { p.LastBarCode_EvalType = 4; },
         [](const Preferences& p) { EXPECT_EQ(p.LastBarCode_EvalType, 0); }},
        {R"({"EnableRTL": 1})", [](Preferences& p) { p.EnableRTL = true; },
         [](const Preferences& p) { EXPECT_EQ(p.EnableRTL, QLocale::system().textDirection() == Qt::RightToLeft); }},
        {R"({"EnableRTL": true})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_TRUE(p.EnableRTL); }},
        {R"({"LoadDefaultLayers": true, "LoadDefaultCutLayers": true})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_FALSE(p.LoadDefaultCutLayers); }},
        {R"({"LoadDefaultLayers": 0})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_FALSE(p.LoadDefaultCutLayers); }},
        {R"({"LoadDefaultLayers": null, "LoadDefaultCutLayers": false})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_FALSE(p.LoadDefaultCutLayers); }},
        {R"({"LoadDefaultLayers": null})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_TRUE(p.LoadDefaultCutLayers); }},
        {R"({"SaveDragHandleStates": false, "ShowMoveHandles": false})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_TRUE(p.ShowMoveHandles); }},
        {R"({"SaveDragHandleStates": true, "ShowMoveHandles": false})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_FALSE(p.ShowMoveHandles); }},
        {R"({"WindowState": "00ff10"})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.WindowState, QByteArray("\x00\xff\x10", 3)); }},
        {R"({"WindowState": 12})", [](Preferences& p) { p.WindowState = "x"; },
         [](const Preferences& p) { EXPECT_TRUE(p.WindowState.isEmpty()); }},
        {R"({"MaterialLibraries": ["/a", 3, "/b"], "ArtLibraries": "x"})",
         [](Preferences& p) { p.MaterialLibraries << "/old"; p.ArtLibraries << "/old"; },
         [](const Preferences& p) {
             // The array replaces the old list, and the number among the strings is skipped.
             EXPECT_EQ(p.MaterialLibraries, (QStringList{"/a", "/b"}));
             // A value that is not an array counts as missing, which clears the list.
             EXPECT_TRUE(p.ArtLibraries.isEmpty());
         }},
        {R"({"LastLibraryPath": "A"})", [](Preferences&) {},
         [](const Preferences& p) {
             // The single path moves into the list unless it is already there. The match is
             // case-sensitive: in the next cases "A" on top of "A" stays one entry, while "a"
             // after "A" becomes a second.
             EXPECT_EQ(p.MaterialLibraries, QStringList{"A"});
             EXPECT_TRUE(p.LastLibraryPath.isEmpty());
         }},
        {R"({"LastLibraryPath": "A", "MaterialLibraries": ["A"]})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.MaterialLibraries, QStringList{"A"}); }},
        {R"({"LastLibraryPath": "a", "MaterialLibraries": ["A"]})", [](Preferences&) {},
         [](const Preferences& p) { EXPECT_EQ(p.MaterialLibraries, (QStringList{"A", "a"})); }},
        {R"({"FontFavorites": [{"flags": 2, "name": "romans"}, 7, {"name": 3}, {}]})",
         [](Preferences& p) { p.FontFavorites << KXFont(0, "Arial"); },
         [](const Preferences& p) {
             // Arial stays and three objects are appended; the bare 7 is no object and is skipped.
             // An object without a usable name or flags still adds an entry, with an empty name
             // and flags 0. ASSERT guards the indexing below.
             ASSERT_EQ(p.FontFavorites.size(), 4);
             EXPECT_EQ(p.FontFavorites[0].FamilyName, "Arial");
             EXPECT_EQ(p.FontFavorites[1].Flags, 2);
             EXPECT_EQ(p.FontFavorites[1].FamilyName, "romans");
             EXPECT_EQ(p.FontFavorites[2].Flags, 0);
             EXPECT_TRUE(p.FontFavorites[2].FamilyName.isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh record per case keeps one snippet's values from leaking into the next.
        Preferences p;
        c.before(p);
        p.ReadJson(Parse(c.json));
        c.check(p);
    }
}

TEST(PreferencesJson, RecentFilesAreAppendedUpToTwentyFour)
{
    QJsonArray thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(QStringLiteral("/f%1.kstx").arg(i));
    Preferences p;
    p.ReadJson(QJsonObject{{"RecentFiles", thirty}});
    // The limit keeps the front of the incoming list: /f0 to /f23 stay and the last six are
    // dropped.
    ASSERT_EQ(p.RecentFiles.size(), 24);
    EXPECT_EQ(p.RecentFiles.front(), "/f0.kstx");
    EXPECT_EQ(p.RecentFiles.back(), "/f23.kstx");

    Preferences q;
    q.RecentFiles = QStringList{"/mine.kstx"};
    q.ReadJson(QJsonObject{{"RecentFiles", QJsonArray{1, "/g.kstx"}}});
    EXPECT_EQ(q.RecentFiles, (QStringList{"/mine.kstx", "/g.kstx"}));
    // Reading again appends without clearing. Two entries are there already, so only 22 of the
    // thirty fit, and /f0 lands at index 2.
    q.ReadJson(QJsonObject{{"RecentFiles", thirty}});
    EXPECT_EQ(q.RecentFiles.size(), 24);
    EXPECT_EQ(q.RecentFiles[2], "/f0.kstx");
}

// An overlay changes the keys it holds and nothing else: the device and path
// lists loaded from "prefs.ini" survive an overlay that does not name them.
TEST(PreferencesJson, OverlayLeavesMissingKeysAlone)
{
    // Starts from much the same values as the empty-object test, where a default read resets them;
    // here only the mode differs for the missing keys.
    Preferences p;
    p.units = 3;
    p.LastBarCode_EvalType = 2;
    p.MaterialLibraries << "/a.ckx";
    p.ArtLibraries << "/b.kxart";
    p.SerialPortExcludes << "/dev/ttyS1";
    p.WindowState = "xy";
    p.EnableRTL = true;
    p.ReadJson(Parse(R"({"GridSpacing": 4, "ArtLibraries": ["/c"]})"), Preferences::ReadMode::Overlay);
    EXPECT_FLOAT_EQ(p.GridSpacing, 4.0f);
    // A list the overlay does name is replaced, not extended, so /b.kxart is gone.
    EXPECT_EQ(p.ArtLibraries, QStringList{"/c"});
    EXPECT_EQ(p.units, 3);
    EXPECT_EQ(p.LastBarCode_EvalType, 2);
    EXPECT_EQ(p.MaterialLibraries, QStringList{"/a.ckx"});
    EXPECT_EQ(p.SerialPortExcludes, QStringList{"/dev/ttyS1"});
    EXPECT_EQ(p.WindowState, QByteArray("xy"));
    EXPECT_TRUE(p.EnableRTL);
}

} // namespace

#include "foundation/appstate.h"
#include "foundation/displayunits.h"

namespace {

// Reading a record (a backup, an import) changes nothing outside it; only
// Apply() puts it into effect.
TEST(PreferencesJson, ReadingAppliesNothingUntilApply)
{
    AppState app;
    // The display units are reached through free functions and not through the record, so the test
    // sets a known mode before it compares.
    SetDisplayUnits(0);
    Preferences p;
    p.ReadJson(QJsonObject{{"units", 3}});
    EXPECT_EQ(p.units, 3);
    EXPECT_EQ(CurrentDisplayUnits().mode, 0);
    p.Apply();
    EXPECT_EQ(CurrentDisplayUnits().mode, 3);
    EXPECT_EQ(CurrentDisplayUnits().distanceLabel, QStringLiteral("in"));
}

} // namespace
