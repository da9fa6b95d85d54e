/*
 * Checks how fonts are found by name: system families and single-line SHX fonts through
 * FontRegistry, and SHX files on disk through SHXFontRegistry. The static lookups of FontRegistry
 * reach the registry held by a live AppState, so tests that need one build a local AppState and
 * put a fresh registry in it first. Two tests swap the process-wide Qt message handler to count
 * log lines and put the old one back before they check the results. The outcome depends on the
 * installed DejaVu and Liberation fonts and on the SHX fixtures.
 */
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/appstate.h"
#include "text/fontregistry.h"
#include "text/shxfont.h"
#include "text/shxfontregistry.h"

TEST(FontRegistry, SystemFontsByNameWithoutCase)
{
    // No AppState is built in this test, so a system family must be found without a program
    // registry. The answer carries the family's own spelling, not the one asked for.
    const KXFont font = FontRegistry::GetTTFFont("dejavu sans");
    ASSERT_FALSE(font.IsNull()) << "fonts-dejavu-core is part of the set-up";
    EXPECT_EQ(font.FamilyName, QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(font.IsSHX());
    EXPECT_TRUE(FontRegistry::HasFont("DEJAVU SANS"));
    EXPECT_TRUE(FontRegistry::GetTTFFont("No Such Font 1234").IsNull());
    EXPECT_FALSE(FontRegistry::HasFont("No Such Font 1234"));
    EXPECT_FALSE(FontRegistry::HasFont(""));
}

TEST(FontRegistry, SingleLineFontsComeFromTheProgramsRegistry)
{
    // Must run before the AppState below exists, as that is what gives the static lookup a
    // registry to search.
    EXPECT_TRUE(FontRegistry::GetSHXFont("romans").IsNull()) << "no registry, no SHX fonts";
    AppState state;
    state.fontRegistry = MakeOwned<FontRegistry>();
    // The flags are 0 here, yet the font found later reports IsSHX, so the SHX mark does not
    // depend on the caller setting it.
    KXFont romans(0, "romans");
    state.fontRegistry->RegisterSHXFont(romans);
    // A single-line font that shares a system family's name loses to it.
    state.fontRegistry->RegisterSHXFont(KXFont(0, "DejaVu Sans"));

    const KXFont shx = FontRegistry::GetSHXFont("ROMANS");
    EXPECT_EQ(shx.FamilyName, QStringLiteral("romans"));
    EXPECT_TRUE(shx.IsSHX());
    EXPECT_TRUE(FontRegistry::HasFont("Romans"));
    EXPECT_TRUE(FontRegistry::FindFont("romans").IsSHX());
    EXPECT_FALSE(FontRegistry::FindFont("DejaVu Sans").IsSHX());
    // The lookup by kind does not fall back to the other kind, unlike FindFont, which tries both.
    EXPECT_TRUE(FontRegistry::GetTTFFont("romans").IsNull());
}


TEST(FontRegistry, LookupsListsAndHiddenMarks)
{
    AppState state;
    state.fontRegistry = MakeOwned<FontRegistry>();
    FontRegistry& r = *state.fontRegistry;
    r.ClearSHXFonts();
    EXPECT_TRUE(r.AllFonts().isEmpty()) << "clearing before any system font leaves nothing";

    // The callback picks the families that start out hidden; here only DejaVu Serif gets
    // FlagHidden.
    r.FillSystemFonts([](const QString& family) { return family == QStringLiteral("DejaVu Serif"); });
    // The map is keyed by the lower-case family name, so direct access with value() or contains()
    // needs lower case, while the static lookups take any case.
    ASSERT_TRUE(r.SystemFonts().contains(QStringLiteral("dejavu sans")));
    EXPECT_TRUE(r.SystemFonts().value(QStringLiteral("dejavu serif")).Flags & KXFont::FlagHidden);
    // Taken before any SHX font is registered, so the later size check can count the registered
    // ones on top of it.
    const int systemCount = r.AllFonts().size();
    r.RegisterSHXFont(KXFont(0, QStringLiteral("Romans")));
    r.RegisterSHXFont(KXFont(0, QStringLiteral("DejaVu Sans")));

    struct Case {
        const char* name;
        // An empty family stands for the null font: the loop then expects an empty FamilyName,
        // IsSHX false and HasFont false.
        const char* family;  // expected family, empty for none
        bool shx;
    };
    const Case finds[] = {
        {"DEJAVU SANS", "DejaVu Sans", false},  // system first, whatever the case
        {"rOMANS", "Romans", true},
        {"no such font 1234", "", false},
        {"", "", false},
    };
    for (const Case& c : finds) {
        SCOPED_TRACE(c.name);
        const KXFont f = FontRegistry::FindFont(QString::fromUtf8(c.name));
        EXPECT_EQ(f.FamilyName, QString::fromUtf8(c.family));
        EXPECT_EQ(f.IsSHX(), c.shx);
        EXPECT_EQ(FontRegistry::HasFont(QString::fromUtf8(c.name)), *c.family != 0);
    }
    // Asking for the SHX kind outright gets past the system family that wins in FindFont.
    EXPECT_TRUE(FontRegistry::GetSHXFont(QStringLiteral("dejavu sans")).IsSHX());
    EXPECT_TRUE(FontRegistry::GetTTFFont(QStringLiteral("romans")).IsNull());

    // A second font of the same name replaces the map entry; both are listed.
    KXFont again(0, QStringLiteral("romans"));
    // Both fonts match "romans" without case, so the face name is what tells which of them the map
    // now holds.
    again.FaceName = QStringLiteral("second");
    r.RegisterSHXFont(again);
    EXPECT_EQ(FontRegistry::GetSHXFont(QStringLiteral("Romans")).FaceName, QStringLiteral("second"));
    // The three extra entries are Romans, the SHX DejaVu Sans and the second romans; the list does
    // not merge equal names.
    EXPECT_EQ(r.AllFonts().size(), systemCount + 3);

    // Hidden marks reach the map entry and the first list entry of the kind.
    r.SortFonts();
    // The second argument picks the kind: false means the system font, true the SHX font. The two
    // checks below show that the SHX font of the same name keeps its own flag.
    r.SetHidden(QStringLiteral("dejavu sans"), false);
    EXPECT_TRUE(r.SystemFonts().value(QStringLiteral("dejavu sans")).Flags & KXFont::FlagHidden);
    EXPECT_FALSE(r.SHXFonts().value(QStringLiteral("dejavu sans")).Flags & KXFont::FlagHidden);
    // Two list entries are called DejaVu Sans, one of each kind, so a count of 1 shows that the
    // mark did not spread to both.
    int hiddenListed = 0;
    for (const KXFont& f : r.AllFonts())
        hiddenListed += (f.FamilyName == QStringLiteral("DejaVu Sans") && (f.Flags & KXFont::FlagHidden)) ? 1 : 0;
    EXPECT_EQ(hiddenListed, 1);
    r.SetVisible(QStringLiteral("DEJAVU SANS"), false);
    EXPECT_FALSE(r.SystemFonts().value(QStringLiteral("dejavu sans")).Flags & KXFont::FlagHidden);
    r.SetHidden(QStringLiteral("not registered"), true);  // changes nothing

    // The sort ignores letter case.
    for (int i = 1; i < r.AllFonts().size(); ++i)
        EXPECT_LE(r.AllFonts()[i - 1].FamilyName.compare(r.AllFonts()[i].FamilyName, Qt::CaseInsensitive), 0);

    // Clearing one half keeps the other's fonts in the list.
    r.ClearSystemFonts();
    // Two and not three: the list held three SHX entries, but the SHX map has only the keys
    // "romans" and "dejavu sans", the replaced Romans being gone.
    EXPECT_EQ(r.AllFonts().size(), 2);
    // With the system half cleared, the name goes to the SHX font that lost to the system family
    // before.
    EXPECT_TRUE(FontRegistry::FindFont(QStringLiteral("dejavu sans")).IsSHX());
    r.ClearSHXFonts();
    EXPECT_TRUE(r.AllFonts().isEmpty());
}

TEST(FontRegistry, AMissingFamilyTheSystemSubstitutesKeepsItsName)
{
    AppState state;
    state.fontRegistry = MakeOwned<FontRegistry>();
    QStringList log;
    // The message handler is a plain function pointer, so its lambda can capture nothing and
    // reaches the local log through this static pointer. It is set again on each run because the
    // log is a new object each time.
    static QStringList* sink = nullptr;
    sink = &log;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { *sink << text; });
    // "Arial" is not installed; fontconfig draws Liberation Sans for it.
    const KXFont arial = FontRegistry::FindFont(QStringLiteral("Arial"));
    const KXFont again = FontRegistry::FindFont(QStringLiteral("Arial"));
    // Restored before the first ASSERT, which returns from the test at once and would leave a
    // handler writing to a list that no longer exists.
    qInstallMessageHandler(previous);
    // Precondition of the checks below: if Arial were installed there would be no substitution to
    // observe.
    ASSERT_FALSE(QFontDatabase().families().contains(QStringLiteral("Arial")));
    EXPECT_EQ(arial.FamilyName, QStringLiteral("Arial")) << "projects keep the name";
    EXPECT_EQ(again.FamilyName, QStringLiteral("Arial"));
    EXPECT_FALSE(arial.IsSHX());
    // QFontInfo reports the family really used for drawing, while FamilyName keeps the one asked
    // for.
    EXPECT_EQ(QFontInfo(arial.Font).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(log.size(), 1) << "logged once per family: " << log.join('\n').toStdString();
    // value(0) gives an empty string for an empty log, so a missing line fails the check instead
    // of reading out of range.
    EXPECT_TRUE(log.value(0).contains(QStringLiteral("Liberation Sans")));
    // A family nobody knows is not a substitute for anything.
    EXPECT_FALSE(FontRegistry::HasFont(QStringLiteral("Kestrelux Missing Family")));
}

TEST(SHXFontRegistry, FolderScanRegistersReadableFontsByBaseName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QStringLiteral(KX_TEST_DATA_DIR "/shx/");
    QDir(dir.path()).mkpath(QStringLiteral("a/deeper"));
    QDir(dir.path()).mkpath(QStringLiteral("b"));
    // Each pair is a fixture and the path it is copied to. The targets cover subfolders at two
    // depths, extensions in mixed case, a shared base name, two fonts to refuse and a valid font
    // under a wrong extension.
    const std::pair<const char*, const char*> files[] = {
        {"shapes.shx", "a/Shapes.SHX"},
        {"bigfont.shx", "a/deeper/big.shx"},
        {"unifont.shx", "b/uni.Shx"},
        {"shapes.shx", "b/twin.shx"},
        {"unifont.shx", "a/twin.shx"},  // same base name: b/ sorts later and wins
        {"blank-x-shapes.shx", "a/blank.shx"},
        {"bad-truncated-unifont.shx", "a/broken.shx"},
        {"unifont.shx", "a/notes.txt"},
    };
    for (const auto& [from, to] : files)
        ASSERT_TRUE(QFile::copy(data + QLatin1String(from), dir.filePath(QLatin1String(to))));
    // The link points to a valid font, so its absence from the registry can only come from it
    // being a link.
    ASSERT_TRUE(QFile::link(data + QStringLiteral("unifont.shx"), dir.filePath(QStringLiteral("b/linked.shx"))));

    SHXFontRegistry registry;
    QStringList log;
    static QStringList* sink = nullptr;
    sink = &log;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { *sink << text; });
    registry.ScanFolders({dir.path()});
    qInstallMessageHandler(previous);

    QStringList names;
    for (const auto& e : registry.Entries())
        names << e->baseName;
    // The entries are ordered by base name with capitals first, so "Shapes" comes before "big",
    // and both files called twin stay listed.
    EXPECT_EQ(names, QStringList({"Shapes", "big", "twin", "twin", "uni"}));
    ASSERT_TRUE(registry.Find(QStringLiteral("Shapes")));
    EXPECT_EQ(registry.Find(QStringLiteral("Shapes"))->name, QStringLiteral("Test shapes"));
    EXPECT_FALSE(registry.Find(QStringLiteral("shapes"))) << "base names are compared exactly";
    // The twin in b/ is a copy of shapes.shx and the one in a/ of unifont.shx, so this inner name
    // shows which entry Find returns.
    EXPECT_EQ(registry.Find(QStringLiteral("twin"))->name, QStringLiteral("Test shapes"));
    // 13 is the fixture's ascent of 10 plus its descent of 3.
    EXPECT_FLOAT_EQ(registry.Find(QStringLiteral("uni"))->lineHeight, 13.0f);
    // SHXFont::Parse accepts this fixture on its own; it is the registry that turns it down.
    EXPECT_FALSE(registry.Find(QStringLiteral("blank")));
    EXPECT_FALSE(registry.Find(QStringLiteral("broken")));
    EXPECT_FALSE(registry.Find(QStringLiteral("linked"))) << "symbolic links are not followed";
    // One line for each refused file, naming it; the truncated one also
    // leaves the reader's own line.
    EXPECT_EQ(log.filter(dir.filePath(QStringLiteral("a/blank.shx"))).size(), 1);
    // The reader's own line does not name the file, so filtering by path still finds just one line
    // although this file leaves two.
    EXPECT_EQ(log.filter(dir.filePath(QStringLiteral("a/broken.shx"))).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("--Error: Font file corrupt (incomplete data at character 8)")).size(), 1);

    // A refused file leaves the registry as it was.
    const size_t before = registry.Entries().size();
    // One file exists but is damaged and the other does not exist; both give false and add no
    // entry.
    EXPECT_FALSE(registry.LoadFile(dir.filePath(QStringLiteral("a/broken.shx"))));
    EXPECT_FALSE(registry.LoadFile(dir.filePath(QStringLiteral("missing.shx"))));
    EXPECT_EQ(registry.Entries().size(), before);
    registry.Clear();
    EXPECT_TRUE(registry.Entries().empty());
    EXPECT_FALSE(registry.Find(QStringLiteral("uni")));
}
