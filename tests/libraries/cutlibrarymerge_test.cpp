// Merging another library file into your own, through the merger and its
// dialog.
#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "libraries/cutlibrarymergewidget.h"
#include "libraries/cutlibrarymerger.h"

namespace {

QString MergeData(const char* name) { return QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name); }

// The power tells the merged entries apart: in the table below your Acrylic has 50 and a differing
// new one 60.
float PowerOf(const CutLibraryEntry* e) { return e->Setting->GetSubLayer().maxPower; }

// A copy of a fixture with its Acrylic entry changed, saved into `dir`.
QString Variant(const QTemporaryDir& dir, const char* fixture, const char* name, float acrylicPower, bool locked)
{
    CutLibrary lib;
    EXPECT_TRUE(lib.Load(MergeData(fixture)));
    CutLibraryEntry* acrylic = lib.FindEntryByLinkPath("Acrylic/3.0000/Cut");
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // returns a string.
    EXPECT_NE(acrylic, nullptr);
    acrylic->Setting->GetSubLayer().maxPower = acrylicPower;
    acrylic->Locked = locked;
    const QString path = dir.path() + "/" + name;
    EXPECT_TRUE(lib.SaveToFile(path));
    return path;
}

// The flags are bits, as the table below shows: 1 for an entry from your library, 2 for one from
// the new file, 4 added when it won over a differing entry of the same path, 8 added when it was
// renamed. So 6 is a new entry that replaced yours, and 10 a new one under another name.
struct Row {
    QString path;
    int flags;
    float power;
};

std::vector<Row> Rows(const CutLibraryMerger& m)
{
    std::vector<Row> out;
    for (const auto& item : m.ResultItems())
        out.push_back({item.first->GetLinkPath(), item.second, PowerOf(item.first)});
    return out;
}

// Runs four modes, each unlocked and locked, each with equal and with different settings: 16
// merges. The row order is part of the check: only yours, only new, then the shared paths.
TEST(CutLibraryMerge, ModeLockedAndSettingsTable)
{
    QTemporaryDir dir;
    // Rows present in every case: Oak only mine, MDF only new, Birch the same in both.
    const std::vector<Row> common = {{"Oak/6.0000/Cut", 1, 70}, {"MDF/3.0000/Cut", 2, 40}};
    const Row birch{"Birch/3.0000/Engrave", 1, 20};
    struct Case {
        int mode;
        bool locked;
        bool different;
        std::vector<Row> acrylic; // the rows the shared Acrylic path gives, in order
    };
    std::vector<Case> cases;
    for (int mode = 0; mode < 4; ++mode) {
        for (bool locked : {false, true}) {
            // Equal settings are no conflict, so one row remains with your flag, in any mode.
            cases.push_back({mode, locked, false, {{"Acrylic/3.0000/Cut", 1, 50}}});
            if (locked) {
                // Both locked: the new one, whatever the mode.
                cases.push_back({mode, locked, true, {{"Acrylic/3.0000/Cut", 6, 60}}});
                continue;
            }
            // Indexed by mode: 0 takes the new entry, 1 keeps yours and adds the new one as
            // "_New", 2 keeps yours, 3 takes the new one and keeps yours as "_Orig".
            const std::vector<Row> byMode[] = {
                {{"Acrylic/3.0000/Cut", 6, 60}},
                {{"Acrylic/3.0000/Cut", 1, 50}, {"Acrylic_New/3.0000/Cut", 10, 60}},
                {{"Acrylic/3.0000/Cut", 5, 50}},
                {{"Acrylic/3.0000/Cut", 2, 60}, {"Acrylic_Orig/3.0000/Cut", 9, 50}},
            };
            cases.push_back({mode, locked, true, byMode[mode]});
        }
    }
    for (const Case& c : cases) {
        // Both files are rewritten for each case under the same names, so no case sees the input
        // of an earlier one.
        const QString mine = Variant(dir, "mine.ckx", "mine.ckx", 50, c.locked);
        const QString theirs = Variant(dir, "theirs.ckx", "theirs.ckx", c.different ? 60 : 50, c.locked);
        CutLibraryMerger merger;
        ASSERT_TRUE(merger.Open(mine, theirs));
        merger.Merge(c.mode);
        std::vector<Row> expected = common;
        // Shared paths in your library's (sorted) order: Acrylic, then Birch.
        expected.insert(expected.end(), c.acrylic.begin(), c.acrylic.end());
        expected.push_back(birch);
        const std::vector<Row> got = Rows(merger);
        const std::string what = "mode " + std::to_string(c.mode) + (c.locked ? " locked" : "") +
                                 (c.different ? " different" : " same");
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].path, expected[i].path) << what << " row " << i;
            EXPECT_EQ(got[i].flags, expected[i].flags) << what << " row " << i;
            EXPECT_EQ(got[i].power, expected[i].power) << what << " row " << i;
        }
        // The result has no name of its own; the dialog test below finds it named after the saved
        // file.
        EXPECT_TRUE(merger.Result()->GetDisplayName().isEmpty());
    }
}

TEST(CutLibraryMerge, SuffixRepeatsWhileTakenAndUnreadableFilesRefuse)
{
    QTemporaryDir dir;
    CutLibrary lib;
    ASSERT_TRUE(lib.Load(MergeData("mine.ckx")));
    const CutLibraryEntry* acrylic = lib.FindEntryByLinkPath("Acrylic/3.0000/Cut");
    // Occupies the name the merge would pick first. The suffix is added until the path is free:
    // Acrylic_New is taken, so the new entry becomes Acrylic_New_New.
    lib.AddEntry("Acrylic_New", 3.0f, "Cut", QString(), *acrylic->Setting, false);
    ASSERT_TRUE(lib.SaveToFile(dir.path() + "/mine.ckx"));
    CutLibraryMerger merger;
    ASSERT_TRUE(merger.Open(dir.path() + "/mine.ckx", MergeData("theirs.ckx")));
    merger.Merge(CutLibraryMerger::RenameNew);
    EXPECT_NE(merger.Result()->FindEntryByLinkPath("Acrylic_New_New/3.0000/Cut"), nullptr);

    // A library read only in part, a missing one and a file-less one refuse,
    // naming the file.
    const QString torn = MergeData("torn.ckx");
    const QString missing = dir.path() + "/missing.ckx";
    const struct {
        QString own;
        QString incoming;
        QString failed;
    } refusals[] = {{torn, MergeData("theirs.ckx"), torn},
                    {MergeData("mine.ckx"), torn, torn},
                    {MergeData("mine.ckx"), missing, missing},
                    {QString(), MergeData("theirs.ckx"), QString()}};
    for (const auto& r : refusals) {
        // Preset to a word that none of the cases expects, so the file-less case, where the failed
        // name is empty, shows that Open really wrote it.
        QString failed = "unset";
        QString error;
        EXPECT_FALSE(merger.Open(r.own, r.incoming, &failed, &error)) << r.incoming.toStdString();
        EXPECT_EQ(failed, r.failed);
        EXPECT_FALSE(error.isEmpty());
        // The same merger has merged successfully above; after a refused Open a merge must leave
        // no result, not the earlier one.
        merger.Merge(0);
        EXPECT_EQ(merger.Result(), nullptr);
    }
}

TEST(CutLibraryMerge, DialogColoursSavesAndCancels)
{
    AppState state;
    QTemporaryDir dir;
    QStringList answers;
    // Answers the save question from a local queue, an empty queue being Cancel. It captures
    // answers by reference, so the previous responder has to be back before this test returns.
    const FileDialogResponder previous = SetFileDialogResponder([&](const FileDialogRequest& r, int&) {
        EXPECT_EQ(r.caption, "Save Merged Cut Library");
        return answers.isEmpty() ? QStringList() : QStringList{answers.takeFirst()};
    });

    // With itself: everything yours, nothing coloured.
    {
        CutLibraryMergeWidget dialog;
        ASSERT_TRUE(dialog.Merger().Open(MergeData("mine.ckx"), MergeData("mine.ckx")));
        dialog.DoMerge();
        QTreeWidget* tree = dialog.ResultTree();
        ASSERT_EQ(tree->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tree->topLevelItem(i)->background(0).style(), Qt::NoBrush);
            EXPECT_EQ(tree->topLevelItem(i)->toolTip(0), "This is a material from your library");
        }
    }

    CutLibraryMergeWidget dialog;
    ASSERT_TRUE(dialog.Merger().Open(MergeData("mine.ckx"), MergeData("theirs.ckx")));
    dialog.DoMerge();
    // Changing the mode merges again by itself: the tree is read below with no second DoMerge.
    dialog.findChild<QAbstractButton*>("rbRenameNew")->click();
    EXPECT_EQ(dialog.Mode(), CutLibraryMerger::RenameNew);
    QTreeWidget* tree = dialog.ResultTree();
    QMap<QString, QColor> colours;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        colours[tree->topLevelItem(i)->text(0).section(" > ", 0, 0)] = tree->topLevelItem(i)->background(0).color();
    // A renamed entry is light red, one that exists only in the new file light green.
    EXPECT_EQ(colours.value("Acrylic_New"), QColor(255, 192, 192));
    EXPECT_EQ(colours.value("MDF"), QColor(224, 255, 224));
    EXPECT_EQ(tree->topLevelItem(0)->text(0).section(" > ", 0, 0), "Acrylic"); // sorted by text

    // Cancelling the file question cancels the merge.
    dialog.SetTargetPath(MergeData("mine.ckx"));
    dialog.on_buttonBox_accepted();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The path set beforehand is cleared, so the caller cannot take a stale target for an answer.
    EXPECT_TRUE(dialog.TargetPath().isEmpty());

    const QString target = dir.path() + "/merged.ckx";
    answers << target;
    dialog.on_buttonBox_accepted();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TargetPath(), target);
    CutLibrary written;
    ASSERT_TRUE(written.Load(target));
    // Oak, MDF, Birch, your Acrylic and the new Acrylic_New.
    EXPECT_EQ(written.Entries().size(), 5u);
    EXPECT_EQ(written.GetDisplayName(), "merged");
    SetFileDialogResponder(previous);
}

} // namespace
