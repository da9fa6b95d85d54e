// The shape tool windows as the main window runs them: grid and circular
// arrays, copies along a path and offset outlines. Every way out of a window
// (OK then Undo, Cancel, Escape, the title bar) leaves the project exactly
// as it was, with the tool mode and the auto-save timer back; OK leaves one
// undo step under the command's name.
#include "app/mainwindow.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "document/arrayshape.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "editing/copyalongpathdialog.h"
#include "editing/gridarraydialog.h"
#include "editing/offsetdialog.h"
#include "editing/radialarraydialog.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_copyalongpathdialog.h"
#include "ui_gridarraydialog.h"
#include "ui_mainwindow.h"
#include "ui_radialarraydialog.h"
#include "undo/undolist.h"

namespace shapetools_test {

// deleteLater needs an event loop to take effect, and the test body runs without one. Delivering
// these events by hand destroys a closed tool window now, before the next check or the next pass.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The ways out of a tool window. The first one includes the Undo afterwards, so all four have to
// end at the same project.
enum class Exit { OkThenUndo, Cancel, Escape, TitleBar };

const char* Name(Exit e)
{
    switch (e) {
    case Exit::OkThenUndo: return "OK then Undo";
    case Exit::Cancel: return "Cancel";
    case Exit::Escape: return "Escape";
    case Exit::TitleBar: return "title bar";
    }
    return "";
}

// Runs a real MainWindow with two squares in the document. The tests start its actions, work the
// tool window that opens and compare the document as bytes, so a shape left behind, moved or
// reordered is noticed.
class ShapeTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        {
            // Written before the window is made, because the window reads it when it starts. The
            // interval of 120 s makes the auto-save timer run, which the checks on the timer rely
            // on. The block closes the file, so the text is on disk by then.
            QFile prefs(GetSettingsFolder() + QStringLiteral("/prefs.ini"));
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            prefs.write("{\"AutoSaveSeconds\": 120}");
        }
        previousBox = SetMessageBoxResponder([](const MessageBoxCall& call) { return call.escapeButton; });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        w->SetToolMode(1);
        a = AddRect(0, 0, 10, 10);
        b = AddRect(30, 0, 10, 10);
        // Whatever the setup recorded is dropped, so the counts in the tests start at zero.
        state.undoList->Clear();
    }
    void TearDown() override
    {
        // The window goes first, while state and the message box responder it may still use are in
        // place.
        w.reset();
        SetMessageBoxResponder(previousBox);
        InputModifiers::SetQuery(nullptr);
    }

    // Takes the corner and the size, while RectShape takes half sizes around the origin.
    // AddRect(30, 0, 10, 10) makes halves of 5 and moves the centre to (35, 5). The document owns
    // the shape and the pointer returned is just for reference.
    Shape* AddRect(float x, float y, float wd, float h)
    {
        auto rect = std::make_unique<RectShape>(wd / 2, h / 2, 0.0f);
        rect->Translate(Point2(x + wd / 2, y + h / 2));
        Shape* raw = rect.get();
        state.document->AddShape(std::move(rect), true);
        return raw;
    }
    // Writes the shapes in document order into memory. Equal bytes mean that the shapes and their
    // order are the same as before, as far as the file format records them.
    QByteArray Serialised() const
    {
        QVector<Shape*> all;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            all << s;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteShapes(&buffer, all));
        return buffer.data();
    }
    // Walks the top level of the document, so a group counts as one shape however many it holds.
    int ShapeCount() const
    {
        int n = 0;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            ++n;
        return n;
    }
    // Leaves the dialog the way the case names; OK leaves it accepted.
    static void Leave(QDialog* d, Exit how, QDialogButtonBox* buttons)
    {
        switch (how) {
        case Exit::OkThenUndo: buttons->button(QDialogButtonBox::Ok)->click(); break;
        case Exit::Cancel: buttons->button(QDialogButtonBox::Cancel)->click(); break;
        case Exit::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
        case Exit::TitleBar: d->close(); break;
        }
    }
    // Opens a modeless tool window with `action`, changes its form with
    // `change` so that a preview stands, leaves it and checks what is left.
    void CheckModeless(QAction* action, const QString& undoName, const std::function<void(QDialog*)>& change,
                       const std::function<QDialogButtonBox*(QDialog*)>& buttons)
    {
        // All four passes share one window and one document. Each has to restore everything, or
        // the next one starts from a wrong state and fails too.
        for (Exit how : {Exit::OkThenUndo, Exit::Cancel, Exit::Escape, Exit::TitleBar}) {
            SCOPED_TRACE(Name(how));
            w->SetSelection({a, b});
            // Differs from the mode 1 of the setup, so finding 3 afterwards shows that the
            // previous mode came back and not some fixed default.
            w->SetToolMode(3);
            const QByteArray before = Serialised();
            const int count = ShapeCount();
            action->trigger();
            QDialog* d = w->ModelessDialog();
            ASSERT_NE(d, nullptr);
            // Mode 10 is in force while the tool window is open. The timer is stopped meanwhile,
            // since the preview shapes stand in the document and an auto-save would write them
            // out.
            EXPECT_EQ(w->ToolMode(), 10);
            EXPECT_FALSE(w->AutoSaveTimerRunning());
            EXPECT_TRUE(ui->ewEdit->ToolDialogActive());
            change(d);
            EXPECT_GT(ShapeCount(), count) << "no preview stands in the design";
            Leave(d, how, buttons(d));
            // The window's pointer to the dialog is checked next, so the closed dialog has to be
            // really destroyed first.
            RunDeferredDeletes();
            EXPECT_EQ(w->ModelessDialog(), nullptr);
            EXPECT_EQ(w->ToolMode(), 3);
            EXPECT_TRUE(w->AutoSaveTimerRunning());
            EXPECT_FALSE(ui->ewEdit->ToolDialogActive());
            if (how == Exit::OkThenUndo) {
                // Makes sure that OK changed something. Without this, an OK that did nothing would
                // pass the comparison after Undo.
                EXPECT_NE(Serialised(), before);
                EXPECT_EQ(state.undoList->GetUndoCount(), 1);
                EXPECT_EQ(state.undoList->GetUndoName(), undoName);
                state.undoList->Undo();
                // Undo leaves a step that could be redone. Clearing it gives the next pass an
                // empty list.
                state.undoList->Clear();
            } else {
                EXPECT_EQ(state.undoList->GetUndoCount(), 0);
            }
            EXPECT_EQ(ShapeCount(), count);
            EXPECT_EQ(Serialised(), before);
        }
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    // Owned by the document, as is b. Both come from AddRect in the setup and sit 20 mm apart.
    Shape* a = nullptr;
    Shape* b = nullptr;
    MessageBoxResponder previousBox;
};

TEST_F(ShapeTools, GridArrayLeavesTheProjectAsItWasOnEveryWayOut)
{
    // Two by two gives copies beyond the sources, so the preview check inside has something to
    // find whatever the stored defaults are.
    CheckModeless(
        ui->actionGrid_Array, "Create Grid Array",
        [](QDialog* d) {
            auto* grid = qobject_cast<GridArrayDialog*>(d);
            ASSERT_NE(grid, nullptr);
            grid->Form()->sbCols->setValue(2);
            grid->Form()->sbRows->setValue(2);
        },
        [](QDialog* d) { return qobject_cast<GridArrayDialog*>(d)->Form()->buttonBox; });
}

TEST_F(ShapeTools, GridArrayOkGroupsAndSelectsTheSourcesWithTheCopies)
{
    w->SetSelection({a});
    ui->actionGrid_Array->trigger();
    auto* grid = qobject_cast<GridArrayDialog*>(w->ModelessDialog());
    ASSERT_NE(grid, nullptr);
    grid->Form()->sbCols->setValue(3);
    grid->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    RunDeferredDeletes();
    // One group of the source and its two copies, selected; b stays apart.
    ASSERT_EQ(w->GetSelectionList().Count(), 1);
    Shape* group = w->GetSelectionList().At(0);
    EXPECT_EQ(group->GetType(), ShapeType::Group);
    EXPECT_NEAR(group->GetBounds().w, 40.0, 1e-3); // three 10 mm cells, 5 mm apart
    // The group counts as one and b as the other. Loose copies beside the group would raise the
    // number.
    EXPECT_EQ(ShapeCount(), 2);
}

TEST_F(ShapeTools, VirtualGridArrayIsMadeInOneStepAndEditedInTheSameWindow)
{
    // Set before the action runs, because the window takes its starting choice from the
    // preferences when it opens.
    state.preferences->GridArray_CreateVirtual = true;
    w->SetSelection({a});
    ui->actionGrid_Array->trigger();
    auto* grid = qobject_cast<GridArrayDialog*>(w->ModelessDialog());
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->IsVirtual());
    grid->Form()->sbCols->setValue(3);
    grid->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    RunDeferredDeletes();
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    // One record in the group: it shows its own name.
    EXPECT_EQ(state.undoList->GetUndoName(), "Create Array");
    // The source shape itself points to its array after OK. That link is what lets a later command
    // find the array and edit it.
    ASSERT_NE(a->arrayOwner, nullptr);
    EXPECT_EQ(a->arrayOwner->grid.numCols, 3);

    // The Circular Array command on the array's shape edits the array.
    w->SetSelection({a});
    // The selected shape belongs to a grid array, so this command opens the grid window in editing
    // mode and not the circular one.
    ui->actionCircularArray->trigger();
    grid = qobject_cast<GridArrayDialog*>(w->ModelessDialog());
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->IsEditing());
    // Unticking the virtual box flattens the array into ordinary copies.
    grid->Form()->cbVirtualArray->click();
    grid->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    RunDeferredDeletes();
    EXPECT_EQ(state.undoList->GetUndoName(), "Edit and Flatten Grid Array");
    EXPECT_EQ(a->arrayOwner, nullptr);
    // One Undo has to bring back the link and the three columns together, although the step both
    // edited and flattened the array.
    state.undoList->Undo();
    ASSERT_NE(a->arrayOwner, nullptr);
    EXPECT_EQ(a->arrayOwner->grid.numCols, 3);
}

TEST_F(ShapeTools, CircularArrayLeavesTheProjectAsItWasOnEveryWayOut)
{
    CheckModeless(
        ui->actionCircularArray, "Create Circular Array",
        [](QDialog* d) {
            auto* radial = qobject_cast<RadialArrayDialog*>(d);
            ASSERT_NE(radial, nullptr);
            radial->Form()->sbCopies->setValue(4);
        },
        [](QDialog* d) { return qobject_cast<RadialArrayDialog*>(d)->Form()->buttonBox; });
}

TEST_F(ShapeTools, OffsetLeavesTheProjectAsItWasOnEveryWayOut)
{
    CheckModeless(
        ui->actionOffset, "Offset",
        [](QDialog* d) {
            auto* offset = qobject_cast<OffsetDialog*>(d);
            ASSERT_NE(offset, nullptr);
            // Called directly because the timer that would start it needs a running event loop.
            // Without it no preview would stand when the count is checked.
            offset->Preview(); // what the first timer runs
        },
        [](QDialog* d) { return d->findChild<QDialogButtonBox*>("buttonBox"); });
}

TEST_F(ShapeTools, CtrlOffsetCommitsTheStoredSettingsAndOneUndoRestoresAll)
{
    state.preferences->OffsetDirection = 2; // both
    state.preferences->OffsetDistance = 2.0f;
    state.preferences->OffsetDeleteOriginals = true;
    state.preferences->OffsetSelectOutput = true;
    // With Ctrl held the command applies the stored settings at once and opens no window, so the
    // preferences above are the whole input.
    InputModifiers::SetQuery([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
    w->SetSelection({});
    ui->actionOffset->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), 0) << "nothing selected: nothing recorded";
    EXPECT_EQ(w->ModelessDialog(), nullptr);

    w->SetSelection({a, b});
    const QByteArray before = Serialised();
    ui->actionOffset->trigger();
    EXPECT_EQ(w->ModelessDialog(), nullptr);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Offset shapes");
    // The originals went; the two passes stand, selected.
    EXPECT_FALSE(state.document->ContainsShape(a));
    EXPECT_EQ(ShapeCount(), 2);
    EXPECT_EQ(w->GetSelectionList().Count(), 2);
    state.undoList->Undo();
    EXPECT_EQ(Serialised(), before);
    EXPECT_EQ(w->GetSelectionList().Shapes(), (QVector<Shape*>{a, b}));
}

TEST_F(ShapeTools, CopyAlongPathIsOneStepAndCancelLeavesNothing)
{
    // A straight path from (0, 50) to (100, 50). The segment refers to its end points by their
    // index, so both vertices are added before it.
    auto line = std::make_unique<PathShape>();
    line->AddVertex(PathVertex::Line(0, 50));
    line->AddVertex(PathVertex::Line(100, 50));
    line->AddPrim(PathPrim::LineType, 0, 1);
    Shape* path = line.get();
    state.document->AddShape(std::move(line), true);
    // A 2 mm square whose centre lies at (0, 50), exactly on the start of the path.
    Shape* object = AddRect(-1, 49, 2, 2);
    for (Exit how : {Exit::OkThenUndo, Exit::Cancel, Exit::Escape}) {
        SCOPED_TRACE(Name(how));
        const QByteArray before = Serialised();
        const int count = ShapeCount();
        w->SetSelection({object, path});
        int copies = 0;
        // This window is modal, so its form has to be worked from inside the runner. The call to
        // trigger() returns after the runner has finished.
        w->SetModalDialogRunner([&](QDialog* d) {
            auto* dialog = qobject_cast<CopyAlongPathDialog*>(d);
            // Not a fatal check: an ASSERT returns without a value, which a lambda with a result
            // does not allow. The test below leaves early instead.
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return 0;
            dialog->show();
            dialog->Form()->sbCopies->setValue(5);
            copies = dialog->Copies().size();
            Leave(d, how, dialog->Form()->buttonBox);
            return d->result();
        });
        ui->actionCopy_Along_Path->trigger();
        // The number in the form includes the original, so 5 means four new shapes.
        EXPECT_EQ(copies, 4);
        EXPECT_TRUE(w->AutoSaveTimerRunning());
        if (how == Exit::OkThenUndo) {
            EXPECT_EQ(ShapeCount(), count + 4);
            ASSERT_EQ(state.undoList->GetUndoCount(), 1);
            EXPECT_EQ(state.undoList->GetUndoName(), "Copy along path");
            state.undoList->Undo();
            state.undoList->Clear();
        }
        // Reached by every way out, after the Undo in the case of OK, so the path and the square
        // must also be back in their old places and order.
        EXPECT_EQ(Serialised(), before);
    }
}

} // namespace shapetools_test
