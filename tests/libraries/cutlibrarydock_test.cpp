// The material library panel offscreen, every question and file dialog
// answered by the test.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/qnumentry.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "libraries/cutlibrarymergewidget.h"
#include "libraries/cutlibrarywidget.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include <QCheckBox>
#include "undo/undolist.h"

namespace {

// KX_TEST_DATA_DIR has to be a string literal supplied by the build, since the slash is joined to
// it by literal concatenation.
QString DockData(const char* name) { return QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name); }

QByteArray DockFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh state, panel and temporary folder. Answers are queued in boxAnswers and
// dialogAnswers before an action, the responders consume them while the panel runs, and what the
// panel asked or reported collects in boxes, requests and status for checking afterwards.
class CutLibraryDock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The unit setting is global, so a value left by another test would change the thickness
        // texts; TearDown puts it back to 0 for the same reason.
        SetDisplayUnits(0);
        state.preferences = MakeOwned<Preferences>();
        state.preferences->DeviceList.push_back(std::make_unique<DeviceProfile>());
        device = state.preferences->DeviceList.back().get();
        state.deviceProfile = device;
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.cutLibrary = MakeOwned<CutLibrary>();
        layer = std::make_unique<CutSetting>();
        // Takes one queued answer per box and finds the button by its full label, ampersand
        // included. With the queue empty or no button of that label, the box closes with its
        // escape button, so an unexpected question does not block the test but still shows up in
        // boxes.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            const QString answer = boxAnswers.isEmpty() ? QString() : boxAnswers.takeFirst();
            const int index = call.buttons.indexOf(answer);
            return index >= 0 ? index : call.escapeButton;
        });
        // An empty list stands for a cancelled dialog, which is what a test gets when it queues no
        // path.
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            requests << request;
            return dialogAnswers.isEmpty() ? QStringList() : QStringList{dialogAnswers.takeFirst()};
        });
        dock = std::make_unique<CutLibraryWidget>();
        dock->SetLayerQuery([this] { return layer.get(); });
        dock->SetStatusSink([this](const QString& text, bool) { status << text; });
        // Copy the fixtures: the panel writes its library after each change.
        for (const char* name : {"mine.ckx", "theirs.ckx", "torn.ckx"})
            QFile::copy(DockData(name), Path(name));
    }
    void TearDown() override
    {
        // The panel goes first, while the state and the responders still exist. The responders
        // capture this fixture and must be replaced before it is destroyed, or a later dialog
        // would call into a dead object.
        dock.reset();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
        SetDisplayUnits(0);
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    CutLibrary& Lib() { return *state.cutLibrary; }
    QStringList Titles() const
    {
        QStringList t;
        for (const MessageBoxCall& c : boxes)
            t << c.title;
        return t;
    }
    // Returns void because the ASSERT macros need it; a failed one ends only this helper, and the
    // calling test goes on. The old selection is cleared first so that just this entry is
    // selected.
    void Select(const QString& linkPath)
    {
        const CutLibraryEntry* e = Lib().FindEntryByLinkPath(linkPath);
        ASSERT_NE(e, nullptr) << linkPath.toStdString();
        dock->CutsTree()->clearSelection();
        QTreeWidgetItem* item = dock->FindEntryItem(e);
        ASSERT_NE(item, nullptr);
        item->setSelected(true);
    }
    QStringList TreeTexts(QTreeWidgetItem* parent) const
    {
        QStringList out;
        for (int i = 0; i < parent->childCount(); ++i)
            out << parent->child(i)->text(0);
        return out;
    }

    AppState state;
    QTemporaryDir dir;
    DeviceProfile* device = nullptr;
    std::unique_ptr<CutSetting> layer;
    std::unique_ptr<CutLibraryWidget> dock;
    QList<MessageBoxCall> boxes;
    QStringList boxAnswers;
    QList<FileDialogRequest> requests;
    QStringList dialogAnswers;
    QStringList status;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
};

// The paths are stored as theirs, gone, mine, but the combo is expected sorted by its shown text
// below the fixed first row. A file that exists shows its display name; a missing one shows its
// base name behind the marker.
TEST_F(CutLibraryDock, LibraryChoiceListsNamesAndMissingFiles)
{
    state.preferences->MaterialLibraries = QStringList{Path("theirs.ckx"), Path("gone.ckx"), Path("mine.ckx")};
    dock->RefreshLibraryChoice();
    ASSERT_TRUE(dock->LoadLibrary(Path("mine.ckx")));
    auto* combo = dock->findChild<QComboBox*>("cmbLibraryChoice");
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), "<No Library>");
    EXPECT_EQ(combo->itemText(1), "(File Missing) gone");
    EXPECT_EQ(combo->itemText(2), "Mine");
    EXPECT_EQ(combo->itemText(3), "Theirs");
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(device->LastDevLibraryPath, Path("mine.ckx"));

    // Choosing the missing file reports it and keeps the library.
    combo->setCurrentIndex(1);
    EXPECT_EQ(Titles(), QStringList{"Library load failed"});
    EXPECT_EQ(Lib().GetFilePath(), Path("mine.ckx"));
    // The failed choice puts the selection back from 1 to 2, so the combo keeps naming the library
    // that is really loaded.
    EXPECT_EQ(combo->currentIndex(), 2);
}

// A thickness of -1 means the entry has none, and its fourth argument is shown instead. Such
// titles come first in name order, then the thicknesses from thin to thick, whatever order they
// were added in.
TEST_F(CutLibraryDock, ThicknessOrderAndInchTexts)
{
    const CutSetting s;
    Lib().AddEntry("Ply", -1, "Etch", "B", s, false);
    Lib().AddEntry("Ply", 6, "Cut", QString(), s, false);
    Lib().AddEntry("Ply", -1, "Scan", "A", s, false);
    Lib().AddEntry("Ply", 3, "Cut", QString(), s, false);
    Lib().AddEntry("Oak", 3.175f, "Cut", QString(), s, false);
    Lib().AddEntry("Oak", 25.4f, "Cut", QString(), s, false);
    dock->RebuildTree(false);
    QTreeWidget* tree = dock->CutsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Oak");
    EXPECT_EQ(TreeTexts(tree->topLevelItem(1)), (QStringList{"A", "B", "3.00mm", "6.00mm"}));
    SetDisplayUnits(2);
    dock->RebuildTree(false);
    // The stored millimetres are converted: 3.175 / 25.4 = 0.125, shown as 1/8 in, and 25.4 / 25.4
    // = 1.
    EXPECT_EQ(TreeTexts(dock->CutsTree()->topLevelItem(0)), (QStringList{"1/8 in", "1 in"}));
}

// Assign copies the entry's settings into the layer and leaves it unlinked; Link stores the
// entry's link path. Assign also sets the material height, and still counts as one undo step.
TEST_F(CutLibraryDock, AssignAndLinkAreOneUndoStepEach)
{
    ASSERT_TRUE(dock->LoadLibrary(Path("mine.ckx")));
    state.document->materialHeight = 1.0f;
    Select("Oak/6.0000/Cut");
    dock->on_twCuts_itemSelectionChanged();
    EXPECT_TRUE(dock->findChild<QPushButton*>("pbAssign")->isEnabled());
    dock->on_pbAssign_clicked();
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(layer->GetSubLayer().maxPower, 70.0f);
    EXPECT_TRUE(layer->LinkPath.isEmpty());
    EXPECT_EQ(state.document->materialHeight, 6.0f);

    Select("Birch/3.0000/Engrave");
    dock->on_pbLink_clicked();
    EXPECT_EQ(state.undoList->GetUndoCount(), 2);
    EXPECT_EQ(layer->LinkPath, "Birch/3.0000/Engrave");
    // One Undo takes back only the link: the layer returns to the values Assign gave it, power 70
    // and height 6, not to the state before both actions.
    state.undoList->Undo();
    EXPECT_EQ(layer->GetSubLayer().maxPower, 70.0f);
    EXPECT_EQ(state.document->materialHeight, 6.0f);
    EXPECT_TRUE(layer->LinkPath.isEmpty());
}

// Runs without a device profile, so saving has to cope with a null one. The suffix test ignores
// case: "x" becomes "x.ckx", while "y.CKX" is kept as typed.
TEST_F(CutLibraryDock, SaveAddsTheSuffixOnlyWhenMissing)
{
    state.deviceProfile = nullptr;
    Lib().AddEntry("Ply", 3, "Cut", QString(), CutSetting(), false);
    const struct {
        QString typed;
        QString saved;
    } cases[] = {{Path("x"), Path("x.ckx")}, {Path("y.CKX"), Path("y.CKX")}};
    for (const auto& c : cases) {
        dialogAnswers << c.typed;
        // The argument true asks for a file even when the library already has one: the second
        // round starts with x.ckx set and still takes the queued y.CKX.
        ASSERT_TRUE(dock->SaveLibrary(true));
        EXPECT_EQ(requests.last().caption, "Save Cut Library");
        EXPECT_TRUE(QFile::exists(c.saved)) << c.saved.toStdString();
        EXPECT_EQ(Lib().GetFilePath(), c.saved);
        EXPECT_FALSE(Lib().IsModified());
    }
    EXPECT_EQ(status.last(), "Material library saved.");

    // A place that cannot be written (a file where the folder should be):
    // the library keeps its path and stays modified.
    Lib().SetModified(true);
    dialogAnswers << Path("theirs.ckx") + "/z.ckx";
    EXPECT_FALSE(dock->SaveLibrary(true));
    EXPECT_TRUE(boxes.last().text.startsWith("The library failed to save")) << boxes.last().text.toStdString();
    // The path is taken over only after a successful write, so the one from the table's last case
    // remains.
    EXPECT_EQ(Lib().GetFilePath(), Path("y.CKX"));
    EXPECT_TRUE(Lib().IsModified());
}

// Unloading, and loading another library over this one, both ask the same question first. A false
// return means the library in memory is untouched, entries and modified flag included.
TEST_F(CutLibraryDock, UnloadAndDeviceLoadAskBeforeDroppingChanges)
{
    Lib().AddEntry("Ply", 3, "Cut", QString(), CutSetting(), false); // file-less, modified
    ASSERT_TRUE(Lib().IsModified());
    // Cancel, then Save with the file question cancelled: both keep it.
    boxAnswers << "&Cancel";
    EXPECT_FALSE(dock->UnloadLibrary(false));
    // No path is queued for the file dialog, so choosing Save ends in a cancelled save, and that
    // must stop the load as well.
    boxAnswers << "&Save";
    EXPECT_FALSE(dock->LoadLibrary(Path("mine.ckx")));
    EXPECT_EQ(Titles(), (QStringList{"Save Library?", "Save Library?"}));
    EXPECT_EQ(Lib().Entries().size(), 1u);
    EXPECT_TRUE(Lib().IsModified());

    boxAnswers << "&Discard";
    EXPECT_TRUE(dock->LoadLibrary(Path("mine.ckx")));
    EXPECT_EQ(Lib().Entries().size(), 3u);
    EXPECT_TRUE(dock->UnloadLibrary(false)); // nothing unsaved: no question
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_TRUE(Lib().GetFilePath().isEmpty());
    EXPECT_TRUE(device->LastDevLibraryPath.isEmpty());
}

// A damaged file is loaded only if the user accepts the part that could be read. No leaves the
// current library in place; the box has to name the file and mention a line.
TEST_F(CutLibraryDock, APartlyReadLibraryIsOfferedOnce)
{
    ASSERT_TRUE(dock->LoadLibrary(Path("mine.ckx")));
    boxAnswers << "&No";
    EXPECT_FALSE(dock->LoadLibrary(Path("torn.ckx")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(Path("torn.ckx")));
    EXPECT_TRUE(boxes[0].text.contains("line")) << boxes[0].text.toStdString();
    EXPECT_EQ(Lib().GetFilePath(), Path("mine.ckx"));

    boxAnswers << "&Yes";
    ASSERT_TRUE(dock->LoadLibrary(Path("torn.ckx")));
    EXPECT_EQ(Lib().Entries().size(), 2u);
    EXPECT_FALSE(Lib().IsPartial());
    // Changes save again without a failure per change.
    Select("Birch/3.0000/Engrave");
    dock->on_pbDuplicate_clicked();
    dock->on_pbCancel_clicked();
    // These are the No and Yes boxes from above: the duplicate was saved without a new message.
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_FALSE(Lib().IsModified());
}

// A link path is made of material, thickness with four decimals, and description, so renaming the
// material changes the key by which layers find the entry. The panel therefore has to rewrite the
// path in the layers that use it.
TEST_F(CutLibraryDock, RenamingAnEntryMovesItsLinks)
{
    ASSERT_TRUE(dock->LoadLibrary(Path("mine.ckx")));
    auto linked = MakeOwned<CutSetting>();
    linked->LinkPath = "Oak/6.0000/Cut";
    state.vectorLayers.push_back(std::move(linked));
    Select("Oak/6.0000/Cut");
    dock->on_pbEditDesc_clicked();
    dock->findChild<QLineEdit*>("leMaterial")->setText("Oak Veneer");
    dock->on_pbOK_clicked();
    EXPECT_EQ(state.vectorLayers.back()->LinkPath, "Oak Veneer/6.0000/Cut");
    EXPECT_NE(Lib().FindEntryByLinkPath("Oak Veneer/6.0000/Cut"), nullptr);
    EXPECT_EQ(Lib().FindEntryByLinkPath("Oak/6.0000/Cut"), nullptr);
    // A second library read from disk shows that the rename was written to the file and that the
    // new link path resolves against it.
    CutLibrary reread;
    ASSERT_TRUE(reread.Load(Path("mine.ckx")));
    EXPECT_TRUE(state.vectorLayers.back()->ResolveLink(&reread));
}

// Four merges in a row through one panel. The first queued path is the file to merge, the second
// the place to save; a missing second one counts as Cancel.
TEST_F(CutLibraryDock, MergeCancelFailedWriteAndUnsavedChanges)
{
    ASSERT_TRUE(dock->LoadLibrary(Path("mine.ckx")));
    const QByteArray before = DockFileBytes(Path("mine.ckx"));
    std::function<void(CutLibraryMergeWidget*)> onDialog;
    // Replaces the modal run: it merges, lets onDialog press the button, and hands back the
    // dialog's result. onDialog is captured by reference, so it can be set after this line but
    // must be set before the first merge.
    dock->SetDialogRunner([&](QDialog* d) {
        auto* merge = qobject_cast<CutLibraryMergeWidget*>(d);
        // The window says what it does, not the form's placeholder.
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Merge Cut Library"));
        merge->DoMerge();
        onDialog(merge);
        return d->result();
    });

    // Save, then Cancel in the file dialog: nothing changes.
    onDialog = [](CutLibraryMergeWidget* m) { m->on_buttonBox_accepted(); };
    dialogAnswers << Path("theirs.ckx");
    dock->on_pbMerge_clicked();
    EXPECT_EQ(Lib().GetFilePath(), Path("mine.ckx"));
    EXPECT_EQ(Lib().Entries().size(), 3u);
    EXPECT_EQ(device->LastDevLibraryPath, Path("mine.ckx"));

    // A failed write says so and keeps the library.
    dialogAnswers << Path("theirs.ckx") << Path("theirs.ckx") + "/merged.ckx";
    dock->on_pbMerge_clicked();
    EXPECT_EQ(Titles(), QStringList{"Library save failed"});
    EXPECT_EQ(boxes.last().text, "The library failed to save");
    EXPECT_EQ(Lib().GetFilePath(), Path("mine.ckx"));
    EXPECT_EQ(DockFileBytes(Path("mine.ckx")), before);

    // A malformed file to merge is refused by name.
    dialogAnswers << Path("torn.ckx");
    dock->on_pbMerge_clicked();
    EXPECT_TRUE(boxes.last().text.startsWith("The library failed to load (" + Path("torn.ckx") + ")"));

    // Unsaved changes take part: the library is saved first.
    Lib().AddEntry("Walnut", 4, "Cut", QString(), CutSetting(), false);
    Lib().SetModified(true);
    dialogAnswers << Path("theirs.ckx") << Path("merged.ckx");
    dock->on_pbMerge_clicked();
    EXPECT_EQ(Lib().GetFilePath(), Path("merged.ckx"));
    EXPECT_EQ(device->LastDevLibraryPath, Path("merged.ckx"));
    EXPECT_NE(Lib().FindEntryByLinkPath("Walnut/4.0000/Cut"), nullptr);
    EXPECT_NE(Lib().FindEntryByLinkPath("MDF/3.0000/Cut"), nullptr);
    EXPECT_FALSE(Lib().IsModified());
}

TEST_F(CutLibraryDock, EntryEditsAreWrittenAtOnce)
{
    ASSERT_TRUE(dock->LoadLibrary(Path("mine.ckx")));
    dock->on_twCuts_itemSelectionChanged();
    auto* noThickness = dock->findChild<QCheckBox*>("cbNoThickness");
    auto* material = dock->findChild<QLineEdit*>("leMaterial");
    auto* description = dock->findChild<QLineEdit*>("leDescription");

    // From a line layer: a thickness; a one-letter description asks, Yes
    // keeps the page.
    dock->on_pbCreate_clicked();
    EXPECT_FALSE(noThickness->isChecked());
    material->setText("Pine");
    dock->ThicknessEntry()->SetValue(4.0f);
    description->setText("x");
    boxAnswers << "&Yes";
    dock->on_pbOK_clicked();
    EXPECT_EQ(Titles(), QStringList{"Missing name or description"});
    description->setText(" Fast cut ");
    dock->on_pbOK_clicked();
    EXPECT_NE(Lib().FindEntryByLinkPath("Pine/4.0000/Fast cut"), nullptr);
    // No save was pressed: OK on the page alone writes the file and clears the modified flag.
    EXPECT_TRUE(DockFileBytes(Path("mine.ckx")).contains("Pine"));
    EXPECT_FALSE(Lib().IsModified());

    // From an image layer: no thickness.
    layer->GetSubLayer().type = CutType::Image;
    dock->on_pbCreate_clicked();
    EXPECT_TRUE(noThickness->isChecked());
    dock->on_pbCancel_clicked();

    // A locked entry duplicates into an unlocked "_copy"; Cancel keeps it.
    Lib().FindEntryByLinkPath("Birch/3.0000/Engrave")->Locked = true;
    Select("Birch/3.0000/Engrave");
    dock->on_twCuts_itemSelectionChanged();
    EXPECT_FALSE(dock->findChild<QPushButton*>("pbDelete")->isEnabled());
    dock->on_pbDuplicate_clicked();
    EXPECT_EQ(description->text(), "Engrave_copy");
    // The copy joins the library when Duplicate is pressed, so Cancel closes the page without
    // removing it.
    dock->on_pbCancel_clicked();
    const CutLibraryEntry* copy = Lib().FindEntryByLinkPath("Birch/3.0000/Engrave_copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->Locked);

    // Delete: No keeps it; Shift deletes without asking.
    Select("Birch/3.0000/Engrave_copy");
    // Cleared so that the count below covers the deletions only: one box for No and none for
    // Shift.
    boxes.clear();
    boxAnswers << "&No";
    dock->on_pbDelete_clicked();
    EXPECT_EQ(Titles(), QStringList{"Delete Library Entry"});
    EXPECT_NE(Lib().FindEntryByLinkPath("Birch/3.0000/Engrave_copy"), nullptr);
    // The recorded modifier is shared state, so it is set just for this click and reset right
    // after; otherwise later actions would still see Shift.
    InputModifiers::Record(Qt::ShiftModifier);
    dock->on_pbDelete_clicked();
    InputModifiers::Record(Qt::NoModifier);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(Lib().FindEntryByLinkPath("Birch/3.0000/Engrave_copy"), nullptr);
    EXPECT_FALSE(DockFileBytes(Path("mine.ckx")).contains("Engrave_copy"));

    // New: no file, the display name stays, "<No Library>" shown.
    dock->RefreshLibraryChoice();
    dock->on_pbNew_clicked();
    EXPECT_TRUE(Lib().GetFilePath().isEmpty());
    EXPECT_TRUE(Lib().Entries().empty());
    EXPECT_EQ(Lib().GetDisplayName(), "Mine");
    EXPECT_EQ(dock->findChild<QComboBox*>("cmbLibraryChoice")->currentText(), "<No Library>");
    EXPECT_TRUE(device->LastDevLibraryPath.isEmpty());
}

} // namespace
