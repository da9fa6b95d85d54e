// The three previewing tool windows as state machines: the Boolean
// Assistant with a stand-in boolean that can fail, the Align Tools Helper
// with an alignment that sometimes records nothing, and Close Paths on real
// open paths. Each takes back only the steps it made, on every rejection.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "document/document.h"
#include "document/pathshape.h"
#include "editing/aligntoolshelper.h"
#include "editing/booleanhelper.h"
#include "editing/closeshapeswidget.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "platform/desktopservices.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_aligntoolshelper.h"
#include "ui_booleanhelper.h"
#include "ui_closeshapeswidget.h"
#include "undo/undolist.h"
#include "undo/undonode.h"

namespace toolhelpers_test {

// A step that changes one number of the test, named after what made it.
class Step : public UndoNode
{
public:
    // Inside the initializer list and the body, target means the parameter, so old reads the
    // caller's number before the body overwrites it. Members initialise in declaration order,
    // which puts old ahead of the assignment in any case.
    Step(int& target, int value, QString name) : target(target), old(target), value(value), name(std::move(name))
    {
        // The change takes effect on construction, before the step reaches the undo list. Redo
        // writes the same absolute value, so running it on an applied step changes nothing.
        target = value;
    }
    QString GetName() const override { return name; }
    // Undo puts back the value seen at construction rather than subtracting a difference, so steps
    // must be undone newest first. With design going 0, 1, 12, undoing the last gives 1 again.
    void Undo() override { target = old; }
    void Redo() override { target = value; }

private:
    // A reference, so the number must outlive any Undo or Redo call. Destroying a step does not
    // touch it, which matters because the fixture destroys design before the state that owns the
    // list.
    int& target;
    int old;
    int value;
    QString name;
};

// Gives every test a fresh document, undo list and preferences. The dialogs are not handed the
// undo list, yet the tests see their effect in this one.
class ToolHelpers : public ::testing::Test
{
protected:
    ToolHelpers()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        // The display unit outlives a single test, and the Close Paths test switches it to inches.
        // Setting it here and again in the destructor keeps the tests independent of their order.
        SetDisplayUnits(0);
    }
    ~ToolHelpers() override { SetDisplayUnits(0); }

    // Builds a path of straight lines and hands it to the document. The returned pointer is
    // borrowed: the document owns the shape.
    PathShape* AddPath(const QVector<Point2>& points, bool closed)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : points)
            path->AddVertex(PathVertex::Line(p));
        const int n = points.size();
        // A closed path gets one more line than an open one, and the modulo leads it back to the
        // first vertex. Three closed points give 0-1, 1-2, 2-0; four open points give 0-1, 1-2,
        // 2-3.
        for (int i = 0; i < (closed ? n : n - 1); ++i)
            path->AddPrim(0, i, (i + 1) % n);
        // Taken before the move, because path is null afterwards.
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), true);
        return raw;
    }
    // The expectations read this list newest first, so "mine" comes last whenever a tool has a
    // step of its own.
    QStringList UndoNames() const { return state.undoList->GetUndoNames(); }

    AppState state;
    int design = 0; // what the stand-in operations change
};

// Walks one dialog through repeat, replace, hover, failure, reset and Escape. The value of design
// tells which operation is in force, since every result carries the same undo name.
TEST_F(ToolHelpers, TheBooleanAssistantShowsOnlyTheLastOperation)
{
    PathShape* a = AddPath({{0, 0}, {10, 0}, {10, 10}}, true);
    PathShape* b = AddPath({{5, 0}, {15, 0}, {15, 10}}, true);
    // The user's own earlier step stays whatever the assistant does.
    state.undoList->Push(std::make_unique<Step>(design, 1, "mine"));
    QVector<QVector<Shape*>> selections;
    QVector<int> calls;
    bool fail = false;
    BooleanHelper::Host host;
    host.setSelection = [&](const QVector<Shape*>& s) { selections.append(s); };
    // The number is the host's operation code, which is not the number Current() reports: Union
    // calls 2 here but reads 1 there. The operation receives no shapes, so the order of the
    // selection is the one thing that tells the operands apart.
    host.booleanOperation = [&](int op) {
        calls.append(op);
        // Returning before the push models a boolean that failed without recording a step.
        if (fail)
            return false;
        state.undoList->Push(std::make_unique<Step>(design, 10 + op, "Weld shapes"));
        return true;
    };
    BooleanHelper dialog({a, b}, host);
    EXPECT_EQ(dialog.windowTitle(), "Boolean Assistant");
    EXPECT_EQ(dialog.size(), QSize(447, 192));
    EXPECT_TRUE(dialog.HoverPreview());
    Ui::BooleanHelper* ui = dialog.Form();

    ui->pbUnion->click();
    ui->pbUnion->click();
    EXPECT_EQ(calls, QVector<int>{2}) << "Union pressed twice applies once";
    EXPECT_TRUE(ui->pbUnion->isChecked());
    EXPECT_EQ(dialog.Current(), 1);

    // Union left design at 12. The dialog has to undo that step before it applies code 1, which
    // gives 10 + 1 = 11 over the user's 1.
    ui->pbIntersection->click();
    EXPECT_EQ(UndoNames(), (QStringList{"Weld shapes", "mine"}));
    EXPECT_EQ(design, 11) << "only the intersection is left";
    EXPECT_FALSE(ui->pbUnion->isChecked());
    EXPECT_TRUE(ui->pbIntersection->isChecked());

    // Emitting the signal directly replaces resting the pointer on the button. This difference is
    // the other one with its operands swapped, hence the selection b, a.
    emit ui->pbDiff2->HoverTrigger();
    EXPECT_EQ(selections.last(), (QVector<Shape*>{b, a}));
    EXPECT_EQ(dialog.Current(), 4);

    // A failing operation leaves nothing applied; the next one must not
    // undo the user's step.
    fail = true;
    // The previous result is taken back before the new operation is tried, so after the failure
    // "mine" is the sole step and no button stays checked.
    ui->pbDiff1->click();
    EXPECT_EQ(dialog.Current(), 0);
    EXPECT_FALSE(ui->pbDiff1->isChecked());
    EXPECT_EQ(UndoNames(), QStringList{"mine"});
    // Nothing is applied now. A Reset that undid the newest step regardless would remove "mine".
    ui->pbReset->click();
    EXPECT_EQ(UndoNames(), QStringList{"mine"});
    fail = false;

    ui->pbUnion->click();
    ui->pbReset->click();
    EXPECT_EQ(UndoNames(), QStringList{"mine"});
    EXPECT_EQ(design, 1);

    // Escape rejects: the result goes, the selection comes back in order.
    ui->pbDiff1->click();
    // The event goes straight to the dialog, so no window has to be shown or focused. QDialog
    // answers Escape with reject().
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &escape);
    EXPECT_EQ(UndoNames(), QStringList{"mine"});
    EXPECT_EQ(selections.last(), (QVector<Shape*>{a, b}));
    EXPECT_EQ(design, 1);
}

TEST_F(ToolHelpers, BooleanHoverNeedsSimpleShapesAndOkKeepsTheResult)
{
    // Closed, 800 points make 800 lines, so the two paths together have 1600. The two triangles of
    // the test before have 6 and do allow the hover preview.
    QVector<Point2> many;
    for (int i = 0; i < 800; ++i)
        many.append(Point2(float(i), float(i % 2)));
    PathShape* a = AddPath(many, true);
    PathShape* b = AddPath(many, true);
    int calls = 0;
    BooleanHelper::Host host;
    host.setSelection = [](const QVector<Shape*>&) {};
    host.booleanOperation = [&](int) {
        ++calls;
        state.undoList->Push(std::make_unique<Step>(design, 5, "Weld shapes"));
        return true;
    };
    BooleanHelper dialog({a, b}, host);
    EXPECT_FALSE(dialog.HoverPreview()) << "1600 prims";
    // The trigger is emitted although the preview is off, to show that the dialog ignores it. The
    // click that follows still has to work, as the limit concerns hovering alone.
    emit dialog.Form()->pbUnion->HoverTrigger();
    EXPECT_EQ(calls, 0);
    dialog.Form()->pbUnion->click();
    EXPECT_EQ(calls, 1);
    dialog.Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    // Accepting leaves the step on the list; the same button click stores the window position in
    // the preferences.
    EXPECT_EQ(UndoNames(), QStringList{"Weld shapes"});
    EXPECT_EQ(state.preferences->BoolHelpPosX, float(dialog.pos().x()));
}

TEST_F(ToolHelpers, BooleanF1OpensItsHelpPageAndShiftKeepsTheDefaultPosition)
{
    PathShape* a = AddPath({{0, 0}, {10, 0}, {10, 10}}, true);
    PathShape* b = AddPath({{5, 0}, {15, 0}, {15, 10}}, true);
    QList<QUrl> opened;
    // SetUrlOpener returns the opener it replaces, which is put back at the end of the test. The
    // replacement records the address, so no browser starts.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    state.preferences->DocumentationSite = "https://docs.example.test/help/";
    state.preferences->BoolHelpPosX = 30;
    state.preferences->BoolHelpPosY = 40;
    // Both callbacks stay empty, which is enough here because no operation button is pressed.
    BooleanHelper::Host host;
    {
        BooleanHelper dialog({a, b}, host);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &f1);
        ASSERT_EQ(opened.size(), 1);
        // The address is the site from the preferences, then the page, then the anchor. The site
        // already ends in a slash.
        EXPECT_EQ(opened[0].toString(), "https://docs.example.test/help/ModifierTools.html#boolean-assistant.html");
        dialog.show();
        EXPECT_EQ(dialog.pos(), QPoint(30, 40));
    }
    // Makes the program see Shift as held without a real keyboard. The second dialog must then
    // ignore the stored 30, 40.
    InputModifiers::SetQuery([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    {
        BooleanHelper dialog({a, b}, host);
        dialog.show();
        // The default position depends on the desktop, so the test can just say what it is not.
        EXPECT_NE(dialog.pos(), QPoint(30, 40));
    }
    InputModifiers::SetQuery({});
    SetUrlOpener(previous);
}

TEST_F(ToolHelpers, AlignmentsReplaceEachOtherAndNeverUndoTheUsersStep)
{
    state.undoList->Push(std::make_unique<Step>(design, 1, "mine"));
    QVector<int> applied;
    // The callback returns nothing, so the dialog cannot be told whether a step was recorded. It
    // has to find out from the undo list.
    AlignToolsHelper dialog([&](int alignment) {
        applied.append(alignment);
        // Align Top finds the shapes aligned already: it records nothing.
        if (alignment != 3)
            state.undoList->Push(std::make_unique<Step>(design, 100 + alignment, "Align"));
    });
    EXPECT_EQ(dialog.windowTitle(), "Align Tools Helper");
    EXPECT_EQ(dialog.size(), QSize(360, 280));
    Ui::AlignToolsHelper* ui = dialog.Form();

    emit ui->pbAlignLeft->HoverTrigger();
    // Left set design to 101. Its step is undone before Right runs, so one "Align" remains and
    // design is 102.
    emit ui->pbAlignRight->HoverTrigger();
    EXPECT_EQ(UndoNames(), (QStringList{"Align", "mine"}));
    EXPECT_EQ(design, 102);
    // Right is in force from the hover already, so the click confirms it without applying it
    // again.
    ui->pbAlignRight->click();
    EXPECT_EQ(applied, (QVector<int>{1, 2})) << "the same button twice changes nothing";

    // Right's step goes and Top adds none. Bottom, pressed next, must not take "mine" for Top's
    // step.
    ui->pbAlignTop->click();
    EXPECT_EQ(UndoNames(), QStringList{"mine"});
    ui->pbAlignBottom->click();
    EXPECT_EQ(UndoNames(), (QStringList{"Align", "mine"}));
    // Takes back Bottom's step and records nothing, so the rejection that follows has nothing of
    // its own to undo.
    ui->pbAlignTop->click();
    dialog.reject();
    EXPECT_EQ(UndoNames(), QStringList{"mine"}) << "a rejection after a step that recorded nothing";
    EXPECT_EQ(design, 1);

    AlignToolsHelper kept([&](int a) { state.undoList->Push(std::make_unique<Step>(design, a, "Align")); });
    kept.Form()->pbAlignCenter->click();
    kept.accept();
    EXPECT_EQ(UndoNames(), (QStringList{"Align", "mine"}));
}

TEST_F(ToolHelpers, CloseShapesFollowsTheSliderAndEveryRejectionUndoes)
{
    // One path whose ends lie 1 mm apart and one exactly on each other.
    PathShape* gap = AddPath({{0, 0}, {20, 0}, {20, 20}, {0, 1}}, false);
    // The last point equals the first but is a vertex of its own, and no line joins them, so the
    // path counts as open and closes even at tolerance 0.
    PathShape* touching = AddPath({{40, 0}, {60, 0}, {60, 20}, {40, 0}}, false);
    // Already closed, so it must not appear in the counts of open shapes.
    PathShape* closed = AddPath({{80, 0}, {90, 0}, {90, 10}}, true);
    state.undoList->Push(std::make_unique<Step>(design, 1, "mine"));
    const QVector<Shape*> selection{gap, touching, closed};

    // The order matters: cancel and escape restore the paths, so the next round finds two open
    // shapes again. Ok keeps them closed and therefore comes last.
    for (const char* how : {"cancel", "escape", "ok"}) {
        SCOPED_TRACE(how);
        CloseShapesWidget dialog(selection);
        Ui::CloseShapesWidget* ui = dialog.Form();
        EXPECT_EQ(dialog.windowTitle(), "Close Paths");
        EXPECT_EQ(ui->lblTolerance->text(), "0.000 mm");
        EXPECT_EQ(ui->lblResults->text(), "Found 2 open shapes, closed 1 shapes, 1 remain");
        // At 2.250 mm the tolerance exceeds the 1 mm gap, so both paths close. The readings fit
        // the square of the slider position over 400: 30 gives 900 / 400 = 2.25, and 20 gives 1 mm
        // further down.
        ui->hsTolerance->setValue(30);
        EXPECT_EQ(ui->lblTolerance->text(), "2.250 mm");
        EXPECT_EQ(ui->lblResults->text(), "Found 2 open shapes, closed 2 shapes, 0 remain");
        ui->hsTolerance->setValue(0);
        ui->hsTolerance->setValue(25);
        // After several slider moves and a change of joining method there is still one "Close
        // Shapes" step, so each change replaces the preview before it.
        ui->rbJoinWithLine->click();
        EXPECT_EQ(UndoNames(), (QStringList{"Close Shapes", "mine"}));
        if (QString(how) == "cancel") {
            ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
        } else if (QString(how) == "escape") {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &escape);
        } else {
            ui->buttonBox->button(QDialogButtonBox::Ok)->click();
            EXPECT_EQ(UndoNames(), (QStringList{"Close Shapes", "mine"}));
            // Skips the checks at the end of the loop, which expect the result to be undone.
            break;
        }
        EXPECT_EQ(UndoNames(), QStringList{"mine"});
        EXPECT_FALSE(gap->IsClosed());
    }

    // Drops the accepted step and "mine", so that the count at the end shows what the last dialog
    // recorded.
    state.undoList->Clear();
    SetDisplayUnits(2);
    CloseShapesWidget inches(QVector<Shape*>{closed});
    inches.Form()->hsTolerance->setValue(20);
    // Position 20 is 1 mm, and 1 / 25.4 = 0.03937.
    EXPECT_EQ(inches.Form()->lblTolerance->text(), "0.03937 in");
    EXPECT_EQ(inches.Form()->lblResults->text(), "Found 0 open shapes, closed 0 shapes, 0 remain");
    // With no open path in the selection the slider changes the label but records no step.
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

} // namespace toolhelpers_test
