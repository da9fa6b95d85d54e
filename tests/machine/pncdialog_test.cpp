// The Print and Cut wizard: the page the targets call for, Enter on the
// step that is due, the jog to where the selection lies on the sheet, and
// every button reaching its main-window action.

#include "machine/pncdialog.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The main window's side: targets that the Set and Reset steps change as the
// real actions would, and a log of the actions called.
struct WizardWindow
{
    PnCDialog::TargetState state;
    std::optional<QRectF> selection;
    QStringList calls;
    std::vector<QPointF> moves;

    // Each callback captures `this`, so the window has to outlive the dialog that holds them and
    // must stay at one address; the tests declare it before the dialog for that reason.
    PnCDialog::Actions Actions()
    {
        PnCDialog::Actions a;
        a.setFirstTarget = [this] {
            calls << "first";
            state.firstValid = true;
        };
        a.setSecondTarget = [this] {
            calls << "second";
            // The second target depends on the first: calling this on a fresh window logs "second"
            // but leaves the flag false.
            state.secondValid = state.firstValid;
        };
        a.alignScaled = [this] { calls << "scaled"; };
        a.alignUnscaled = [this] { calls << "unscaled"; };
        a.reset = [this] {
            calls << "reset";
            state = PnCDialog::TargetState();
        };
        a.targets = [this] { return state; };
        a.selectionBounds = [this] { return selection; };
        a.moveTo = [this](QPointF& p) { moves.push_back(p); };
        return a;
    }
};

// findChild gives null when no button has that object name, and the callers use the result
// unchecked, so a button renamed in the form crashes the test.
QPushButton* WizardButton(PnCDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

TEST(PnCWizard, PageFollowsTheTargets)
{
    struct Case
    {
        bool first;
        bool second;
        int current;
        int page;
    };
    // With neither target set the page is 0 even when coming from page 2. A second target without
    // a first is the odd state: there the current page is kept, whether 0, 1 or 2.
    const Case cases[] = {
        {false, false, 2, 0}, {true, false, 0, 1}, {true, true, 0, 2},
        {false, true, 1, 1},  {false, true, 2, 2}, {false, true, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PnCDialog::PageFor(c.first, c.second, c.current), c.page)
            << c.first << c.second << " from page " << c.current;

    // The dialog opens on the page of the targets it finds.
    for (const Case& c : cases) {
        WizardWindow window;
        window.state.firstValid = c.first;
        window.state.secondValid = c.second;
        PnCDialog dialog(window.Actions());
        // A new dialog starts from page 0, so the rows with a second target but no first, whose
        // answer depends on the current page, must give 0. For the other rows the page follows
        // from the targets alone.
        EXPECT_EQ(dialog.CurrentPage(), c.first || !c.second ? c.page : 0) << c.first << c.second;
    }
}

TEST(PnCWizard, EnterSetsTheTargetThatIsDueAndResetStartsOver)
{
    WizardWindow window;
    PnCDialog dialog(window.Actions());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.CurrentPage(), 0);
    EXPECT_TRUE(WizardButton(dialog, "pbSetFirst")->isDefault());

    // The key goes to the dialog and not to a button, so it is the default button that gets
    // pressed.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(window.calls, QStringList({"first"}));
    EXPECT_EQ(dialog.CurrentPage(), 1);
    EXPECT_TRUE(WizardButton(dialog, "pbSetSecond")->isDefault());

    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(window.calls, QStringList({"first", "second"}));
    EXPECT_EQ(dialog.CurrentPage(), 2);

    WizardButton(dialog, "pbReset")->click();
    EXPECT_EQ(window.calls.last(), "reset");
    EXPECT_FALSE(window.state.firstValid || window.state.secondValid);
    EXPECT_EQ(dialog.CurrentPage(), 0);
    EXPECT_TRUE(WizardButton(dialog, "pbSetFirst")->isDefault());
}

TEST(PnCWizard, AlignButtonsCallTheirActionAndClose)
{
    // A click closes the dialog, so each button gets its own window and dialog, with both targets
    // valid to land on page 2.
    for (const char* button : {"pbAlignOutput", "pbAlignOutputNoSC"}) {
        WizardWindow window;
        window.state.firstValid = window.state.secondValid = true;
        PnCDialog dialog(window.Actions());
        dialog.show();
        ASSERT_EQ(dialog.CurrentPage(), 2);
        WizardButton(dialog, button)->click();
        EXPECT_EQ(window.calls, QStringList({QString::fromLatin1(button) == "pbAlignOutput" ? "scaled" : "unscaled"}));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST(PnCWizard, JogToSelectionMovesByTheFirstTargetsOffset)
{
    WizardWindow window;
    window.state.firstValid = true;
    // The offset from design to machine is (15 - 10, 17 - 20) = (5, -3), which the jog must add to
    // its goal.
    window.state.firstCentre = QPointF(10, 20);
    window.state.firstMachine = QPointF(15, 17);
    PnCDialog dialog(window.Actions());
    ASSERT_EQ(dialog.CurrentPage(), 1);

    WizardButton(dialog, "pbJogToSel")->click();
    EXPECT_TRUE(window.moves.empty()) << "nothing selected: no move";

    window.selection = QRectF(40, 50, 20, 10);
    WizardButton(dialog, "pbJogToSel")->click();
    ASSERT_EQ(window.moves.size(), 1u);
    // The selection's centre is (40 + 20 / 2, 50 + 10 / 2) = (50, 55), so with the offset the head
    // goes to (55, 52).
    EXPECT_DOUBLE_EQ(window.moves[0].x(), 50 + 5);
    EXPECT_DOUBLE_EQ(window.moves[0].y(), 55 - 3);
    EXPECT_EQ(dialog.CurrentPage(), 1) << "the page stays";
}
