// Opening the layer settings editor from the layer list: which layers it
// gets, and what OK and Cancel leave in the project and its history.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/layerstestsupport.h"
#include "controller/protocol_dummy.h"
#include "layers/cutsettingedit.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"

namespace {

// Fixture that opens the editor without blocking. SetUp replaces the window's way of running modal
// dialogs with a function that notes what the editor shows, then hands it to inEditor. The number
// inEditor returns takes the place of the dialog's result, so a test sets inEditor first and then
// double-clicks a row.
class LayerEditorLaunch : public LayersWindowTest
{
protected:
    // What the editor showed when it ran, and what the test did in it.
    int runs = 0;
    int shownLayers = -1;
    // Stays -1 until an editor has run; QListWidget also reports -1 when no row is current.
    int shownRow = -1;
    // 0 is QDialog::Rejected, so a test that sets nothing here behaves as if Cancel had been
    // pressed.
    std::function<int(CutSettingEditBase&)> inEditor = [](CutSettingEditBase&) { return 0; };

    void SetUp() override
    {
        LayersWindowTest::SetUp();
        // Stands for a selected device. Tests of the case without one reset it again.
        state.protocol = Owned<Protocol>(new Protocol_Dummy, [](Protocol* p) { delete p; });
        w->SetModalDialogRunner([this](QDialog* d) {
            // Counted before the cast, so other dialogs count too: runs == 0 means that no modal
            // dialog came up at all.
            ++runs;
            auto* editor = qobject_cast<CutSettingEditBase*>(d);
            if (!editor)
                return 0;
            shownLayers = editor->editedLayers.size();
            shownRow = editor->findChild<QListWidget*>(QStringLiteral("lwPalette"))->currentRow();
            return inEditor(*editor);
        });
    }
    void TearDown() override
    {
        state.protocol.reset();
        LayersWindowTest::TearDown();
    }
    void DoubleClickRow(int row)
    {
        // Emits the signal directly instead of sending mouse events, so the row need not be
        // visible on screen.
        emit Tree()->doubleClicked(Tree()->model()->index(row, 0));
    }
    static int Ok(CutSettingEditBase& editor)
    {
        // A real click on the button, so the dialog's own accept path runs. result() becomes
        // nonzero only if the dialog accepted.
        editor.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return editor.result();
    }
    static void Type(CutSettingEditBase& editor, const char* name, const QString& text)
    {
        // Looked up by the common base class, so the same helper serves whole-number and decimal
        // boxes.
        auto* box = editor.findChild<QAbstractSpinBox*>(QString::fromLatin1(name));
        ASSERT_TRUE(box) << name;
        // The old text is removed first, so that the typed digits do not join it.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        // Leaving the box as Tab does (Return would press OK).
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // sendEvent delivers before it returns, so the box has handled the loss of focus by the
        // time OK is pressed, and an event on the stack is enough.
        QApplication::sendEvent(box, &out);
    }
};

TEST_F(LayerEditorLaunch, WithoutADeviceItSaysSoAndOpensNothing)
{
    AddRect(V(1));
    Rebuild();
    state.protocol.reset();
    DoubleClickRow(0);
    EXPECT_EQ(asked, QStringList{"No device selected"});
    EXPECT_EQ(runs, 0);
}

TEST_F(LayerEditorLaunch, AToolRowOpensNothing)
{
    AddRect(V(1));
    AddRect(V(30));
    Rebuild();
    ASSERT_EQ(Rows(), (QList<CutSetting*>{V(1), V(30)}));
    // Row 1 is V(30), the tool layer. The double click is ignored silently: no dialog and no
    // message.
    DoubleClickRow(1);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(LayerEditorLaunch, TheSecondOfThreeRowsOpensAllWithTheSecondCurrent)
{
    AddRect(V(1));
    AddRect(V(30));
    AddRect(V(2));
    AddRect(V(3));
    // The tool layer is put between the others on purpose, so that row numbers in the list and in
    // the editor differ.
    V(1)->priority = 0;
    V(30)->priority = 1;
    V(2)->priority = 2;
    V(3)->priority = 3;
    Rebuild();
    ASSERT_EQ(Rows(), (QList<CutSetting*>{V(1), V(30), V(2), V(3)}));
    DoubleClickRow(2); // the second editable row: the tool row is left out
    EXPECT_EQ(runs, 1);
    // Four rows less the tool row make 3 layers. List row 2 has one tool row above it, so it is
    // row 1 in the editor.
    EXPECT_EQ(shownLayers, 3);
    EXPECT_EQ(shownRow, 1);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0) << "Cancel changes nothing";
}

TEST_F(LayerEditorLaunch, OkWithoutAnEditLeavesTheProjectUnmodified)
{
    AddRect(V(1));
    AddRect(V(2));
    // More decimals than a spin box usually keeps. If OK wrote back what the box shows, the speed
    // could become 33.33, for example, and push an undo step nobody asked for.
    V(1)->GetSubLayer().speed = 33.3333f;
    Rebuild();
    // Taken before the editor opens, so a modified mark added to the title would show as a
    // difference.
    const QString title = w->windowTitle();
    inEditor = [](CutSettingEditBase& editor) { return Ok(editor); };
    DoubleClickRow(0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_FLOAT_EQ(V(1)->GetSubLayer().speed, 33.3333f);
    EXPECT_EQ(w->windowTitle(), title);
}

TEST_F(LayerEditorLaunch, SpeedAndPassesBecomeOneUndoStep)
{
    AddRect(V(1));
    Rebuild();
    inEditor = [](CutSettingEditBase& editor) {
        Type(editor, "sbSpeed", "42");
        Type(editor, "sbNumPasses", "3");
        return Ok(editor);
    };
    DoubleClickRow(0);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Change cut settings");
    EXPECT_FLOAT_EQ(V(1)->GetSubLayer().speed, 42.0f);
    EXPECT_EQ(V(1)->GetSubLayer().numPasses, 3);
    // One undo must take back both fields, to the speed of 100 and the single pass the layer had
    // before the editor opened.
    state.undoList->Undo();
    EXPECT_FLOAT_EQ(V(1)->GetSubLayer().speed, 100.0f);
    EXPECT_EQ(V(1)->GetSubLayer().numPasses, 1);
}

TEST_F(LayerEditorLaunch, TheLibraryEditsAnEntryWithoutADevice)
{
    state.protocol.reset();
    state.cutLibrary = MakeOwned<CutLibrary>();
    CutSetting source;
    CutLibraryEntry* entry = state.cutLibrary->AddEntry("Oak", 3, "cut", QString(), source, false);
    inEditor = [](CutSettingEditBase& editor) {
        Type(editor, "sbSpeed", "64");
        return Ok(editor);
    };
    // Takes the entry's setting directly, with no row and no device. The return value tells
    // whether the edit was accepted.
    EXPECT_TRUE(w->EditLibraryEntry(*entry->Setting));
    EXPECT_EQ(runs, 1);
    EXPECT_FLOAT_EQ(entry->Setting->GetSubLayer().speed, 64.0f);

    inEditor = [](CutSettingEditBase& editor) {
        Type(editor, "sbSpeed", "12");
        // The box was changed but OK was not pressed, so the 12 must be dropped and the 64 from
        // the first run must remain.
        return 0;
    };
    EXPECT_FALSE(w->EditLibraryEntry(*entry->Setting));
    EXPECT_FLOAT_EQ(entry->Setting->GetSubLayer().speed, 64.0f);
}

} // namespace
