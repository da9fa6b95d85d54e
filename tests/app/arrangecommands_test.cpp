// The arrange, selection, lock and numeric-bar commands through the real
// main window: what each action does to a small design under the device's
// mirror flags and held keys, its undo text, and that undo gives the design
// back byte for byte and redo the result again.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/qnumedit.h"
#include "foundation/widgets/qxycontrol.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "undo/undogroupshapes.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {

// An axis-aligned rectangle given by its low corner and its size. Y grows upward in these tests,
// so the upper edge of a box lies at y + h.
struct ArrangeBox
{
    // The corner comes first and then the size, in millimetres; the case tables fill the four
    // values in this order by brace lists.
    float x, y, w, h;
};

class ArrangeCommandsTest : public ::testing::Test
{
protected:
    // The settings folder is emptied and made anew before the window is constructed, so that
    // nothing an earlier run saved there is present when the window starts.
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // Shapes put on this layer become hidden ones; tests do so by pointing a shape's layer at
        // it.
        hidden.hide = true;
        // A bed of its own, as a device would give it.
        state.workArea.width = 400;
        state.workArea.height = 300;
    }
    void TearDown() override
    {
        // The window goes while the document and the hidden layer still exist. After this the form
        // pointer must not be used.
        w.reset();
    }

    // Builds a path of straight edges through the points and hands it to the document. A closed
    // path gets one extra edge from the last point back to the first.
    PathShape* AddPath(const QVector<Point2>& points, bool closed = true)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : points)
            path->AddVertex(PathVertex::Line(p));
        const int n = points.size();
        // With four points a closed path gets the edges 0-1, 1-2, 2-3 and 3-0, where the modulo
        // brings the last end back to 0. An open path of two points gets the single edge 0-1.
        for (int i = 0; i + 1 < n + (closed ? 1 : 0); ++i)
            path->AddPrim(0, i, (i + 1) % n);
        // The raw pointer is taken before the move, since the document owns the shape from then
        // on. It is a borrowed pointer, valid only as long as the shape exists.
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }
    // Corners run counter-clockwise from the low corner, so vertex 0 is always (x, y). The
    // rotation tests follow that vertex.
    PathShape* AddArrangeBox(const ArrangeBox& b)
    {
        return AddPath({{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}});
    }

    // Walks the sibling chain from the first shape, which is the back of the drawing order. A
    // group counts as one entry and its members are not listed.
    QVector<Shape*> TopLevel() const
    {
        QVector<Shape*> list;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            list.append(s);
        return list;
    }
    // Writes the top-level shapes to memory through the document's own writer. Comparing two such
    // results catches changes in geometry, nesting and drawing order at once, but says nothing
    // about the current selection.
    QByteArray Bytes() const
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteShapes(&buffer, TopLevel()));
        return buffer.data();
    }
    // Sets the flags straight in the preferences, where they stay until the next call. A test that
    // goes on to unmirrored steps has to reset them itself.
    void Mirror(bool x, bool y)
    {
        state.preferences->MirrorX = x;
        state.preferences->MirrorY = y;
    }
    // Undo gives `before` back byte for byte, redo the state it found.
    void ExpectUndoRedo(const QByteArray& before, const std::string& what)
    {
        // Needs the command under test to be the newest undo step. It ends in the redone state, so
        // a caller that wants the original design back must undo once more.
        const QByteArray after = Bytes();
        state.undoList->Undo();
        EXPECT_EQ(Bytes(), before) << what << ": undo";
        state.undoList->Redo();
        EXPECT_EQ(Bytes(), after) << what << ": redo";
    }

    // Members go in reverse: the window, then the application record (with
    // the document), then the layer the shapes point at.
    CutSetting hidden;
    AppState state;
    std::unique_ptr<MainWindow> w;
    // Borrowed from the window and valid only while the window exists.
    Ui::MainWindow* ui = nullptr;
};

// Compares the bounds with a small tolerance, because transformed coordinates are floats. The
// label names the table case in the failure message, and a mismatch does not stop the test.
void ExpectArrangeBox(Shape* s, const ArrangeBox& b, const std::string& what)
{
    const Rect2 r = s->GetBounds();
    EXPECT_NEAR(r.x, b.x, 1e-4) << what;
    EXPECT_NEAR(r.y, b.y, 1e-4) << what;
    EXPECT_NEAR(r.w, b.w, 1e-4) << what;
    EXPECT_NEAR(r.h, b.h, 1e-4) << what;
}

// Each case rebuilds the same two boxes, selects both, runs one action and checks the first box,
// the undo count and the undo name.
TEST_F(ArrangeCommandsTest, ActionsArrangeTheSelectionAsOneUndoStep)
{
    // Together the boxes span 0 to 40 in X and 0 to 15 in Y, with the centre at (20, 7.5). The
    // expected values in the table follow from these numbers.
    const ArrangeBox a{0, 0, 10, 10}, b{20, 5, 20, 10};
    struct Case
    {
        const char* what;
        QAction* action;
        bool mirrorX, mirrorY;
        Qt::KeyboardModifiers modifiers;
        ArrangeBox expected;  // the first shape afterwards; the second is the reference
        const char* undoName;  // empty: nothing recorded
    };
    // Shortens the table rows that hold no key.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Aligning right edges puts the first box at 40 - 10 = 30. Matching the width keeps its
    // centre, so 20 wide about x = 5 starts at -5. Flipping about x = 20 takes 0..10 to 30..40.
    // Moving right puts the whole 40 mm selection at 400 - 40 = 360, and moving up puts it at 300
    // - 15 = 285.
    const Case cases[] = {
        {"align left", ui->actionAlign_Left, false, false, none, {20, 0, 10, 10}, "Align lefts"},
        {"align left, X mirrored: high edges", ui->actionAlign_Left, true, false, none, {30, 0, 10, 10},
         "Align lefts"},
        {"align right", ui->actionAlign_Right, false, false, none, {30, 0, 10, 10}, "Align rights"},
        {"align top, Y mirrored: low edges, one move", ui->actionAlign_Top, false, true, none, {0, 5, 10, 10},
         "Move selection"},
        {"align bottom", ui->actionAlign_Bottom, false, false, none, {0, 5, 10, 10}, "Move selection"},
        {"align vertical centres", ui->actionAlign_Vertical_Centers, false, false, none, {25, 0, 10, 10},
         "Align vertical centers"},
        {"align centres", ui->actionAlign_Centers, false, false, none, {25, 5, 10, 10}, "Align centers"},
        {"same width", ui->actionMake_same_width, false, false, none, {-5, 0, 20, 10}, "Scale Selection"},
        {"same width, Shift", ui->actionMake_same_width, false, false, Qt::ShiftModifier, {-5, -5, 20, 20},
         "Scale Selection"},
        {"same height", ui->actionMake_same_height, false, false, none, {0, 0, 10, 10}, ""},
        {"move together", ui->actionMove_H_Together, false, false, none, {10, 0, 10, 10},
         "Move selection"},
        {"flip about the selection's centre", ui->actionFlip_Horizontal, true, false, none, {30, 0, 10, 10},
         "Scale Selection"},
        {"flip vertically", ui->actionFlip_Vertical, false, false, none, {0, 5, 10, 10}, "Scale Selection"},
        {"to the upper left", ui->actionMove_to_Upper_Left, false, false, none,
         {0, state.workArea.height - 15, 10, 10}, "Move selection"},
        {"to the upper left, X mirrored", ui->actionMove_to_Upper_Left, true, false, none,
         {state.workArea.width - 40, state.workArea.height - 15, 10, 10}, "Move selection"},
        {"to the bottom, where it is", ui->actionMove_to_Bottom, false, false, none, a, "Move selection"},
        {"to the right", ui->actionMove_to_Right, false, false, none, {state.workArea.width - 40, 0, 10, 10},
         "Move selection"},
        {"Ctrl: the head would move, the shapes stay", ui->actionMove_to_Right, false, false,
         Qt::ControlModifier, a, ""},
        // The whole drawing selected has nowhere to go in the drawing order.
        {"push to back", ui->actionPush_to_back, false, false, none, a, ""},
        {"push forward", ui->actionPush_forward_in_draw_order, false, false, none, a, ""},
        {"lock", ui->actionLock_Selected_Shapes, false, false, none, a, "Lock Shapes"},
        {"unlock: none locked", ui->actionUnlock_Selected_Shapes, false, false, none, a, ""},
        {"group", ui->actionGroup, false, false, none, a, "Group shapes"},
        {"break apart", ui->actionBreak_apart, false, false, none, a, "Break apart"},
    };
    for (const Case& c : cases) {
        // Steps of the previous case are dropped so that the count afterwards is that of this
        // action alone. The later SetSelection call adds no step of its own, as the expected
        // counts show.
        state.undoList->Clear();
        // The selection is emptied before the shapes leave the document, so it does not keep
        // pointing at them.
        w->SetSelection({});
        // TopLevel returns a finished list, so taking shapes out during the loop does not disturb
        // the walk.
        for (Shape* s : TopLevel())
            (void)state.document->RemoveShape(s, false);
        // Kept to find the first box again after the action; the second box is added after it and
        // so comes last in the selection.
        Shape* first = AddArrangeBox(a);
        AddArrangeBox(b);
        w->SetSelection(TopLevel());
        Mirror(c.mirrorX, c.mirrorY);
        // Replaces the real keyboard state with the case's keys. The lambda refers to the current
        // table row, so it must not outlive the table.
        w->SetModifierSeam([&c] { return c.modifiers; });
        // Taken after the boxes are in place and just before the action, as the state that undo
        // has to restore.
        const QByteArray before = Bytes();
        // Unlock with nothing locked is disabled by the action states; the
        // slot itself still records nothing.
        if (c.action != ui->actionUnlock_Selected_Shapes) {
            // Triggering a disabled action does nothing in Qt, so without this check a case that
            // expects no undo step would pass although its command never ran.
            ASSERT_TRUE(c.action->isEnabled()) << c.what;
        }
        // Only the unlock case can reach the other branch, since the assertion above stops the
        // test for any other disabled action. There the slot is called by name, past the disabled
        // action.
        if (c.action->isEnabled())
            c.action->trigger();
        else
            QMetaObject::invokeMethod(w.get(), "on_actionUnlock_Selected_Shapes_triggered");
        // A command with nothing to do must leave no undo step and must not alter the written
        // shapes either.
        if (QString(c.undoName).isEmpty()) {
            EXPECT_EQ(state.undoList->GetUndoCount(), 0) << c.what;
            EXPECT_EQ(Bytes(), before) << c.what;
            continue;
        }
        // Exactly one step is wanted even where a command changes several shapes, so that a single
        // undo takes all of it back.
        ASSERT_EQ(state.undoList->GetUndoCount(), 1) << c.what;
        EXPECT_EQ(state.undoList->GetUndoName(), c.undoName) << c.what;
        // Some commands replace shapes instead of moving them. The box is checked only while the
        // document still holds the first shape.
        if (state.document->ContainsShape(first))
            ExpectArrangeBox(first, c.expected, c.what);
        ExpectUndoRedo(before, c.what);
    }
    // Takes out the lambda that refers into the local table, before the table goes out of scope;
    // the window lives on until TearDown.
    w->SetModifierSeam(nullptr);
    Mirror(false, false);
}

// Five boxes named A to E from back to front are reordered, and the result is read back as a
// string of names. Picking order must not matter, only the order in the drawing.
TEST_F(ArrangeCommandsTest, DrawOrderCommandsMoveTheSelectionAsOneBlock)
{
    // The help box of a first start is answered.
    w->SetModalDialogRunner([](QDialog*) { return int(QDialog::Rejected); });
    // Shortcuts are matched against the active window, so the window must be shown and active
    // before key clicks can reach its actions.
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // One map finds a shape by its letter to select it, the other finds the letter of a shape to
    // print the order. Both are refilled for each case.
    std::map<QString, Shape*> byName;
    std::map<const Shape*, QString> names;
    // Reads the present order from the document, back to front, so it can be called again after
    // the command, the undo and the redo.
    const auto order = [&] {
        QStringList out;
        for (Shape* s : TopLevel())
            out << names[s];
        return out.join(',');
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    struct Case
    {
        const char* what;
        QString select;  // in the order picked; "*" is Ctrl+A
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString after;
        const char* undoName;  // empty: nothing recorded, nothing modified
    };
    // Picking D then B and sending them to the front gives A,C,E,B,D: the block keeps its drawing
    // order. One step back moves B past A and D past C, giving B,A,D,C,E. With B and A already
    // lowest, A has nowhere to go and B does not pass it, so nothing is recorded.
    const Case cases[] = {
        {"Select All, Push to back", "*", Qt::Key_PageDown, ctrl, "A,B,C,D,E", ""},
        {"Select All, Push to front", "*", Qt::Key_PageUp, ctrl, "A,B,C,D,E", ""},
        {"Select All, one step forward", "*", Qt::Key_PageUp, none, "A,B,C,D,E", ""},
        {"two neighbours one step forward", "A,B", Qt::Key_PageUp, none, "C,A,B,D,E", "Move selection forward"},
        {"front one first, to the front", "D,B", Qt::Key_PageUp, ctrl, "A,C,E,B,D", "Move selection forward"},
        {"to the back keeps their order", "E,C", Qt::Key_PageDown, ctrl, "C,E,A,B,D", "Move selection back"},
        {"one step back", "D,B", Qt::Key_PageDown, none, "B,A,D,C,E", "Move selection back"},
        {"already at the back", "B,A", Qt::Key_PageDown, none, "A,B,C,D,E", ""},
        {"locked C stays; B passes it", "B,C", Qt::Key_PageUp, none, "A,C,B,D,E", "Move selection forward"},
    };
    for (const Case& c : cases) {
        w->SetSelection({});
        for (Shape* s : TopLevel())
            (void)state.document->RemoveShape(s, false);
        // The pointers from the previous case belong to removed shapes and must not be looked up
        // again.
        byName.clear();
        names.clear();
        // The boxes start at 0, 20, 40, 60 and 80 and are 10 wide, so none touches another.
        for (int i = 0; i < 5; ++i) {
            const QString name(QChar('A' + i));
            byName[name] = AddArrangeBox({float(i) * 20, 0, 10, 10});
            names[byName[name]] = name;
        }
        // The lock depends on the wording of the case: only a label that begins with "locked"
        // locks C. Rewording that label changes what is tested.
        byName["C"]->locked = QString(c.what).startsWith("locked");
        if (c.select == "*") {
            // Goes through the real shortcut; the count that follows proves that the key arrived
            // and took all five shapes.
            QTest::keyClick(w.get(), Qt::Key_A, ctrl);
            ASSERT_EQ(w->GetSelectionList().Count(), 5) << c.what;
        } else {
            // Keeps the picking order of the case, which may differ from the drawing order.
            QVector<Shape*> picked;
            for (const QString& n : c.select.split(','))
                picked << byName[n];
            w->SetSelection(picked);
        }
        // Cleared after selecting, not before, because Select All records an undo step of its own
        // that would otherwise be counted.
        state.undoList->Clear();
        // Reset after the shapes are added, so the flag tells whether the command itself changed
        // the document.
        state.document->modified = false;

        // Ctrl+PgUp and Ctrl+PgDown by their keys; one step from the
        // Arrange menu (its PgUp and PgDown answer only where the menu is).
        if (c.modifiers == ctrl)
            QTest::keyClick(w.get(), c.key, c.modifiers);
        else if (c.key == Qt::Key_PageUp)
            ui->actionPush_forward_in_draw_order->trigger();
        else
            ui->actionPush_backward_in_draw_order->trigger();
        // Checked for every case, including those where the order must stay as it was.
        EXPECT_EQ(order(), c.after) << c.what;
        if (QString(c.undoName).isEmpty()) {
            EXPECT_EQ(state.undoList->GetUndoCount(), 0) << c.what;
            EXPECT_FALSE(state.document->modified) << c.what;
            continue;
        }
        ASSERT_EQ(state.undoList->GetUndoCount(), 1) << c.what;
        EXPECT_EQ(state.undoList->GetUndoName(), c.undoName) << c.what;
        EXPECT_TRUE(state.document->modified) << c.what;
        // Undo and redo also go through their keys here, and the order of names is compared
        // instead of the written bytes.
        QTest::keyClick(w.get(), Qt::Key_Z, ctrl);
        EXPECT_EQ(order(), "A,B,C,D,E") << c.what << ": undo";
        QTest::keyClick(w.get(), Qt::Key_Y, ctrl);
        EXPECT_EQ(order(), c.after) << c.what << ": redo";
    }
}

// First the direction of quarter turns under the mirror flags, then grouping and ungrouping with
// the same shape.
TEST_F(ArrangeCommandsTest, QuarterTurnsFollowTheMirrorFlagsAndUngroupSelectsTheMembers)
{
    PathShape* p = AddArrangeBox({0, 0, 10, 20});
    w->SetSelection({p});
    const QByteArray before = Bytes();
    ui->actionRotate_90_Clockwise->trigger();
    // A box turned a quarter about its own centre has the same bounds either way, so the test
    // follows one corner. About the centre (5, 10), corner (0, 0) goes to (-5, 15) one way and to
    // (15, 5) the other.
    const Point2 clockwise = p->GetWorldMatrix().Map(p->verts[0].Pos());
    EXPECT_EQ(state.undoList->GetUndoName(), "Rotate Selection");
    ExpectUndoRedo(before, "rotate");
    // The helper above left the turn redone. This brings back the upright box, so that the
    // opposite turn starts from the same place.
    state.undoList->Undo();
    ui->actionRotate_90_Counter_Clockwise->trigger();
    const Point2 counter = p->GetWorldMatrix().Map(p->verts[0].Pos());
    state.undoList->Undo();
    // Makes sure the two directions really differ; otherwise the mirrored comparison below would
    // prove nothing.
    EXPECT_GT(std::fabs(clockwise.x - counter.x) + std::fabs(clockwise.y - counter.y), 1.0f);
    // One mirrored axis turns the other way round.
    Mirror(true, false);
    ui->actionRotate_90_Clockwise->trigger();
    const Point2 mirrored = p->GetWorldMatrix().Map(p->verts[0].Pos());
    EXPECT_NEAR(mirrored.x, counter.x, 1e-4);
    EXPECT_NEAR(mirrored.y, counter.y, 1e-4);
    Mirror(false, false);

    // Group, then ungroup: the members are the selection again.
    PathShape* q = AddArrangeBox({30, 0, 5, 5});
    // Drops the rotation steps. The box itself stays turned, which does not matter for the part
    // that follows.
    state.undoList->Clear();
    w->SetSelection({p, q});
    ui->actionGroup->trigger();
    // After grouping, the selection is the new group alone and no longer its two members.
    ASSERT_EQ(w->GetSelectionList().Count(), 1);
    ASSERT_EQ(w->GetSelectionList().At(0)->GetType(), int(ShapeType::Group));
    // A shape above the group: undo must put the group back under it.
    Shape* group = w->GetSelectionList().At(0);
    AddArrangeBox({50, 0, 5, 5});
    w->SetSelection({group});
    // Taken with the extra box above the group, so that the comparison after undo also covers the
    // group's place in the order.
    const QByteArray grouped = Bytes();
    ui->actionUngroup->trigger();
    EXPECT_EQ(state.undoList->GetUndoName(), "Ungroup shapes");
    EXPECT_EQ(w->GetSelectionList().Count(), 2);
    // Checks membership only, so the order of the two in the selection is left open.
    EXPECT_TRUE(w->GetSelectionList().Contains(p) && w->GetSelectionList().Contains(q));
    ExpectUndoRedo(grouped, "ungroup");
    // One of two locked: nothing to group.
    q->locked = 1;
    // The helper ended in the ungrouped state, so both shapes are top-level again and can be
    // picked one by one.
    w->SetSelection({p, q});
    const int steps = state.undoList->GetUndoCount();
    ui->actionGroup->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), steps);
}

TEST_F(ArrangeCommandsTest, PopUpMenusOfferTheirCommandsInOrder)
{
    // No modifier held: Ctrl at a move command moves the laser instead, and
    // the application's last input event (an earlier test's Ctrl+Y in this
    // process) must not decide that.
    w->SetModifierSeam([] { return Qt::KeyboardModifiers(); });
    AddArrangeBox({0, 0, 10, 10});
    AddArrangeBox({20, 5, 20, 10});
    AddArrangeBox({50, 0, 10, 10});
    w->SetSelection(TopLevel());
    // The names are the object names in menu order, with an empty string for a separator. The pick
    // is an index into that same list, so separators count in it.
    struct MenuCase
    {
        QAction* action;
        QStringList names;
        int pick;
        const char* undoName;
    };
    // The shapes are not put back between rows, so each command works on the layout left by the
    // one before. Reordering the rows can change which undo names appear.
    const MenuCase cases[] = {
        {ui->actionAlign_Vertically,
         {"actionAlign_Left", "actionAlign_Vertical_Centers", "actionAlign_Right"}, 0, "Align lefts"},
        {ui->actionAlign_Horizontally,
         // One shape off the centre line: a single move.
         {"actionAlign_Top", "actionAlign_Horizontal_Centers", "actionAlign_Bottom"}, 1, "Move selection"},
        {ui->actionDistribute_Horizontally,
         {"actionDistribute_Horizontal_Spaced", "actionDistribute_Horizontal_Centered"}, 1,
         "Set selection positions"},
        {ui->actionDistribute_Vertically,
         {"actionDistribute_Vertical_Spaced", "actionDistribute_Vertical_Centered"}, 0, "Set selection positions"},
        {ui->actionMove_Selection,
         {"actionMove_to_Page_Center", "actionMove_to_Upper_Left", "actionMove_to_Upper_Right",
          "actionMove_to_Lower_Left", "actionMove_to_Lower_Right", "actionMove_to_Laser_Position",
          "actionMove_to_Left", "actionMove_to_Right", "actionMove_to_Top", "actionMove_to_Bottom", "",
          "actionMove_Laser_to_Selection_Center", "actionMove_Laser_to_Upper_Left_of_Selection",
          "actionMove_Laser_to_Upper_Right_of_Selection", "actionMove_Laser_to_Lower_Left_of_Selection",
          "actionMove_Laser_to_Lower_Right_of_Selection", "actionMove_Laser_to_Top_of_Selection",
          "actionMove_Laser_to_Bottom_of_Selection", "actionMove_Laser_to_Left_of_Selection",
          "actionMove_Laser_to_Right_of_Selection"},
         0, "Move selection"},
    };
    for (const MenuCase& c : cases) {
        // Fresh for each row; the runner fills it while the menu action is being triggered.
        QStringList shown;
        // Takes the place of showing the menu, which would wait for a real click. The lambda
        // refers to variables of this loop pass, so it has to be replaced before the next trigger
        // outside the pass.
        w->SetPopupMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* a : menu.actions())
                shown << (a->isSeparator() ? QString() : a->objectName());
            // An index past the end yields a null action here, the same as a dismissed menu,
            // instead of an error.
            return menu.actions().value(c.pick);
        });
        state.undoList->Clear();
        c.action->trigger();
        EXPECT_EQ(shown, c.names) << c.action->objectName().toStdString();
        ASSERT_EQ(state.undoList->GetUndoCount(), 1) << c.action->objectName().toStdString();
        EXPECT_EQ(state.undoList->GetUndoName(), c.undoName) << c.action->objectName().toStdString();
    }
    // Nothing picked: nothing happens.
    w->SetPopupMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
    state.undoList->Clear();
    ui->actionAlign_Vertically->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

// The last selected shape serves as the mirror line if it is a single, nearly straight segment.
// Otherwise the command must leave the design untouched.
TEST_F(ArrangeCommandsTest, MirrorAcrossLineTakesOnlyANearlyStraightLastShape)
{
    // The line runs 64 mm along X, so a bulge reads exactly in mm.
    struct LineCase
    {
        const char* what;
        // A function, not a finished shape, because making one adds it to the document at once. It
        // has to run after the clearing and after the subject is added.
        std::function<PathShape*()> make;
        bool mirrors;
    };
    // Both control points lie at height h, so the curve rises to 3 * t * (1 - t) * h, which peaks
    // at 0.75 * h for t = 0.5. An h of 1/3 gives a bulge of 0.25, and 0.26 / 0.75 gives 0.26.
    auto bezier = [this](float h) {
        auto path = std::make_unique<PathShape>();
        PathVertex v0 = PathVertex::Line(10, 0), v1 = PathVertex::Line(74, 0);
        // The control points sit 21 mm in from either end, which keeps the curve symmetric and its
        // peak in the middle.
        v0.SetC0(Point2(31, h));
        v1.SetC1(Point2(53, h));
        path->AddVertex(v0);
        path->AddVertex(v1);
        path->AddPrim(PathPrim::BezierType, 0, 1);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    };
    // The two bulges enclose the limit: 0.25 is still accepted and 0.26 is not. The two-segment
    // path is perfectly straight yet refused, so the number of segments matters as well as the
    // shape.
    const LineCase cases[] = {
        {"a line", [this] { return AddPath({{10, 0}, {74, 0}}, false); }, true},
        {"a two-segment path", [this] { return AddPath({{10, 0}, {40, 0}, {74, 0}}, false); }, false},
        {"a closed box", [this] { return AddArrangeBox({10, -1, 64, 2}); }, false},
        {"a curve bulging 0.25", [&] { return bezier(1.0f / 3.0f); }, true},
        {"a curve bulging 0.26", [&] { return bezier(0.26f / 0.75f); }, false},
    };
    for (const LineCase& c : cases) {
        state.undoList->Clear();
        w->SetSelection({});
        for (Shape* s : TopLevel())
            (void)state.document->RemoveShape(s, false);
        PathShape* subject = AddArrangeBox({20, 5, 10, 10});
        PathShape* line = c.make();
        // Order matters here: the line is picked last, which makes it the mirror axis and the box
        // the shape to mirror.
        w->SetSelection({subject, line});
        const QByteArray before = Bytes();
        ui->actionMirror_Across_Line->trigger();
        if (!c.mirrors) {
            EXPECT_EQ(state.undoList->GetUndoCount(), 0) << c.what;
            EXPECT_EQ(Bytes(), before) << c.what;
            continue;
        }
        ASSERT_EQ(state.undoList->GetUndoCount(), 1) << c.what;
        EXPECT_EQ(state.undoList->GetUndoName(), "Mirror Selection") << c.what;
        // The copy lies across the X axis from the subject.
        const QVector<Shape*> top = TopLevel();
        // The subject, the line and one new copy: mirroring keeps the original and adds to the
        // design.
        ASSERT_EQ(top.size(), 3) << c.what;
        // The copy has no pointer of its own yet, so it is found as the one shape that is neither
        // the subject nor the line.
        Shape* copy = nullptr;
        for (Shape* s : top)
            if (s != subject && s != line)
                copy = s;
        ASSERT_NE(copy, nullptr) << c.what;
        // The subject covers 5 to 15 in Y, so across the line at y = 0 the copy covers -15 to -5,
        // while X stays the same.
        ExpectArrangeBox(copy, {20, -15, 10, 10}, c.what);
        ExpectUndoRedo(before, c.what);
    }
}

// Answers every modal box by closing it, noting its text.
class ArrangeBoxCloser
{
public:
    // A modal box runs its own event loop and holds up the code that opened it. The timer keeps
    // firing inside that loop, which is how the box gets closed without a user.
    ArrangeBoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The cast gives null when no modal widget is open or when it is not a message box,
            // and the tick then does nothing. Dialogs of other kinds stay open.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The text is noted before the box is closed, as title and message joined by a
                // bar.
                texts << box->windowTitle() + "|" + box->text();
                box->reject();
            }
        });
        timer.start(5);
    }
    // One entry for each answered box, in the order the boxes appeared.
    QStringList texts;

private:
    // Declared after the texts and so destroyed before them, which means no tick can reach a list
    // that is already gone.
    QTimer timer;
};

// Four shapes differ in the ways the commands care about: s0 is large, s1 lies inside it, s2 lies
// outside on a hidden layer, and s3 is an open, locked line inside s0.
TEST_F(ArrangeCommandsTest, SelectionCommandsPickTheirShapes)
{
    PathShape* s0 = AddArrangeBox({0, 0, 100, 100});
    PathShape* s1 = AddArrangeBox({10, 10, 10, 10});
    PathShape* s2 = AddArrangeBox({200, 0, 10, 10});
    s2->layer = &hidden;
    PathShape* s3 = AddPath({{30, 30}, {40, 40}}, false);
    s3->locked = 1;
    const auto selected = [this] { return w->GetSelectionList().Shapes(); };
    // These slots are called by name, since the test has no action at hand for them.
    const auto invoke = [this](const char* slot) { QMetaObject::invokeMethod(w.get(), slot); };

    ui->actionSelect_All->trigger();
    // The hidden shape is left out, while the locked one is selected.
    EXPECT_EQ(selected(), (QVector<Shape*>{s0, s1, s3}));
    EXPECT_EQ(state.undoList->GetUndoName(), "Select objects");
    w->SetSelection({s0, s1});
    ui->actionInvert_Selection->trigger();
    // Unlike Select All, inverting does take the hidden shape.
    EXPECT_EQ(selected(), (QVector<Shape*>{s2, s3}));
    // A selection command is an undo step too, so undo brings back the earlier selection.
    state.undoList->Undo();
    EXPECT_EQ(selected(), (QVector<Shape*>{s0, s1}));

    // Tab: after the selected shape that comes last; wraps at the end.
    struct TabCase
    {
        const char* slot;
        QVector<Shape*> from;
        Shape* to;
    };
    // Next from s1 and s0 counts from s1 and reaches s2; previous from s2 and s3 counts from s2
    // and reaches s1. With nothing selected, next starts at the first shape and previous at the
    // last. Hidden and locked shapes are visited as well.
    const TabCase tabs[] = {
        {"action_selectNext", {s1, s0}, s2}, {"action_selectNext", {s3}, s0}, {"action_selectNext", {}, s0},
        {"action_selectPrev", {s2, s3}, s1}, {"action_selectPrev", {s0}, s3}, {"action_selectPrev", {}, s3},
    };
    for (const TabCase& t : tabs) {
        w->SetSelection(t.from);
        invoke(t.slot);
        EXPECT_EQ(selected(), QVector<Shape*>{t.to}) << t.slot;
        EXPECT_EQ(state.undoList->GetUndoName(), "Select object") << t.slot;
    }

    // Contained: the reference and what lies inside it.
    w->SetSelection({s0});
    ui->actionSelect_Contained_Shapes->trigger();
    EXPECT_EQ(selected(), (QVector<Shape*>{s0, s1, s3}));
    // Smaller than: equal areas count.
    PathShape* same = AddArrangeBox({300, 0, 5, 20});
    w->SetSelection({s2});
    ui->actionSelect_shapes_smaller_than_selected->trigger();
    EXPECT_EQ(selected(), (QVector<Shape*>{s1, s2, s3, same}));
    // With two shapes selected there is no single reference, so the command records nothing.
    w->SetSelection({s0, s1});
    const int steps = state.undoList->GetUndoCount();
    ui->actionSelect_shapes_smaller_than_selected->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), steps);

    // Lock and unlock: one step each, none when nothing would change.
    w->SetSelection({s1, s3});
    ui->actionLock_Selected_Shapes->trigger();
    EXPECT_EQ(state.undoList->GetUndoName(), "Lock Shapes");
    EXPECT_TRUE(s1->locked);
    ui->actionLock_Selected_Shapes->trigger();
    // The first lock added one step and the repeated lock none, which leaves the count one above
    // the earlier figure.
    EXPECT_EQ(state.undoList->GetUndoCount(), steps + 1);
    ui->actionUnlock_Selected_Shapes->trigger();
    EXPECT_EQ(state.undoList->GetUndoName(), "Unlock Shapes");
    EXPECT_FALSE(s1->locked || s3->locked);
}

// Open and smaller shapes are also looked for inside groups. A found member is taken out of its
// group, and this shares one undo step with the new selection.
TEST_F(ArrangeCommandsTest, SelectOpenAndContainedShapesLiftAndWarn)
{
    PathShape* open = AddPath({{0, 0}, {10, 10}}, false);
    PathShape* closed = AddArrangeBox({20, 0, 10, 10});
    // Pushing the step also carries it out, so the group exists right away without going through
    // the window's selection.
    state.undoList->Push(std::make_unique<UndoGroupShapes>(QVector<Shape*>{open}));
    Shape* group = TopLevel().last();
    ASSERT_EQ(group->GetType(), int(ShapeType::Group));
    PathShape* loose = AddPath({{50, 0}, {60, 10}}, false);
    // Grouping was only preparation; clearing forgets the step but leaves the group in the design.
    state.undoList->Clear();
    const QByteArray before = Bytes();
    ui->actionSelect_open_vectors->trigger();
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Select open shapes");
    EXPECT_EQ(w->GetSelectionList().Shapes(), (QVector<Shape*>{open, loose}));
    EXPECT_EQ(open->parent, nullptr);  // lifted out of its group
    ExpectUndoRedo(before, "select open shapes");

    // Only fill layers count with "set to fill": the loose path's layer cuts
    // lines.
    loose->layer = &hidden;
    state.undoList->Clear();
    // The open path already lies outside its group after the redo above, so nothing has to be
    // lifted and the step carries the plain selection name.
    ui->actionSelect_open_shapes_set_to_scan->trigger();
    EXPECT_EQ(w->GetSelectionList().Shapes(), (QVector<Shape*>{open}));
    EXPECT_EQ(state.undoList->GetUndoName(), "Select object");
    loose->layer = nullptr;

    // Smaller shapes are found inside groups too, and lifted in the same step.
    PathShape* small = AddArrangeBox({0, 50, 2, 2});
    state.undoList->Push(std::make_unique<UndoGroupShapes>(QVector<Shape*>{small}));
    state.undoList->Clear();
    w->SetSelection({closed});
    ui->actionSelect_shapes_smaller_than_selected->trigger();
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Select smaller shapes");
    EXPECT_TRUE(w->GetSelectionList().Contains(small));
    EXPECT_TRUE(w->GetSelectionList().Contains(closed));
    EXPECT_EQ(small->parent, nullptr);

    // The two warnings of Select contained shapes, and no step.
    ArrangeBoxCloser closer;
    PathShape* twoLoops = AddArrangeBox({100, 0, 10, 10});
    // Adding the second box's outline gives one shape with two separate loops, which counts as
    // compound.
    twoLoops->AppendPath(*static_cast<PathShape*>(closed));
    const int steps = state.undoList->GetUndoCount();
    w->SetSelection({twoLoops});
    ui->actionSelect_Contained_Shapes->trigger();
    w->SetSelection({loose});
    ui->actionSelect_Contained_Shapes->trigger();
    state.undoList->Push(std::make_unique<UndoGroupShapes>(QVector<Shape*>{closed}));
    // The group just pushed is the last top-level shape. It triggers the second kind of warning.
    w->SetSelection({TopLevel().last()});
    ui->actionSelect_Contained_Shapes->trigger();
    const QString title = "Not a compatible shape|";
    // Three warnings in order: the two-loop shape, the open path, then the group. The first two
    // share the same text.
    EXPECT_EQ(closer.texts,
              (QStringList{title + "The selected object is either a compound shape or an open shape\nYou must select "
                                   "a basic closed path.",
                           title + "The selected object is either a compound shape or an open shape\nYou must select "
                                   "a basic closed path.",
                           title + "The selected object is either a group or bitmap\nYou must select a basic closed "
                                   "path."}));
    EXPECT_EQ(state.undoList->GetUndoCount(), steps + 1);  // the group alone
}

// With nothing selected the view centres on the 400 by 300 bed, at (200, 150). With the box
// selected it centres on that box, at 10 + 30 / 2 = 25 and 20 + 40 / 2 = 40.
TEST_F(ArrangeCommandsTest, FrameSelectionWithoutShapesFramesTheWorkArea)
{
    ui->actionFrame_Selection->trigger();
    EXPECT_NEAR(ui->ewEdit->ViewCentre().x(), state.workArea.width / 2, 1e-3);
    EXPECT_NEAR(ui->ewEdit->ViewCentre().y(), state.workArea.height / 2, 1e-3);
    PathShape* p = AddArrangeBox({10, 20, 30, 40});
    w->SetSelection({p});
    ui->actionFrame_Selection->trigger();
    EXPECT_NEAR(ui->ewEdit->ViewCentre().x(), 25, 1e-3);
    EXPECT_NEAR(ui->ewEdit->ViewCentre().y(), 40, 1e-3);
}

// Calls the window's handlers for the numeric fields directly with the typed value, then checks
// the box, the undo step and its name.
TEST_F(ArrangeCommandsTest, TypedValuesScaleMoveAndTurnAboutTheAnchor)
{
    auto* size = w->findChild<QXYControl*>("sizeControl");
    auto* scale = w->findChild<QXYControl*>("scaleControl");
    auto* position = w->findChild<QXYControl*>("positionControl");
    auto* rotate = w->findChild<QNumEdit*>("rotateBox");
    // A lookup by object name gives null if no such control exists, so this stops the test before
    // any of them is used.
    ASSERT_TRUE(size && scale && position && rotate);
    PathShape* p = AddArrangeBox({10, 20, 40, 10});
    // A vertical line with a width of zero, for the case where a width cannot be scaled.
    PathShape* line = AddPath({{0, 0}, {0, 10}}, false);
    struct ValueCase
    {
        const char* what;
        std::function<void()> type;
        bool lockAspect;
        bool mirrorX;
        ArrangeBox expected;
        const char* undoName;
    };
    // The anchor is the origin selector's; the window starts at its
    // preference, read here through the bar's reference point.
    const Point2 anchor = [&] {
        w->SetSelection({p});
        return w->NumericBarReference();
    }();
    const float ax = anchor.x, ay = anchor.y;
    // Doubling moves the low edge to twice its distance from the anchor. With the anchor at x =
    // 30, an edge at 10 goes to 30 - 20 * 2 = -10; with the anchor at 10 it stays. The boolean
    // passed along picks the X field when true and the Y field when false.
    const ValueCase cases[] = {
        {"the current width", [&] { w->XYControlChanged(size, true, 40); }, false, false, {10, 20, 40, 10}, ""},
        {"width 0", [&] { w->XYControlChanged(size, true, 0); }, false, false, {10, 20, 40, 10}, ""},
        {"scale 0 %", [&] { w->XYControlChanged(scale, false, 0); }, false, false, {10, 20, 40, 10}, ""},
        {"width 80", [&] { w->XYControlChanged(size, true, 80); }, false, false,
         {ax - (ax - 10) * 2, 20, 80, 10}, "Scale Selection"},
        {"width 80, aspect locked", [&] { w->XYControlChanged(size, true, 80); }, true, false,
         {ax - (ax - 10) * 2, ay - (ay - 20) * 2, 80, 20}, "Scale Selection"},
        {"height 200 %", [&] { w->XYControlChanged(scale, false, 200); }, false, false,
         {10, ay - (ay - 20) * 2, 40, 20}, "Scale Selection"},
        {"the current x", [&] { w->XYControlChanged(position, true, ax); }, false, false, {10, 20, 40, 10}, ""},
        {"x + 5", [&] { w->XYControlChanged(position, true, ax + 5); }, false, false, {15, 20, 40, 10},
         "Move selection"},
        {"y - 5", [&] { w->XYControlChanged(position, false, ay - 5); }, false, false, {10, 15, 40, 10},
         "Move selection"},
        {"rotation 0", [&] { w->NumEditChanged(rotate, 0); }, false, false, {10, 20, 40, 10}, ""},
    };
    for (const ValueCase& c : cases) {
        state.undoList->Clear();
        w->SetSelection({p});
        // Set before the value is typed, since it decides whether the other side scales along.
        ui->actionLock_Aspect->setChecked(c.lockAspect);
        const QByteArray before = Bytes();
        c.type();
        // Checked for the ignored values too, where the box must still be where it started.
        ExpectArrangeBox(p, c.expected, c.what);
        if (QString(c.undoName).isEmpty()) {
            EXPECT_EQ(state.undoList->GetUndoCount(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(state.undoList->GetUndoCount(), 1) << c.what;
        EXPECT_EQ(state.undoList->GetUndoName(), c.undoName) << c.what;
        ExpectUndoRedo(before, c.what);
        // All rows share one box, and the helper leaves the change redone, so this puts the box
        // back for the next row.
        state.undoList->Undo();
    }
    ui->actionLock_Aspect->setChecked(false);

    // A selection without width takes no width.
    state.undoList->Clear();
    w->SetSelection({line});
    // No factor can turn a width of 0 into 50, so the value is ignored and nothing is recorded.
    w->XYControlChanged(size, true, 50);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);

    // 30 degrees on a Y-mirrored device turns the other way.
    w->SetSelection({p});
    w->NumEditChanged(rotate, 30);
    const Point2 plain = p->GetWorldMatrix().Map(p->verts[0].Pos());
    EXPECT_EQ(state.undoList->GetUndoName(), "Rotate Selection");
    // Each turn is undone before the next, so that all three start from the same box and their
    // corners can be compared.
    state.undoList->Undo();
    // The opposite angle without mirroring gives the position that the mirrored turn has to reach.
    w->NumEditChanged(rotate, -30);
    const Point2 back = p->GetWorldMatrix().Map(p->verts[0].Pos());
    state.undoList->Undo();
    Mirror(false, true);
    w->NumEditChanged(rotate, 30);
    const Point2 mirrored = p->GetWorldMatrix().Map(p->verts[0].Pos());
    // Confirms that 30 and -30 degrees end in clearly different places before the mirrored result
    // is compared with one of them.
    EXPECT_GT(std::fabs(plain.x - back.x) + std::fabs(plain.y - back.y), 1.0f);
    EXPECT_NEAR(mirrored.x, back.x, 1e-3);
    EXPECT_NEAR(mirrored.y, back.y, 1e-3);
    Mirror(false, false);
}

} // namespace
