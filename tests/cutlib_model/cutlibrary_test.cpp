/*
 * Pins down the cut library both as a model in memory and as an XML file on disk. The model tests
 * add entries and look them up by link path or id, which ties together the path format, the choice
 * among duplicates, the id numbering and the material counts. The file tests load a fixture or a
 * file written into a temporary folder, then compare entries, the modified and partial flags and
 * the bytes on disk. Libraries and temporary folders are locals of their test, so no entry or
 * output file carries over to the next one.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "document/cutsetting.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "libraries/cutlibrary.h"
#include "support/testtime.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    // A file that cannot be opened gives the same empty array as an empty file. The tests that
    // compare two reads therefore first assert that the copy, load or save behind them worked.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // Truncate drops longer old content, and the size comparison turns a short write into false.
    // The file is closed when f leaves scope, so a caller can read it straight after.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QString Fixture(const char* name)
{
    // The directory macro has to expand to a string literal, because it is joined with the slash
    // at compile time.
    return QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Well-formedness checked by a parser that is not ours.
void ExpectXmllintAccepts(const QString& path)
{
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    // A fatal assertion returns only from this helper: without xmllint the test is marked failed,
    // but its remaining lines still run.
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint (libxml2-utils) is needed";
    QProcess p;
    p.start(xmllint, {"--noout", path});
    const QString failed = FinishChild(p, 60000);
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
}

CutLibraryEntry* Add(CutLibrary& lib, const QString& material, float thickness, const QString& desc,
                     const QString& title = QString(), bool locked = false)
{
    // The pointer returned is the one later lookups give back, so tests can compare entries by
    // address.
    return lib.AddEntry(material, thickness, desc, title, CutSetting(), locked);
}

TEST(CutLibraryPaths, LinkAndDisplayPaths)
{
    AppState app;
    struct Case
    {
        float thickness;
        const char* title;
        int units;
        const char* link;
        const char* display;
    };
    // The middle part of a path is the thickness with four decimals, or the title when the
    // thickness is negative. A title next to a real thickness is ignored ("Leftover"), and a
    // negative thickness without title gives "-1.0000" in the link. Only the display path follows
    // the units: 3 mm / 25.4 = 0.1181 in, while the link stays "3.0000", so links do not break
    // when units change.
    const Case cases[] = {
        {3.0f, "", 0, "Birch/3.0000/Cut", "Birch > 3.0000mm > Cut"},
        {3.0f, "", 3, "Birch/3.0000/Cut", "Birch > 0.1181in > Cut"},
        {-1.0f, "Engrave", 0, "Birch/Engrave/Cut", "Birch > Engrave > Cut"},
        {-1.0f, "", 0, "Birch/-1.0000/Cut", "Birch > no thickness > Cut"},
        {2.0f, "Leftover", 0, "Birch/2.0000/Cut", "Birch > 2.0000mm > Cut"},
        {0.1f, "", 0, "Birch/0.1000/Cut", "Birch > 0.1000mm > Cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Set for each case, or the inches of the second case would carry over into the third.
        SetDisplayUnits(c.units);
        CutLibrary lib;
        CutLibraryEntry* e = Add(lib, "Birch", c.thickness, "Cut", c.title);
        EXPECT_EQ(e->GetLinkPath(), QString(c.link));
        EXPECT_EQ(e->GetDisplayPath(), QString(c.display));
        EXPECT_EQ(e->Setting->LinkPath, QString(c.link));
    }
}

TEST(CutLibraryModel, AddEntryKeepsTheEntryInvariants)
{
    CutLibrary lib;
    CutSetting source;
    // These three values must not reach the entry: its copy of the setting comes out with output
    // on, no name and its own link path.
    source.doOutput = false;
    source.name = "C05";
    source.LinkPath = "elsewhere";
    const CutLibraryEntry* e = lib.AddEntry("Oak", 3.0f, "Cut", "", source, false);
    EXPECT_EQ(e->Id, 1);
    EXPECT_TRUE(e->Setting->doOutput);
    EXPECT_TRUE(e->Setting->name.isEmpty());
    EXPECT_EQ(e->Setting->LinkPath, "Oak/3.0000/Cut");
    ASSERT_NE(e->Setting->GetLayerEntry(), nullptr);
    EXPECT_EQ(e->Setting->GetLayerEntry()->index, 0);
    // The entry has a layer entry of its own; sharing the one in source would let a change to one
    // setting show up in the other.
    EXPECT_NE(e->Setting->GetLayerEntry(), source.GetLayerEntry());
    EXPECT_TRUE(lib.IsModified());
    EXPECT_EQ(lib.FindEntryByLinkPath("Oak/3.0000/Cut"), e);
    EXPECT_EQ(lib.FindEntryByLinkPath("oak/3.0000/Cut"), nullptr);
    EXPECT_EQ(lib.GetEntrySetting(e), e->Setting.get());
}

// Of two entries with one path the newest is found; deleting it leaves the
// older one reachable by path.
TEST(CutLibraryModel, DuplicatePathsAndDeletion)
{
    CutLibrary lib;
    CutLibraryEntry* first = Add(lib, "Oak", 3.0f, "Cut");
    CutLibraryEntry* second = Add(lib, "Oak", 3.0f, "Cut");
    // The ids are copied while both entries exist, since the pointers must not be followed after
    // the deletions.
    const qint32 firstId = first->Id, secondId = second->Id;
    EXPECT_EQ(secondId, firstId + 1);
    EXPECT_EQ(lib.FindEntryByLinkPath("Oak/3.0000/Cut"), second);

    EXPECT_TRUE(lib.DeleteEntry(secondId));
    EXPECT_EQ(lib.FindEntryByLinkPath("Oak/3.0000/Cut"), first);
    EXPECT_EQ(lib.MaterialCounts().value("Oak"), 1);

    EXPECT_TRUE(lib.DeleteEntry(firstId));
    EXPECT_EQ(lib.FindEntryByLinkPath("Oak/3.0000/Cut"), nullptr);
    // The count goes from 2 to 1 to no key at all; a material does not linger with a count of 0.
    EXPECT_FALSE(lib.MaterialCounts().contains("Oak"));
    EXPECT_FALSE(lib.DeleteEntry(firstId));
}

TEST(CutLibraryModel, LockedEntriesStay)
{
    CutLibrary lib;
    CutLibraryEntry* e = Add(lib, "Oak", 3.0f, "Cut", "", true);
    // Adding the entry marked the library modified. The flag is cleared so that the last check
    // shows a refused deletion leaves it alone.
    lib.SetModified(false);
    EXPECT_FALSE(lib.DeleteEntry(e->Id));
    EXPECT_EQ(lib.FindEntryById(e->Id), e);
    EXPECT_FALSE(lib.IsModified());
}

TEST(CutLibraryModel, AssignmentRenumbersAndCopiesIdentity)
{
    CutLibrary src;
    Add(src, "A", 1.0f, "x");
    Add(src, "B", 2.0f, "y");
    // A had id 1 and B id 2, so B alone is left with id 2. The assignment below numbers from 1
    // again and B becomes 1, which means that ids must not be carried from one library to its
    // copy.
    src.DeleteEntry(1);
    src.SetDisplayName("Shop");
    src.SetModified(false);

    CutLibrary dst;
    Add(dst, "Z", 9.0f, "gone");
    dst = src;
    ASSERT_EQ(dst.Entries().size(), 1u);
    EXPECT_EQ(dst.Entries().begin()->first, 1);
    EXPECT_EQ(dst.Entries().begin()->second->Material, "B");
    EXPECT_EQ(dst.GetDisplayName(), "Shop");
    // Add had marked dst as modified, so the false here is the work of the assignment.
    EXPECT_FALSE(dst.IsModified());
    EXPECT_EQ(dst.FindEntryByLinkPath("B/2.0000/y"), dst.FindEntryById(1));
    // The lookup by path must follow the new entries; a path left from before would lead to an
    // entry that is gone.
    EXPECT_EQ(dst.FindEntryByLinkPath("Z/9.0000/gone"), nullptr);
}

TEST(CutLibraryModel, MaterialRefCounts)
{
    CutLibrary lib;
    lib.AddMaterialRef("M");
    lib.AddMaterialRef("M");
    lib.ReleaseMaterialRef("M");
    EXPECT_EQ(lib.MaterialCounts().value("M"), 1);
    lib.ReleaseMaterialRef("M");
    // Releasing a material that has no count does nothing: no negative count and no new key
    // appears.
    lib.ReleaseMaterialRef("unknown");
    EXPECT_TRUE(lib.MaterialCounts().isEmpty());
    EXPECT_FALSE(lib.IsModified());
}

TEST(CutLibraryFile, WrittenLayout)
{
    CutLibrary lib;
    Add(lib, "acrylic", 3.0f, "Cut");
    Add(lib, "Zebra", -1.0f, "Mark", "Engrave", true);
    Add(lib, "Zebra", 2.0f, "", "Leftover");
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(lib.WriteXml(&buf));

    // The library has no display name here, so the root tag carries no attribute.
    EXPECT_TRUE(data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KestreluxLibrary>"));
    EXPECT_TRUE(data.endsWith("</KestreluxLibrary>")) << "no final line break";
    const int zebra = data.indexOf("<Material name=\"Zebra\">");
    const int acrylic = data.indexOf("<Material name=\"acrylic\">");
    ASSERT_GE(zebra, 0);
    // "acrylic" was added first yet is written last: 'Z' (0x5A) sorts before 'a' (0x61), so the
    // order comes from the names and not from the insertion.
    EXPECT_LT(zebra, acrylic) << "code-unit order puts upper case first";
    EXPECT_TRUE(data.contains("<Entry Thickness=\"-1.0000\" Locked=\"1\" Desc=\"Mark\" NoThickTitle=\"Engrave\">"));
    EXPECT_TRUE(data.contains("<Entry Thickness=\"2.0000\" Desc=\"\">")) << "title only without thickness";
    EXPECT_TRUE(data.contains("\n    <Material name=\"Zebra\">\n        <Entry ")) << "four spaces a level";
}

TEST(CutLibraryFile, ReadsTheEdgeCasesOfTheFormat)
{
    CutLibrary lib;
    ASSERT_TRUE(lib.Load(Fixture("edge_entries.ckx")));
    EXPECT_FALSE(lib.IsPartial());
    EXPECT_FALSE(lib.IsModified());
    EXPECT_EQ(lib.GetDisplayName(), "Shop");

    QStringList paths;
    QList<bool> locked;
    for (const auto& [id, e] : lib.Entries()) {
        paths << e->GetLinkPath();
        locked << e->Locked;
    }
    // Ids rise in the order of reading, so walking the entries by id gives this list. The two
    // "Twice" entries get ids 5 and 6, and the lookup by path below returns 6, the newer one.
    EXPECT_EQ(paths, (QStringList{"Birch/Engrave/Mark", "Birch/-1.0000/Scan", "Birch/3.0000/Cut",
                                  "Birch/0.0000/Thin", "Birch/6.0000/Twice", "Birch/6.0000/Twice"}));
    EXPECT_EQ(locked, (QList<bool>{false, false, false, false, true, true}));
    EXPECT_EQ(lib.Entries().rbegin()->first, 6);
    EXPECT_EQ(lib.FindEntryByLinkPath("Birch/6.0000/Twice")->Id, 6);
    EXPECT_EQ(lib.MaterialCounts().value("Birch"), 6);
    // All six entries belong to Birch; a material that contributes no entry gets no count either.
    EXPECT_FALSE(lib.MaterialCounts().contains("Hidden"));
}

TEST(CutLibraryFile, NotALibrary)
{
    struct Case { const char* name; const char* content; bool ok; };
    // An empty file or a bare declaration counts as a library with no entries, while a foreign
    // root or plain text is an error.
    const Case cases[] = {
        {"empty file", "", true},
        {"declaration only", "<?xml version=\"1.0\"?>\n", true},
        {"other root", "<?xml version=\"1.0\"?><KestreluxProject/>", false},
        {"garbage", "this is not xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/Oak.ckx";
        ASSERT_TRUE(WriteAll(path, c.content));
        CutLibrary lib;
        Add(lib, "Keep", 1.0f, "me");
        EXPECT_EQ(lib.Load(path), c.ok);
        EXPECT_EQ(lib.Entries().size(), 1u) << "entries present before stay";
        // Name and path are taken from the file name even when the load fails, so a caller that
        // wants to keep its old library has to load into a separate object.
        EXPECT_EQ(lib.GetDisplayName(), "Oak");
        EXPECT_EQ(lib.GetFilePath(), path);
        if (!c.ok) {
            EXPECT_TRUE(lib.LastError().contains(path)) << lib.LastError().toStdString();
        }
    }
}

// A library cut off in the middle shows what could be read, says so, and is
// not written back over the file until the user accepts the loss.
TEST(CutLibraryFile, MalformedTailIsAPartialReadThatIsNotSavedBack)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Oak.ckx";
    ASSERT_TRUE(QFile::copy(Fixture("malformed_tail.ckx"), path));
    const QByteArray before = ReadAll(path);

    CutLibrary lib;
    // Load returns true for a partial read; only IsPartial and LastError tell that something was
    // lost.
    ASSERT_TRUE(lib.Load(path));
    EXPECT_TRUE(lib.IsPartial());
    EXPECT_TRUE(lib.LastError().contains("line")) << lib.LastError().toStdString();
    ASSERT_EQ(lib.Entries().size(), 1u);
    EXPECT_NE(lib.FindEntryByLinkPath("Oak/3.0000/Cut"), nullptr);

    Add(lib, "Oak", 5.0f, "New");
    // The refusal also covers new changes: the added entry stays in memory, the flag stays set and
    // the file keeps its bytes.
    EXPECT_FALSE(lib.Save());
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(lib.IsModified());

    lib.AcceptPartialRead();
    EXPECT_TRUE(lib.Save());
    EXPECT_FALSE(lib.IsModified());
    CutLibrary again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_FALSE(again.IsPartial());
    // One entry survived the damaged file and one was added, so the rewritten file holds two and
    // reads without loss.
    EXPECT_EQ(again.Entries().size(), 2u);
}

TEST(CutLibraryFile, SaveCreatesFoldersNamesTheLibraryAndLeavesNoSideFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Libs/deeper";
    // Only the last suffix is dropped for the display name, so "Oak.2024.ckx" gives "Oak.2024" and
    // not "Oak".
    const QString path = folder + "/Oak.2024.ckx";
    CutLibrary lib;
    Add(lib, "Oak", 3.0f, "Cut");
    ASSERT_TRUE(lib.SaveToFile(path));
    EXPECT_EQ(lib.GetDisplayName(), "Oak.2024");
    Add(lib, "Oak", 4.0f, "Cut");
    // The second save has to replace an existing file, which is where a side file could be left
    // behind.
    ASSERT_TRUE(lib.SaveToFile(path));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Oak.2024.ckx"});
    EXPECT_TRUE(ReadAll(path).contains("DisplayName=\"Oak.2024\""));
    ExpectXmllintAccepts(path);

    CutLibrary back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Entries().size(), 2u);
}

// As root no permission stops a rename; a non-empty folder at the ".old"
// name does. The library file must stay as it was and the save must fail.
TEST(CutLibraryFile, FailedSaveKeepsTheFileAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Oak.ckx";
    ASSERT_TRUE(WriteAll(path, "<KestreluxLibrary/>"));
    ASSERT_TRUE(QDir().mkpath(path + ".old/blocker"));
    CutLibrary lib;
    ASSERT_TRUE(lib.Load(path));
    Add(lib, "Oak", 3.0f, "Cut");
    EXPECT_FALSE(lib.Save());
    EXPECT_TRUE(lib.IsModified());
    EXPECT_EQ(ReadAll(path), QByteArray("<KestreluxLibrary/>"));
    // The failed save also has to clear away its ".new" file, not just keep the old library.
    EXPECT_FALSE(QFile::exists(path + ".new"));
}

// A library loaded and saved again is the same file, byte for byte.
TEST(CutLibraryFile, RoundTripIsByteIdentical)
{
    QTemporaryDir dir;
    // The copy keeps the fixture's file name because saving takes the display name from it and
    // writes it into the root tag; another name would change the bytes.
    const QString out = dir.path() + "/shop.ckx";
    CutLibrary lib;
    ASSERT_TRUE(lib.Load(Fixture("shop.ckx")));
    ASSERT_FALSE(lib.IsPartial());
    EXPECT_EQ(lib.Entries().size(), 4u);
    EXPECT_EQ(lib.FindEntryByLinkPath("Birch/Engrave/Photo")->Locked, true);
    ASSERT_TRUE(lib.SaveToFile(out));
    EXPECT_EQ(ReadAll(out), ReadAll(Fixture("shop.ckx")));
    ExpectXmllintAccepts(out);
}

} // namespace
