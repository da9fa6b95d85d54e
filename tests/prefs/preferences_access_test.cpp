/*
 * Tests how Preferences answers questions and takes changes at run time. Getters and setters work
 * on two stores, the record's own fields and the JSON settings of the current device, which they
 * reach through AppState. Other tests cover the geometry helpers for anchor, mirroring and grid
 * snapping, and the favorite, hidden and recent lists. Most are tables of cases with a fresh
 * Preferences per row, so the expected values also rest on its defaults.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include "foundation/appstate.h"
#include "services/preferences.h"

namespace {

// Getters follow the current device when it holds the key with the right
// type, and the record otherwise.
TEST(PreferencesAccess, GettersWithAndWithoutADevice)
{
    // One row: the device settings to start from and a check to run on a new Preferences. When a
    // check expects 2 for AlignH, 0 for the units or 1.0 for GridSnap without a usable device
    // value, it is seeing the default.
    struct Case
    {
        const char* name;
        QJsonObject settings;  // of the current device; null object: no device
        bool withDevice;
        std::function<void(Preferences&)> check;
    };
    const Case cases[] = {
        {"no device", {}, false, [](Preferences& p) { EXPECT_EQ(p.GetAlignH(), 2); }},
        {"device without the key", {{"AlignV", 1}}, true, [](Preferences& p) { EXPECT_EQ(p.GetAlignH(), 2); }},
        {"device AlignH 0", {{"AlignH", 0}}, true,
         [](Preferences& p) { EXPECT_EQ(p.GetAlignH(), 0); EXPECT_EQ(p.AlignH, 0); }},
        {"device Units 3", {{"Units", 3}}, true, [](Preferences& p) { EXPECT_EQ(p.GetUnits(), 3); }},
        {"lower-case units key is not the device's", {{"units", 3}}, true,
         [](Preferences& p) { EXPECT_EQ(p.GetUnits(), 0); }},
        {"GridSnap as text is ignored", {{"GridSnap", "2"}}, true,
         [](Preferences& p) { EXPECT_FLOAT_EQ(p.GetGridSnap(), 1.0f); }},
        {"GridSnap", {{"GridSnap", 2.5}}, true, [](Preferences& p) { EXPECT_FLOAT_EQ(p.GetGridSnap(), 2.5f); }},
        {"GridShade truncated", {{"GridShade", 200.9}}, true, [](Preferences& p) { EXPECT_EQ(p.GetGridShade(), 200); }},
        {"snap flags", {{"GridSnapEnabled", false}, {"ObjSnapEnabled", false}}, true,
         [](Preferences& p) { EXPECT_FALSE(p.IsGridSnapEnabled()); EXPECT_FALSE(p.IsObjSnapEnabled()); }},
        {"bool as number is ignored", {{"ObjSnapEnabled", 0}}, true,
         [](Preferences& p) { EXPECT_TRUE(p.IsObjSnapEnabled()); }},
        {"floats", {{"GridSpacing", 4}, {"ObjSnap", 6}, {"ClickSelTolerance", 9}}, true,
         [](Preferences& p) {
             // The device holds whole numbers here; JSON has one number type, so they must be
             // accepted for float settings.
             EXPECT_FLOAT_EQ(p.GetGridSpacing(), 4.0f);
             EXPECT_FLOAT_EQ(p.GetObjSnap(), 6.0f);
             EXPECT_FLOAT_EQ(p.GetClickSelTolerance(), 9.0f);
         }},
        {"origin", {{"CutOrigin", 1}, {"AlignV", 2}}, true,
         [](Preferences& p) { EXPECT_EQ(p.GetCutOrigin(), 1); EXPECT_EQ(p.GetAlignV(), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing hands app to p below, so the getters must find the current device through shared
        // state.
        AppState app;
        DeviceProfile device;
        device.Settings = c.settings;
        if (c.withDevice)
            app.deviceProfile = &device;
        Preferences p;
        c.check(p);
    }
}

// A device value taken by a getter reaches "prefs.ini" on the next save;
// a setter writes through to the device.
TEST(PreferencesAccess, DeviceValuesReachTheFileAndSettersTheDevice)
{
    QTemporaryDir dir;
    AppState app;
    DeviceProfile device;
    // The value 0 differs from the default of 2, so finding it in the file later proves it came
    // from the device.
    device.Settings = QJsonObject{{"AlignH", 0}};
    app.deviceProfile = &device;
    Preferences p;
    // Called for its side effect: the getter copies the device's value into the AlignH field, and
    // that field is what Save writes.
    p.GetAlignH();
    ASSERT_TRUE(p.Save(dir.path() + "/prefs.ini"));
    Preferences back;
    ASSERT_TRUE(back.Load(dir.path() + "/prefs.ini"));
    EXPECT_EQ(back.AlignH, 0);

    p.SetGridSnap(0.5f);
    p.SetObjSnapEnabled(false);
    p.SetUnits(4);
    // 0.5 has an exact binary form, so the float survives the trip to a JSON double and can be
    // compared exactly.
    EXPECT_EQ(device.Settings.value("GridSnap").toDouble(), 0.5);
    // The fallback is true, so a missing key would fail here instead of passing as false.
    EXPECT_EQ(device.Settings.value("ObjSnapEnabled").toBool(true), false);
    EXPECT_EQ(device.Settings.value("Units").toInt(), 4);
    EXPECT_EQ(p.units, 4);

    app.deviceProfile = nullptr;
    // Without a device the setter changes only the record, and the former device must stay
    // untouched.
    p.SetGridShade(192);
    EXPECT_EQ(p.GridShade, 192);
    EXPECT_FALSE(device.Settings.contains("GridShade"));
}

TEST(PreferencesAccess, AnchorPoint)
{
    // Alignment h and v, mirror flags for x and y, and the expected anchor.
    struct Case { int h, v; bool mx, my; float x, y; };
    // The rectangle spans x 10 to 110 and y 20 to 70. An h of 0 gives x 10 and 2 gives 110, while
    // a v of 0 gives y 70 and 2 gives 20. Mirroring an axis swaps its two ends, so 0,0 with x
    // mirrored gives 110,70. Values out of range, such as 7,-3, fall back to the centre 60,45.
    const Case cases[] = {
        {0, 0, false, false, 10, 70},  {2, 2, false, false, 110, 20}, {0, 0, true, false, 110, 70},
        {1, 1, false, false, 60, 45},  {7, -3, false, false, 60, 45}, {0, 2, false, true, 10, 70},
        {2, 0, true, true, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v << " mirror " << c.mx << c.my);
        Preferences p;
        p.AlignH = c.h;
        p.AlignV = c.v;
        p.MirrorX = c.mx;
        p.MirrorY = c.my;
        const Point2 a = p.GetAnchorPoint(Rect2(10, 20, 100, 50));
        EXPECT_FLOAT_EQ(a.x, c.x);
        EXPECT_FLOAT_EQ(a.y, c.y);
    }
}

TEST(PreferencesAccess, MirroringPointsAndAlignments)
{
    Preferences p;
    p.MirrorX = true;
    int h = 0, v = 1;
    // Works in place: a mirrored axis turns 0 into 2 and 2 into 0, while the middle value 1 stays.
    // The axis that is not mirrored keeps its value.
    p.MirrorAlignment(h, v);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 1);
    h = 1;
    p.MirrorAlignment(h, v);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(p.MirrorPoint(Point2(3, 4)), Point2(-3, 4));
    p.MirrorY = true;
    v = 2;
    p.MirrorAlignment(h, v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(p.MirrorPoint(Point2(3, 4)), Point2(-3, -4));
}

TEST(PreferencesAccess, SnapToGrid)
{
    struct Case { float snap; bool on; Point2 in, out; };
    // Each coordinate goes to the nearest multiple of the step, with halves away from zero: 3.74 /
    // 2.5 = 1.496 gives 2.5, 3.76 / 2.5 = 1.504 gives 5, and -1.25 / 2.5 = -0.5 gives -2.5 rather
    // than 0. A step of 0 leaves the point alone, as does snapping switched off.
    const Case cases[] = {
        {2.5f, true, {3.74f, -1.25f}, {2.5f, -2.5f}},
        {2.5f, true, {1.25f, 3.76f}, {2.5f, 5.0f}},
        {0.0f, true, {3.74f, -1.25f}, {3.74f, -1.25f}},
        {2.5f, false, {3.74f, -1.25f}, {3.74f, -1.25f}},
    };
    for (const Case& c : cases) {
        Preferences p;
        p.GridSnap = c.snap;
        p.GridSnapEnabled = c.on;
        Point2 pt = c.in;
        p.SnapToGrid(pt);
        EXPECT_FLOAT_EQ(pt.x, c.out.x);
        EXPECT_FLOAT_EQ(pt.y, c.out.y);
    }
}

// Lists the family names in order and marks SHX fonts with an asterisk, so that two fonts of the
// same name can be told apart in a comparison.
QStringList Names(const KXFontList& list)
{
    QStringList out;
    for (const KXFont& f : list)
        out << f.FamilyName + (f.IsSHX() ? "*" : "");
    return out;
}

TEST(PreferencesAccess, FavoriteAndHiddenFonts)
{
    Preferences p;
    int notified = 0;
    p.FontListChanged = [&] { ++notified; };
    p.AddFavoriteFont(KXFont(0, "Arial"));
    p.AddFavoriteFont(KXFont(0, "Arial"));
    p.AddFavoriteFont(KXFont(KXFont::FlagSHX, "Arial"));
    p.AddFavoriteFont(KXFont(0, "arial"));
    p.AddFavoriteFont(KXFont(0, "Zapf"));
    p.AddFavoriteFont(KXFont(0, "bodoni"));
    // Letter case and the SHX flag make a different font, so three forms of Arial stay. The order
    // ignores case: by character code, Zapf would come before bodoni.
    EXPECT_EQ(Names(p.FontFavorites), (QStringList{"Arial", "Arial*", "arial", "bodoni", "Zapf"}));
    // Six calls and six notices, including the one for the duplicate that added nothing.
    EXPECT_EQ(notified, 6);

    p.AddHiddenFont(KXFont(0, "Arial"));
    EXPECT_TRUE(p.IsFontHidden(KXFont(0, "Arial")));
    EXPECT_FALSE(p.IsFontHidden(KXFont(0, "ARIAL")));
    EXPECT_FALSE(p.IsFontHidden(KXFont(KXFont::FlagSHX, "Arial")));
    EXPECT_FALSE(p.IsFontHidden(KXFont(0, "Zapf")));
}

TEST(PreferencesAccess, RecentFontsKeepThree)
{
    Preferences p;
    for (const char* name : {"A", "B", "C"})
        p.AddRecentFont(KXFont(0, name));
    EXPECT_EQ(Names(p.FontRecents), (QStringList{"C", "B", "A"}));
    p.AddRecentFont(KXFont(0, "B"));
    // A font that is already listed keeps its place, unlike a recent file, which moves to the
    // front.
    EXPECT_EQ(Names(p.FontRecents), (QStringList{"C", "B", "A"})) << "no reordering";
    p.AddRecentFont(KXFont(0, "D"));
    // The fourth font pushes out the oldest, A.
    EXPECT_EQ(Names(p.FontRecents), (QStringList{"D", "C", "B"}));
}

TEST(PreferencesAccess, RecentFiles)
{
    // Linux names are exact: files that differ in letter case, or by a
    // backslash inside a name, are different files and both stay listed.
    // Only the same name again moves to the front.
    const struct {
        const char* name;
        QStringList before;
        const char* added;
        QStringList after;
    } cases[] = {
        {"letter case", {"/x.kstx", "/a/b.kstx"}, "/a/B.kstx", {"/a/B.kstx", "/x.kstx", "/a/b.kstx"}},
        {"backslash", {"/a/b.kstx"}, "/a\\b.kstx", {"/a\\b.kstx", "/a/b.kstx"}},
        {"same name", {"/x.kstx", "/a/b.kstx"}, "/a/b.kstx", {"/a/b.kstx", "/x.kstx"}},
    };
    for (const auto& c : cases) {
        Preferences p;
        p.RecentFiles = c.before;
        p.AddRecentFile(QString::fromUtf8(c.added));
        EXPECT_EQ(p.RecentFiles, c.after) << c.name;
    }

    Preferences p;
    p.RecentFiles = QStringList{"/a/B.kstx"};
    // Adds as many files as the list can hold, so the entry that was there before drops off the
    // end.
    for (int i = 0; i < 24; ++i)
        p.AddRecentFile(QStringLiteral("/p%1.kstx").arg(i));
    EXPECT_EQ(p.RecentFiles.size(), 24);
    EXPECT_EQ(p.RecentFiles.front(), "/p23.kstx");
    EXPECT_FALSE(p.RecentFiles.contains("/a/B.kstx"));

    QString out = "unchanged";
    EXPECT_FALSE(p.GetRecentFile(-1, out));
    // Valid indexes run from 0 to 23. One past the end is refused like a negative one, and the
    // output string keeps its old value.
    EXPECT_FALSE(p.GetRecentFile(24, out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(p.GetRecentFile(23, out));
    // The newest file is at index 0, so the first one added sits last.
    EXPECT_EQ(out, "/p0.kstx");
}

} // namespace
