// "Cut Optimization Settings", driven offscreen.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include "document/document.h"
#include "foundation/appstate.h"
#include "planning/optimizationsettingsdialog2.h"
#include "platform/desktopservices.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "support/recordingmainwidget.h"

namespace {

// Gives the dialog a fresh document and preferences, and a recording main widget in place of the
// real one. The dialogs take no arguments, so the tests set up state before constructing one and
// look up its widgets by object name; renaming a widget in the form breaks them.
struct OptimizeDialog : ::testing::Test {
    AppState state;
    RecordingMainWidget main{{int(LaserEventId::DocumentModified)}};

    void SetUp() override
    {
        state.preferences = MakeOwned<Preferences>();
        state.document = MakeOwned<Document>();
        state.MainWidget = &main;
    }
    void TearDown() override
    {
        // main is declared after state and so is destroyed first; clearing the pointer keeps state
        // from holding a dead widget.
        state.MainWidget = nullptr;
        // The query outlives the fixture, so a Shift faked by one test would otherwise leak into
        // the next.
        InputModifiers::SetQuery({});
    }
    OptimizeSettings& Doc() { return state.document->optimizeSettings; }
    // Counts the DocumentModified events since main.received was last cleared; the id check leaves
    // out other events, and the comparison adds 0 or 1.
    int Modified() const
    {
        int n = 0;
        for (const auto& r : main.received)
            n += r.id == int(LaserEventId::DocumentModified);
        return n;
    }
    // Reports a missing widget by name before the caller gets to use the pointer.
    template <typename T>
    static T* Find(QDialog& d, const char* name)
    {
        T* w = d.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Click(QDialog& d, const char* name) { QTest::mouseClick(Find<QPushButton>(d, name), Qt::LeftButton); }
    static void Ok(QDialog& d)
    {
        Find<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    }
    // Returns the row texts from top to bottom, so comparing the result checks the order as well
    // as the contents.
    static QStringList Rows(QDialog& d)
    {
        QStringList rows;
        auto* list = Find<QListWidget>(d, "lwOpts");
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }
};

} // namespace

TEST_F(OptimizeDialog, FormOrderButtonsAndRemove)
{
    // The values are row positions, and -1 means not listed: 0, 1, -1 gives Layer, then Group, and
    // no Priority row.
    Doc().byLayer = 0;
    Doc().byGroup = 1;
    Doc().byPriority = -1;
    OptimizationSettingsDialog2 d;
    EXPECT_EQ(d.windowTitle(), "Cut Optimization Settings");
    EXPECT_EQ(d.size(), QSize(483, 403));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(Find<QCheckBox>(d, "cbRemoveOverlaps")->toolTip(), "Automatically remove overlapping cut lines");
    auto* dist = Find<QDoubleSpinBox>(d, "sbOverlapDist");
    EXPECT_EQ(dist->decimals(), 3);
    EXPECT_EQ(dist->suffix(), "mm");
    EXPECT_DOUBLE_EQ(dist->maximum(), 2.0);

    EXPECT_EQ(Rows(d), QStringList({"Order by Layer", "Order by Group"}));
    // Group is already listed, so its button moves it from row 1 to row 0. Priority, clicked next,
    // is not listed yet and goes to the end.
    Click(d, "pbOrderByGroup");
    EXPECT_EQ(Rows(d), QStringList({"Order by Group", "Order by Layer"}));
    Click(d, "pbOrderByPriority");
    EXPECT_EQ(Rows(d), QStringList({"Order by Group", "Order by Layer", "Order by Priority"}));
    EXPECT_EQ(d.Order(), QVector<int>({0, 1, 2}));
    auto* list = Find<QListWidget>(d, "lwOpts");
    // Remove acts on the current row, here Layer. The loop below selects row 0 again before each
    // click for the same reason.
    list->setCurrentRow(1);
    Click(d, "pbRemove");
    EXPECT_EQ(Rows(d), QStringList({"Order by Group", "Order by Priority"}));
    while (list->count()) {
        list->setCurrentRow(0);
        Click(d, "pbRemove");
    }
    Click(d, "pbRemove");  // nothing left: nothing happens
    Ok(d);
    // An emptied list is stored as -1 for each kind. Layer and Group both change from their
    // starting positions, yet Ok sends a single event.
    EXPECT_EQ(Doc().byLayer, -1);
    EXPECT_EQ(Doc().byGroup, -1);
    EXPECT_EQ(Doc().byPriority, -1);
    EXPECT_EQ(Modified(), 1);
}

TEST_F(OptimizeDialog, StateHandlers)
{
    // The dialog reads these flags when it is built, so they are cleared first to give the
    // dependent widgets a known disabled start.
    Doc().byDirection = false;
    Doc().optimalEntryPoint = false;
    Doc().reduceTravel = false;
    Doc().allowReverse = false;
    Doc().removeOverlaps = false;
    OptimizationSettingsDialog2 d;
    auto* direction = Find<QCheckBox>(d, "cbByDirection");
    auto* best = Find<QCheckBox>(d, "cbChooseBestStart");
    auto* corners = Find<QCheckBox>(d, "cbChooseCorners");
    auto* overlaps = Find<QCheckBox>(d, "cbRemoveOverlaps");
    auto* backlash = Find<QCheckBox>(d, "cbHideBacklash");
    const char* radios[] = {"rbTopDown", "rbBottomUp", "rbLeftToRight", "rbRightToLeft"};
    for (const char* r : radios)
        EXPECT_FALSE(Find<QRadioButton>(d, r)->isEnabled()) << r;
    EXPECT_FALSE(corners->isEnabled());
    EXPECT_FALSE(Find<QDoubleSpinBox>(d, "sbOverlapDist")->isEnabled());

    direction->setChecked(true);
    for (const char* r : radios)
        EXPECT_TRUE(Find<QRadioButton>(d, r)->isEnabled()) << r;
    best->setChecked(true);
    EXPECT_TRUE(corners->isEnabled());
    // Leaves this box clear, so the tick found on it further down can only come from
    // cbHideBacklash.
    best->setChecked(false);
    EXPECT_FALSE(corners->isEnabled());
    overlaps->setChecked(true);
    EXPECT_TRUE(Find<QDoubleSpinBox>(d, "sbOverlapDist")->isEnabled());

    const char* four[] = {"cbReduceTravel", "cbChooseBestStart", "cbChooseCorners", "cbChooseBestDirection"};
    backlash->setChecked(true);
    for (const char* b : four) {
        EXPECT_TRUE(Find<QCheckBox>(d, b)->isChecked()) << b;
        EXPECT_FALSE(Find<QCheckBox>(d, b)->isEnabled()) << b;
    }
    // Unticking gives the four boxes back to the user but does not restore their earlier ticks.
    // The corners box is enabled again along with cbChooseBestStart, which stays ticked.
    backlash->setChecked(false);
    for (const char* b : four) {
        EXPECT_TRUE(Find<QCheckBox>(d, b)->isChecked()) << b;
        EXPECT_TRUE(Find<QCheckBox>(d, b)->isEnabled()) << b;
    }
}

TEST_F(OptimizeDialog, DefaultsSetAndReset)
{
    Preferences& p = *state.preferences;
    // These differ from the factory values checked below, so the two kinds of reset can't be
    // confused. Direction 3 selects rbRightToLeft and 0 selects rbTopDown.
    p.Optimize_ByGroup = 0;
    p.Optimize_ByLayer = -1;
    p.Optimize_ByPriority = -1;
    p.Optimize_InnerToOuter = false;
    p.Optimize_WhichDirection = 3;
    OptimizationSettingsDialog2 d;
    auto* inner = Find<QCheckBox>(d, "cbInnerToOuter");

    // Saved defaults, then the factory ones with Shift.
    Click(d, "pbResetToDefaults");
    EXPECT_EQ(Rows(d), QStringList({"Order by Group"}));
    EXPECT_FALSE(inner->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(d, "rbRightToLeft")->isChecked());
    // The reset button asks this query for the modifiers, so Shift can be faked without a real
    // keyboard.
    InputModifiers::SetQuery([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    Click(d, "pbResetToDefaults");
    EXPECT_EQ(Rows(d), QStringList({"Order by Layer", "Order by Priority"}));
    EXPECT_TRUE(inner->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(d, "rbTopDown")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(d, "cbChooseBestDirection")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(d, "cbChooseBestStart")->isChecked());
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(d, "sbOverlapDist")->value(), 0.025);
    EXPECT_EQ(Modified(), 0) << "nothing reaches the document before Ok";

    // Set as Defaults writes the preferences at once, not the document.
    Click(d, "pbOrderByGroup");
    Find<QCheckBox>(d, "cbRemoveOverlaps")->setChecked(true);
    Find<QDoubleSpinBox>(d, "sbOverlapDist")->setValue(0.5);
    // A copy taken before the button is pressed, to compare with the document after reject().
    const OptimizeSettings before = Doc();
    Click(d, "pbSetAsDefaults");
    EXPECT_EQ(p.Optimize_ByGroup, 2) << "a kind not listed is appended";
    EXPECT_EQ(p.Optimize_ByLayer, 0);
    EXPECT_EQ(p.Optimize_ByPriority, 1);
    // The saved 3 is overwritten because the factory reset had moved the dialog to rbTopDown.
    EXPECT_EQ(p.Optimize_WhichDirection, 0);
    EXPECT_TRUE(p.Optimize_InnerToOuter);
    EXPECT_TRUE(p.Optimize_RemoveOverlaps);
    EXPECT_FLOAT_EQ(p.Optimize_OverlapDist, 0.5f);
    d.reject();
    EXPECT_EQ(Doc().byGroup, before.byGroup);
    EXPECT_EQ(Doc().removeOverlaps, before.removeOverlaps);
    EXPECT_EQ(Modified(), 0);
}

TEST_F(OptimizeDialog, OkSendsModifiedOnlyOnChange)
{
    struct Case {
        qint32 layer, group, priority;
        bool tickInner;
        int events;
        qint32 layerAfter;
    };
    // Ok writes row indexes, not the numbers it was given. Layer at 2 with nothing else listed
    // fills one row, is written back as 0, and counts as a change. Layer 0 with Priority 1 fills
    // rows 0 and 1 and comes back equal, so no event is sent unless a box differs.
    const Case cases[] = {
        {0, -1, 1, false, 0, 0},   // positions without gaps come back the same
        {0, 1, 2, false, 0, 0},
        {2, -1, -1, false, 1, 0},  // a lone position 2 comes back as 0
        {0, -1, 1, true, 1, 0},    // a box changed
    };
    for (const Case& c : cases) {
        main.received.clear();
        // Starts from default settings so that the result of the previous case doesn't carry over;
        // the dialog must be built after the positions are set.
        Doc() = OptimizeSettings();
        Doc().byLayer = c.layer;
        Doc().byGroup = c.group;
        Doc().byPriority = c.priority;
        OptimizationSettingsDialog2 d;
        // Toggling changes the box whatever its default is.
        if (c.tickInner)
            Find<QCheckBox>(d, "cbInnerToOuter")->toggle();
        Ok(d);
        EXPECT_EQ(Modified(), c.events) << c.layer << c.group << c.priority << c.tickInner;
        EXPECT_EQ(Doc().byLayer, c.layerAfter);
    }

    // Cancel leaves the document as it was.
    Doc() = OptimizeSettings();
    main.received.clear();
    OptimizationSettingsDialog2 d;
    Click(d, "pbOrderByGroup");
    Find<QCheckBox>(d, "cbInnerToOuter")->toggle();
    Find<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    // These are the defaults: Group not listed and inner to outer on. The click and the toggle
    // above would have altered both.
    EXPECT_EQ(Doc().byGroup, -1);
    EXPECT_TRUE(Doc().innerToOuter);
    EXPECT_EQ(Modified(), 0);
}

TEST_F(OptimizeDialog, F1OpensTheHelpPage)
{
    QList<QUrl> opened;
    // The opener records the address instead of starting a browser, and returns true to report
    // success.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    state.preferences->DocumentationSite = "https://docs.example.invalid/";
    OptimizationSettingsDialog2 d;
    QTest::keyClick(&d, Qt::Key_F1);
    // Put back before the assertions, since a failing ASSERT returns at once and would leave an
    // opener that refers to the local list.
    SetUrlOpener(previous);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toString().startsWith("https://docs.example.invalid/")) << opened[0].toString().toStdString();
    EXPECT_TRUE(opened[0].toString().contains("Optimization")) ;
}
