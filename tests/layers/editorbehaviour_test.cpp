// The layer settings editors' tab, sub-layer, default and galvo behaviour,
// driven through their widgets with the message boxes answered by a
// responder and Shift set through the modifier seam.
#include <QAbstractButton>
#include <QCheckBox>
#include <QListWidget>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>
#include <type_traits>
#include <memory>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/io/cutsettingjson.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "layers/cutsettingedit.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "layers/cutsettingeditgalvo.h"
#include "layers/layersresources.h"
#include "layers/layertablebuilder.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "support/recordingmainwidget.h"

#include "editortestsupport.h"

namespace {

// A missing child is reported with its name, but the null pointer is still returned, because
// gtest's ASSERT macros need a void function. A caller that dereferences the result at once would
// then crash after the message.
template <class T>
T* Named(const QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Reads the texts in their current visual order. Without a tab bar the list is empty, so the
// comparison in the test fails instead of the helper crashing.
QStringList TabLabels(const QWidget& editor)
{
    QStringList labels;
    auto* bar = editor.findChild<QTabBar*>(QStringLiteral("tabCuts"));
    for (int i = 0; bar && i < bar->count(); ++i)
        labels << bar->tabText(i);
    return labels;
}

// Answers message boxes from a queue of button texts ("Yes", "No") and
// records what was asked; an unexpected box fails the test and answers Escape.
class BoxAnswers
{
public:
    // Installs a responder for the lifetime of the object and keeps the one it replaces, so these
    // objects can be nested in scopes. The lambda captures this, which ties the responder to this
    // one address.
    BoxAnswers()
    {
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            asked << call.title;
            // An empty queue is how a test says that no box may appear: the title is still
            // recorded, the failure is added, and Escape lets the editor carry on.
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected box: " << call.title.toStdString();
                return call.escapeButton;
            }
            const QString answer = answers.front();
            answers.pop_front();
            int index = -1;
            // Button texts may carry a mnemonic, so "&Yes" is stripped to "Yes" before it is
            // compared. If no button matches, index stays -1 and the check below fails.
            for (int i = 0; i < call.buttons.size(); ++i)
                if (QString(call.buttons[i]).remove(QLatin1Char('&')) == answer)
                    index = i;
            EXPECT_GE(index, 0) << answer.toStdString();
            return index;
        });
    }
    ~BoxAnswers() { SetMessageBoxResponder(previous); }
    // A copy would restore the responder a second time, while the installed lambda would still
    // point at the first object.
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    std::deque<QString> answers;
    QStringList asked;

private:
    MessageBoxResponder previous;
};

// Three rectangles on layer C05, the second with tabs placed by hand.
class EditorFixture
{
public:
    // Members are destroyed in reverse order: protocol goes before the device it was given, and
    // main goes before state, which is why the destructor clears state.MainWidget first.
    AppState state;
    RecordingMainWidget main;
    DeviceProfile device;
    std::unique_ptr<StandInProtocol> protocol;
    // Borrowed from state.vectorLayers, as the shapes below are borrowed from the document.
    CutSetting* layer = nullptr;
    QVector<Shape*> shapes;

    // The galvo flag decides which capabilities the protocol reports: IsGalvo and
    // SupportsFrequency, or SupportsOverscan. It has to agree with the editor class that the test
    // opens.
    explicit EditorFixture(bool galvo, bool beginner = false)
    {
        InitLayersResources();
        BuildLayerTable();
        state.preferences = MakeOwned<Preferences>();
        state.preferences->SimpleMode = beginner;
        state.document = MakeOwned<Document>();
        state.MainWidget = &main;
        device.Name = "Test laser";
        state.deviceProfile = &device;
        protocol = std::make_unique<StandInProtocol>();
        if (galvo) {
            protocol->answers["IsGalvo"] = true;
            protocol->answers["SupportsFrequency"] = true;
        } else {
            protocol->answers["SupportsOverscan"] = true;
        }
        protocol->SetDeviceProfile(&device);
        // Read after BuildLayerTable has run; an index into the table would have nothing to find
        // before that.
        layer = state.vectorLayers[5].get();
        layer->GetSubLayer().tabsEnabled = true;
        layer->UpdateTabsEnabled();
        layer->manualTabs = true;
        for (int i = 0; i < 3; ++i) {
            auto rect = std::make_unique<RectShape>(10.0f, 5.0f);
            // Puts the 10 wide rectangles at x offsets 0, 30 and 60, so that they do not overlap.
            rect->Translate(Point2{30.0f * float(i), 0.0f});
            rect->layer = layer;
            shapes.append(rect.get());
            state.document->AddShape(std::move(rect), true);
        }
        // Two tabs on the middle shape and none on its neighbours: tests that expect a question
        // about manual tabs depend on these, and those that expect none clear them first.
        shapes[1]->SetTabs({Point2{10.0f, 0.0f}, Point2{-10.0f, 0.0f}}, true);
    }
    ~EditorFixture()
    {
        // The query outlives the fixture unless it is removed, and a test may have installed a
        // lambda that refers to its own local variable.
        InputModifiers::SetQuery({});
        state.MainWidget = nullptr;
    }

    // What the layer list does around the editor: shapes into tab preview
    // (outside Beginner Mode), and out again with the layer's preview ended.
    void Open(CutSettingEditBase& editor)
    {
        // Preview is switched on before SetupLayers, so the editor meets the shapes in the state
        // the layer list would hand over.
        if (!state.preferences->SimpleMode)
            for (Shape* s : shapes)
                s->SetTabPreview(true, true);
        // Opens with a single layer, so row 0 is the one selected. Tests that need two layers call
        // SetupLayers themselves.
        editor.SetupLayers({layer}, 0, protocol.get());
    }
    void Close()
    {
        // Ends the preview without committing the form: an editor that was not closed with OK
        // leaves the layer's own values as they were.
        layer->EndTabPreview();
        for (Shape* s : shapes)
            s->SetTabPreview(false, false);
    }
    // Reads the stored member and not GetTabs, through which the tests look at what a shape shows
    // during preview. Taken before and after an edit, the two lists tell whether a preview leaked
    // into the shapes.
    QVector<QVector<Point2>> OwnTabs() const
    {
        QVector<QVector<Point2>> all;
        for (const Shape* s : shapes)
            all << s->tabs;
        return all;
    }
    QVector<bool> OwnManual() const
    {
        QVector<bool> all;
        for (const Shape* s : shapes)
            all << bool(s->manualTabs);
        return all;
    }
};

// OK as the user presses it: the dialog closes and the form is committed.
void PressOk(QDialog& editor)
{
    // Clicking the real button runs the dialog's own accept path, which fills editedLayers. The
    // ASSERT leaves this helper alone, so callers check the size of editedLayers before they index
    // it.
    auto* box = editor.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Ok)->click();
}

// Exact comparison, without a tolerance: a cancelled edit must not move a tab at all. Sizes are
// compared first to keep the indices in range, and the same tabs in another order count as
// different.
bool SameTabs(const QVector<QVector<Point2>>& a, const QVector<QVector<Point2>>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (int j = 0; j < a[i].size(); ++j)
            if (a[i][j].x != b[i][j].x || a[i][j].y != b[i][j].y)
                return false;
    }
    return true;
}

// The typed suite runs each of its tests once per editor class. kGalvo is derived from the class,
// so the fixture's protocol and the editor under test cannot disagree.
template <class Editor>
class EditorTabs : public ::testing::Test
{
protected:
    static constexpr bool kGalvo = std::is_same_v<Editor, CutSettingEditGalvo>;
};
using BothEditors = ::testing::Types<CutSettingEdit, CutSettingEditGalvo>;
TYPED_TEST_SUITE(EditorTabs, BothEditors);

} // namespace

// Runs two editors on one fixture: the first with no tab anywhere, the second with one tab on the
// middle shape. Clearing must also bring the layer back to manual mode, which is why the second
// part moves to automatic beforehand.
TYPED_TEST(EditorTabs, ClearAllTabsAsksOnlyWhenATabShowsAndMarksTheLayer)
{
    EditorFixture f(TestFixture::kGalvo);
    {
        // No shape shows a tab: nothing is asked, nothing changes.
        f.shapes[1]->SetTabs({}, true);
        TypeParam editor;
        f.Open(editor);
        // No answers are queued, so a box would fail the test by itself; the check on asked states
        // the same thing openly.
        BoxAnswers boxes;
        Named<QPushButton>(editor, "pbClearAllTabs")->click();
        EXPECT_TRUE(boxes.asked.isEmpty());
        EXPECT_FALSE(f.layer->clearTabsRequested);
        f.Close();
    }
    f.shapes[1]->SetTabs({Point2{10.0f, 0.0f}}, true);
    TypeParam editor;
    f.Open(editor);
    // setChecked makes Qt emit toggled but not clicked, so this changes the mode without acting as
    // a user's click on the button.
    Named<QRadioButton>(editor, "rbTabsAuto")->setChecked(true);
    BoxAnswers boxes;
    boxes.answers = {"Yes"};
    Named<QPushButton>(editor, "pbClearAllTabs")->click();
    EXPECT_EQ(boxes.asked, QStringList{"Clear All Tabs"});
    // Checks what each shape shows while the editor is still open, not the stored tabs.
    for (Shape* s : f.shapes)
        EXPECT_TRUE(s->GetTabs(false, false).isEmpty());
    EXPECT_TRUE(Named<QRadioButton>(editor, "rbTabsManual")->isChecked());
    EXPECT_FALSE(Named<QRadioButton>(editor, "rbTabsAuto")->isChecked());
    // Even after Cancel the editor hands over one edited layer here, and comparing it with the
    // live layer must report field 49. The size is asserted first because the next line indexes
    // the list.
    editor.reject();
    ASSERT_EQ(editor.editedLayers.size(), 1);
    EXPECT_TRUE(f.layer->GetChangedFields(editor.editedLayers[0]).contains(49));
    f.Close();
}

TYPED_TEST(EditorTabs, SwitchingToAutomaticAsksOnlyForManualTabsAndNoKeepsManual)
{
    EditorFixture f(TestFixture::kGalvo);
    TypeParam editor;
    f.Open(editor);
    auto* automatic = Named<QRadioButton>(editor, "rbTabsAuto");
    auto* manual = Named<QRadioButton>(editor, "rbTabsManual");
    ASSERT_TRUE(manual->isChecked());
    // A copy by value, because previewTabs is changed in place while the editor is open.
    const CutTabBlock before = f.layer->previewTabs;
    {
        // The block ends the responder before the second half of the test, where a box would be an
        // error.
        BoxAnswers boxes;
        boxes.answers = {"No"};
        // A real mouse click, unlike setChecked, goes through the clicked signal and so reaches
        // the question.
        QTest::mouseClick(automatic, Qt::LeftButton);
        EXPECT_EQ(boxes.asked, QStringList{"Switch to Automatic Tabs"});
    }
    EXPECT_TRUE(manual->isChecked());
    EXPECT_EQ(f.layer->previewTabs.manualTabs, before.manualTabs);
    // After "No" the middle shape must still show both of its hand-placed tabs.
    EXPECT_EQ(f.shapes[1]->GetTabs(false, false).size(), 2);
    f.Close();

    f.shapes[1]->SetTabs({}, true);
    // A fresh editor on the same fixture, now that the one shape with manual tabs has lost them.
    TypeParam quiet;
    f.Open(quiet);
    BoxAnswers none;
    QTest::mouseClick(Named<QRadioButton>(quiet, "rbTabsAuto"), Qt::LeftButton);
    EXPECT_TRUE(none.asked.isEmpty()) << "no manual tabs, no question";
    EXPECT_FALSE(f.layer->previewTabs.manualTabs);
    f.Close();
}

// Starts from a count of 5 above a maximum of 3. The box edited last wins and drags the other
// along: raising the count lifts the maximum, lowering the maximum pulls the count down.
TYPED_TEST(EditorTabs, CountMaximumAndSpacingLimits)
{
    EditorFixture f(TestFixture::kGalvo);
    f.layer->manualTabs = false;
    f.layer->tabsUseSpacing = true;
    f.layer->limitMaxTabs = true;
    f.layer->tabCount = 5;
    f.layer->tabCountMax = 3;
    f.layer->tabSize = 2.0f;
    TypeParam editor;
    f.Open(editor);
    auto* count = Named<QSpinBox>(editor, "sbTabCount");
    auto* max = Named<QSpinBox>(editor, "sbTabCountMax");
    // The box already shows 5, and Qt sends no change signal when the same value is set again.
    // Going to 4 first makes the following 5 a real change, which lifts the maximum to 5.
    count->setValue(4);
    count->setValue(5);
    EXPECT_EQ(f.layer->previewTabs.tabCountMax, 5);
    EXPECT_EQ(max->value(), 5);
    max->setValue(2);
    EXPECT_EQ(f.layer->previewTabs.tabCount, 2);
    EXPECT_EQ(count->value(), 2);
    // The smallest spacing is the tab size plus 1: size 2 gives 3, and size 4 below gives 5.
    EXPECT_DOUBLE_EQ(Named<QDoubleSpinBox>(editor, "sbTabSpacing")->minimum(), 3.0);
    Named<QDoubleSpinBox>(editor, "sbTabSize")->setValue(4.0);
    EXPECT_DOUBLE_EQ(Named<QDoubleSpinBox>(editor, "sbTabSpacing")->minimum(), 5.0);
    EXPECT_EQ(Named<QLabel>(editor, "lblMinTabs")->text(), "Min Tabs");
    f.Close();
}

// Cancel after any of the three actions that change shapes' tabs leaves
// every shape's own tabs as they were, also in Beginner Mode, where the
// layer list puts no shape into preview.
TYPED_TEST(EditorTabs, CancelLeavesEveryShapesTabs)
{
    // Two modes times three actions make six cases, each with its own fixture so that no tab state
    // carries over.
    for (bool beginner : {false, true}) {
        for (int action = 0; action < 3; ++action) {
            SCOPED_TRACE(std::to_string(action) + (beginner ? " beginner" : ""));
            EditorFixture f(TestFixture::kGalvo, beginner);
            // The device's default for C05 has automatic tabs: Reset switches to them.
            auto def = std::make_shared<CutSetting>(*f.layer);
            def->manualTabs = false;
            f.device.DefaultVectorLayers = {def};
            // Recorded before Open, since opening may put the shapes into preview.
            const auto tabs = f.OwnTabs();
            const auto manual = f.OwnManual();
            TypeParam editor;
            f.Open(editor);
            BoxAnswers boxes;
            // One answer per action: with a second question the queue is empty and the case fails.
            boxes.answers = {"Yes"};
            if (action == 0)
                Named<QPushButton>(editor, "pbClearAllTabs")->click();
            else if (action == 1)
                Named<QRadioButton>(editor, "rbTabsAuto")->click();
            else
                Named<QPushButton>(editor, "pbResetToDefault")->click();
            EXPECT_EQ(boxes.asked.size(), 1);
            // The results are dropped. The calls ask the shapes for tabs in the middle of the
            // edit, so that anything worked out then is also covered by the comparison after
            // Cancel.
            for (Shape* s : f.shapes)
                s->GetTabs(false, false);
            editor.reject();
            f.Close();
            EXPECT_TRUE(SameTabs(f.OwnTabs(), tabs));
            EXPECT_EQ(f.OwnManual(), manual);
        }
    }
}

namespace {

// One row gives the sub-layers to start from, one action, and what the dialog must show and
// commit. The vectors types and outputs must be equally long, as the test indexes both by the same
// i.
struct SubRow
{
    const char* what;
    QVector<int> types;        // initial sub-layer types
    QVector<bool> outputs;     // initial outputs
    // Gets the open editor and acts through its widgets alone; a row that tests the opening state
    // passes an empty lambda.
    std::function<void(QWidget&)> action;
    QStringList labels;
    // One entry per tab: true where the tab's text must be red, which marks a pass whose output is
    // off.
    QVector<bool> red;
    // canAdd is checked against both the add and the clone button.
    bool canAdd, canRemove;
    // Compared with the committed sub-layers as a whole, so its length also fixes how many there
    // must be.
    QVector<bool> outputsAfter;
};

// Looks for QAbstractButton, so push buttons, check boxes and radio buttons all work. A missing
// widget fails the test without a crash.
void ClickNamed(QWidget& e, const char* name)
{
    if (auto* b = e.findChild<QAbstractButton*>(QString::fromLatin1(name)))
        b->click();
    else
        ADD_FAILURE() << name;
}

} // namespace

TEST(EditorSubLayers, TableOfActions)
{
    const QVector<int> L{CutType::Line};
    // Eleven is the most sub-layers the dialog allows. The row that starts with ten clicks add
    // twice: the first click makes eleven and disables the button, and a click on a disabled Qt
    // button does nothing.
    const QVector<int> eleven(11, CutType::Line);
    // Builds the expected numbering, so labelsOf(3, "Line") gives "1 Line", "2 Line", "3 Line".
    auto labelsOf = [](int n, const char* type) {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l << QStringLiteral("%1 %2").arg(i).arg(type);
        return l;
    };
    // A label is the number followed by the pass's name, or by its type when it has no name: a
    // fill named "Clean" reads "1 Clean", an unnamed one "1 Fill".
    const SubRow rows[] = {
        {"one unnamed fill", {CutType::Fill}, {true}, [](QWidget&) {}, {"1 Fill"}, {false}, true, false, {true}},
        {"named", {CutType::Fill}, {true},
         [](QWidget& e) { e.findChild<QLineEdit*>("txtSubLayerName")->setText("Clean"); }, {"1 Clean"}, {false}, true,
         false, {true}},
        {"add", L, {true}, [](QWidget& e) { ClickNamed(e, "btnAddSubLayer"); }, {"1 Line", "2 Line"}, {false, false}, true,
         true, {true, true}},
        {"clone a fill", {CutType::Fill}, {true}, [](QWidget& e) { ClickNamed(e, "btnCloneSubLayer"); },
         {"1 Fill", "2 Fill"}, {false, false}, true, true, {true, true}},
        {"add up to eleven", QVector<int>(10, CutType::Line), QVector<bool>(10, true),
         [](QWidget& e) { ClickNamed(e, "btnAddSubLayer"); ClickNamed(e, "btnAddSubLayer"); }, labelsOf(11, "Line"),
         QVector<bool>(11, false), false, true, QVector<bool>(11, true)},
        {"remove from eleven", eleven, QVector<bool>(11, true), [](QWidget& e) { ClickNamed(e, "btnRemoveSubLayer"); },
         labelsOf(10, "Line"), QVector<bool>(10, false), true, true, QVector<bool>(10, true)},
        {"remove the second of two", {CutType::Line, CutType::Fill}, {false, true},
         [](QWidget& e) {
             // The remove button works on the current tab, so the second is selected first. The
             // pass that stays began with its output off, and the row expects it on afterwards: a
             // pass left alone has its output switched on.
             e.findChild<QTabBar*>("tabCuts")->setCurrentIndex(1);
             ClickNamed(e, "btnRemoveSubLayer");
         },
         {"1 Line"}, {false}, true, false, {true}},
        {"output off shows red", {CutType::Line, CutType::Fill}, {true, true},
         [](QWidget& e) { ClickNamed(e, "cbSubOutput"); }, {"1 Line", "2 Fill"}, {true, false}, true, true,
         {false, true}},
    };
    for (const SubRow& r : rows) {
        SCOPED_TRACE(r.what);
        EditorFixture f(false);
        // The rows describe the full list, so the layer's own sub-layer has to go first.
        f.layer->subLayers.clear();
        for (int i = 0; i < r.types.size(); ++i) {
            SubLayer s;
            s.type = r.types[i];
            s.suboutput = r.outputs[i];
            f.layer->subLayers.append(s);
        }
        CutSettingEdit editor;
        f.Open(editor);
        r.action(editor);
        EXPECT_EQ(TabLabels(editor), r.labels);
        auto* bar = Named<QTabBar>(editor, "tabCuts");
        // Stops at the shorter of the two counts; a wrong number of tabs has already been reported
        // by the label comparison.
        for (int i = 0; i < r.red.size() && i < bar->count(); ++i)
            EXPECT_EQ(bar->tabTextColor(i) == QColor(Qt::red), r.red[i]) << i;
        EXPECT_EQ(Named<QWidget>(editor, "btnAddSubLayer")->isEnabled(), r.canAdd);
        EXPECT_EQ(Named<QWidget>(editor, "btnCloneSubLayer")->isEnabled(), r.canAdd);
        EXPECT_EQ(Named<QWidget>(editor, "btnRemoveSubLayer")->isEnabled(), r.canRemove);
        // Counts passes by the end of the label, so a named Line pass would not be counted.
        int lines = 0;
        for (int i = 0; i < bar->count(); ++i)
            lines += bar->tabText(i).endsWith(" Line") ? 1 : 0;
        // The warning belongs to two or more Line passes: the "add" row has two and shows it,
        // "clone a fill" has none and hides it. isHidden is used because the dialog is not shown
        // here, and isVisible would be false for every widget.
        EXPECT_EQ(Named<QWidget>(editor, "lblTabWarning")->isHidden(), lines < 2) << "tab warning";
        PressOk(editor);
        ASSERT_EQ(editor.editedLayers.size(), 1);
        QVector<bool> outputs;
        for (const SubLayer& s : editor.editedLayers[0].subLayers)
            outputs << s.suboutput;
        EXPECT_EQ(outputs, r.outputsAfter);
        f.Close();
    }
}

// Starts with speeds 10, 20, 30 and changes the second to 22. Moving the last tab to the front
// must commit 30, 10, 22, while the numbers in the labels still count up from 1.
TEST(EditorSubLayers, DraggingRenumbersAndKeepsTheMovedValues)
{
    EditorFixture f(false);
    f.layer->subLayers = QVector<SubLayer>(3);
    for (int i = 0; i < 3; ++i)
        f.layer->subLayers[i].speed = float(10 * (i + 1));
    CutSettingEdit editor;
    f.Open(editor);
    auto* bar = Named<QTabBar>(editor, "tabCuts");
    auto* speed = Named<QDoubleSpinBox>(editor, "sbSpeed");
    bar->setCurrentIndex(1);
    // The new speed is typed but not confirmed in any way; the tab change that follows has to
    // store it in the second pass before it loads the third.
    speed->setValue(22);
    bar->setCurrentIndex(2);
    EXPECT_DOUBLE_EQ(speed->value(), 30.0);
    // moveTab sends the same tabMoved signal as a drag with the mouse, and the current tab moves
    // along with it.
    bar->moveTab(2, 0);
    EXPECT_EQ(TabLabels(editor), (QStringList{"1 Line", "2 Line", "3 Line"}));
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(speed->value(), 30.0) << "the moved pass stays on screen";
    // Index 2 now holds what was the second pass, so this also proves that the typed 22 travelled
    // with it.
    bar->setCurrentIndex(2);
    EXPECT_DOUBLE_EQ(speed->value(), 22.0);
    PressOk(editor);
    // A reference into editedLayers, so it is valid while the editor lives and its list is left
    // alone.
    const QVector<SubLayer>& subs = editor.editedLayers[0].subLayers;
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(subs[0].speed, 30.0f);
    EXPECT_EQ(subs[1].speed, 10.0f);
    EXPECT_EQ(subs[2].speed, 22.0f);
    f.Close();
}

TEST(EditorSubLayers, AddingStartsFromTheDevicesDefaultForTheLayer)
{
    EditorFixture f(false);
    auto def = std::make_shared<CutSetting>(*f.layer);
    // Speed and type both differ from the pass already there, so the new pass can be seen to come
    // from the device's default and not from a copy of the current one.
    def->GetSubLayer().speed = 321;
    def->GetSubLayer().type = CutType::Fill;
    f.device.DefaultVectorLayers = {def};
    CutSettingEdit editor;
    f.Open(editor);
    ClickNamed(editor, "btnAddSubLayer");
    EXPECT_EQ(TabLabels(editor), (QStringList{"1 Line", "2 Fill"}));
    EXPECT_DOUBLE_EQ(Named<QDoubleSpinBox>(editor, "sbSpeed")->value(), 321.0);
    f.Close();
}

// Four editors in turn share one device, and each part builds on the default list that the part
// before left behind.
TEST(EditorDefaults, MakeDefaultAndForAll)
{
    EditorFixture f(false);
    auto other = std::make_shared<CutSetting>(*f.state.vectorLayers[2]);
    auto old5 = std::make_shared<CutSetting>(*f.layer);
    f.device.DefaultVectorLayers = {old5, other};
    // With the test's own reference dropped, the device's list is what keeps the old default
    // alive. The weak pointer can then show that replacing the default releases it.
    std::weak_ptr<CutSetting> watchOld = old5;
    old5.reset();
    {
        CutSettingEdit editor;
        f.Open(editor);
        Named<QDoubleSpinBox>(editor, "sbSpeed")->setValue(123);
        // Make Default must go through without a question, so no answer is queued.
        BoxAnswers none;
        ClickNamed(editor, "pbMakeDefault");
        f.Close();
    }
    ASSERT_EQ(f.device.DefaultVectorLayers.size(), 2);
    // The old default is taken out and the new one appended: {old5, other} becomes {other, new},
    // which moves other to the front.
    EXPECT_EQ(f.device.DefaultVectorLayers[0], other);
    EXPECT_EQ(f.device.DefaultVectorLayers[1]->name, "C05");
    EXPECT_EQ(f.device.DefaultVectorLayers[1]->GetSubLayer().speed, 123.0f);
    EXPECT_TRUE(watchOld.expired());

    // The list holds shared pointers, so comparing it finds even a default that was replaced by an
    // equal one.
    const CutSettingList before = f.device.DefaultVectorLayers;
    {
        CutSettingEdit editor;
        f.Open(editor);
        BoxAnswers boxes;
        boxes.answers = {"No"};
        ClickNamed(editor, "pbMakeDefaultForAll");
        EXPECT_EQ(boxes.asked, QStringList{"Make Default for All Layers"});
        f.Close();
    }
    EXPECT_EQ(f.device.DefaultVectorLayers, before) << "No changes nothing";
    {
        CutSettingEdit editor;
        f.Open(editor);
        Named<QDoubleSpinBox>(editor, "sbSpeed")->setValue(77);
        BoxAnswers boxes;
        boxes.answers = {"Yes"};
        ClickNamed(editor, "pbMakeDefaultForAll");
        f.Close();
    }
    int cutLayers = 0;
    // Tool layers are left out of the check, as a cutting speed for all layers is not expected of
    // them.
    for (const auto& s : f.device.DefaultVectorLayers)
        if (!s->IsTool()) {
            ++cutLayers;
            EXPECT_EQ(s->GetSubLayer().speed, 77.0f);
        }
    // Keeps the loop above from passing on a short or empty list, where there would be little or
    // nothing to compare.
    EXPECT_GE(cutLayers, 30);

    // Without a device both buttons do nothing.
    f.state.deviceProfile = nullptr;
    // The device can be reached through the application state and through the protocol, so both
    // links are cut.
    f.protocol->SetDeviceProfile(nullptr);
    // The device object itself is still there, so its list can show that neither button wrote to
    // it.
    const CutSettingList kept = f.device.DefaultVectorLayers;
    CutSettingEdit editor;
    f.Open(editor);
    BoxAnswers none;
    ClickNamed(editor, "pbMakeDefault");
    ClickNamed(editor, "pbMakeDefaultForAll");
    EXPECT_TRUE(none.asked.isEmpty());
    EXPECT_EQ(f.device.DefaultVectorLayers, kept);
    f.Close();
}

// The device's default is used in one case out of four: a device is present and Shift is up. With
// Shift held, or without a device, the layer goes back to its built-in name and speed.
TEST(EditorDefaults, ResetWithAndWithoutShiftAndDevice)
{
    struct Row { bool device; bool shift; const char* name; double speed; };
    // Taken from a fresh SubLayer, so the test follows the built-in default if that changes.
    const double builtIn = SubLayer().speed;
    for (const Row& r : {Row{true, false, "Five", 250.0}, Row{true, true, "C05", builtIn},
                         Row{false, false, "C05", builtIn}, Row{false, true, "C05", builtIn}}) {
        SCOPED_TRACE(std::string(r.device ? "device" : "none") + (r.shift ? " shift" : ""));
        EditorFixture f(false);
        auto def = std::make_shared<CutSetting>(*f.layer);
        // A name and speed found nowhere else in the test, so the result tells which default was
        // used.
        def->name = "Five";
        def->GetSubLayer().speed = 250;
        f.device.DefaultVectorLayers = {def};
        if (!r.device) {
            f.state.deviceProfile = nullptr;
            f.protocol->SetDeviceProfile(nullptr);
        }
        // The lambda refers to r, which lives as long as the loop; the fixture removes the query
        // at the end of each round.
        InputModifiers::SetQuery([&r] { return r.shift ? Qt::ShiftModifier : Qt::NoModifier; });
        f.layer->name = "mine";
        CutSettingEdit editor;
        f.Open(editor);
        // Leaves an edit in the form that the reset has to overwrite.
        Named<QDoubleSpinBox>(editor, "sbSpeed")->setValue(9);
        BoxAnswers boxes;
        // The number of questions is not checked here; an answer left in the queue does no harm.
        boxes.answers = {"Yes", "Yes"};
        ClickNamed(editor, "pbResetToDefault");
        EXPECT_DOUBLE_EQ(Named<QDoubleSpinBox>(editor, "sbSpeed")->value(), r.speed);
        PressOk(editor);
        EXPECT_EQ(editor.editedLayers[0].name, r.name);
        f.Close();
    }
}

namespace {

// An image layer in 3D Sliced mode with the cleanup pass on.
void MakeSlicedImage(CutSetting& layer)
{
    // Holds the image pass alone. The cleanup pass is not in the list yet: the editor shows it as
    // a second tab because cleanupPass is set.
    layer.subLayers = QVector<SubLayer>(1);
    layer.subLayers[0].type = CutType::Image;
    layer.ditherMode = ImageMode::Slice3D;
    layer.cleanupPass = true;
}

} // namespace

// Values beyond the limits come first: a speed of 6000 is cut to the device's 5000 and OK commits
// the cut value. The second half follows the timing boxes as the override is switched off and on
// again.
TEST(GalvoEditor, SpeedFrequencyAndTimingsFollowTheDevice)
{
    EditorFixture f(true);
    f.device.SetFloat("MaxSpeed", 5000);
    // Differs from the layer's own 111, so the box shows which of the two sources it reads.
    f.device.SetInt("Default_LaserOn_TC", 150);
    f.device.SetFloat("Default_JumpSpeed", 3000);
    f.layer->GetSubLayer().speed = 6000;
    f.layer->GetSubLayer().frequency = 100000;
    f.layer->GetSubLayer().OverrideGalvoTimings = true;
    f.layer->GetSubLayer().LaserOn_TC = 111;
    CutSettingEditGalvo editor;
    f.Open(editor);
    EXPECT_DOUBLE_EQ(Named<QDoubleSpinBox>(editor, "sbSpeed")->value(), 5000.0);
    EXPECT_DOUBLE_EQ(Named<QDoubleSpinBox>(editor, "sbFrequency")->value(), 80.0);
    auto* laserOn = Named<QSpinBox>(editor, "sbLaserOnTC");
    auto* overrideBox = Named<QCheckBox>(editor, "cbOverrideTiming");
    EXPECT_EQ(laserOn->value(), 111);
    EXPECT_TRUE(laserOn->isEnabled());
    laserOn->setValue(222);
    // Switching the override off locks the box and shows the device's 150, but the typed 222 must
    // be kept somewhere for the way back.
    overrideBox->click();
    EXPECT_FALSE(laserOn->isEnabled());
    EXPECT_EQ(laserOn->value(), 150) << "the device's default";
    EXPECT_EQ(Named<QSpinBox>(editor, "sbJumpSpeed")->value(), 3000);
    EXPECT_EQ(Named<QSpinBox>(editor, "sbLaserOffTC")->value(), SubLayer().LaserOff_TC)
        << "a missing key shows the field's default";
    overrideBox->click();
    EXPECT_EQ(laserOn->value(), 222) << "what was typed was kept";
    PressOk(editor);
    EXPECT_EQ(editor.editedLayers[0].GetSubLayer().speed, 5000.0f);
    EXPECT_EQ(editor.editedLayers[0].GetSubLayer().LaserOn_TC, 222);
    f.Close();
}

// Switching the override off would normally show the device's timings. With no device there is
// nothing to show, so the box must stay at 111 and not drop to a default.
TEST(GalvoEditor, WithoutADeviceTheTimingBoxesKeepTheirValues)
{
    EditorFixture f(true);
    f.state.deviceProfile = nullptr;
    f.protocol->SetDeviceProfile(nullptr);
    f.layer->GetSubLayer().OverrideGalvoTimings = true;
    f.layer->GetSubLayer().LaserOn_TC = 111;
    CutSettingEditGalvo editor;
    f.Open(editor);
    Named<QCheckBox>(editor, "cbOverrideTiming")->click();
    EXPECT_EQ(Named<QSpinBox>(editor, "sbLaserOnTC")->value(), 111);
    f.Close();
}

TEST(GalvoEditor, HideTimingsSurvivesARowSwitch)
{
    EditorFixture f(true);
    CutSettingEditGalvo editor;
    // Does by hand what Open does, because the palette needs a second row and Open passes one
    // layer.
    if (!f.state.preferences->SimpleMode)
        for (Shape* s : f.shapes)
            s->SetTabPreview(true, true);
    editor.SetupLayers({f.layer, f.state.vectorLayers[6].get()}, 0, f.protocol.get());
    auto* pane = Named<QStackedWidget>(editor, "swTypePane");
    auto* button = Named<QPushButton>(editor, "pbEditTiming");
    button->click();
    EXPECT_EQ(pane->currentIndex(), 3);
    EXPECT_EQ(button->text(), "Hide Timings");
    // Selecting another layer refreshes the form, which picks a page by the layer's type. The open
    // timing page has to survive that, and the second click on the button then returns to page 0.
    Named<QListWidget>(editor, "lwPalette")->setCurrentRow(1);
    EXPECT_EQ(pane->currentIndex(), 3);
    button->click();
    EXPECT_EQ(pane->currentIndex(), 0);
    EXPECT_EQ(button->text(), "Show Timings");
    f.Close();
}

TEST(GalvoEditor, CleanupPassOfASlicedImage)
{
    EditorFixture f(true);
    MakeSlicedImage(*f.layer);
    CutSettingEditGalvo editor;
    f.Open(editor);
    auto* bar = Named<QTabBar>(editor, "tabCuts");
    EXPECT_EQ(TabLabels(editor), (QStringList{"1 3D Slice", "2 Cleanup"}));
    // Isolated widgets have no real geometry until they are shown and laid out, so the dialog is
    // shown and the events processed before the height is read.
    editor.show();
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 10) << "the tabs added at the end of the refresh take their room";
    // The box starts checked because the layer has its cleanup pass on, so this click switches it
    // off and leaves a single pass, for which the tab bar is hidden.
    Named<QCheckBox>(editor, "cbEnableCleanUpPass")->click();
    EXPECT_TRUE(bar->isHidden());
    PressOk(editor);
    const QVector<SubLayer>& subs = editor.editedLayers[0].subLayers;
    // Switching the pass off clears its output and keeps the sub-layer with its values, so the
    // committed list still has two entries.
    ASSERT_EQ(subs.size(), 2) << "the pass is kept";
    EXPECT_FALSE(subs[1].suboutput);
    EXPECT_TRUE(subs[1].isCleanup);
    EXPECT_EQ(subs[1].type, int(CutType::Fill));
    f.Close();
}

// The cleanup pass's words and hidden widgets belong to it alone: a Fill
// pass shown later in the same dialog gets the form's words and its widgets
// back, except what Beginner Mode hides.
TEST(GalvoEditor, CleanupTextsAreSetBackForOtherPasses)
{
    for (bool beginner : {false, true}) {
        SCOPED_TRACE(beginner ? "beginner" : "full");
        EditorFixture f(true, beginner);
        MakeSlicedImage(*f.layer);
        CutSetting* fill = f.state.vectorLayers[6].get();
        fill->GetSubLayer().type = CutType::Fill;
        CutSettingEditGalvo editor;
        // Opens on row 1, the fill, so the form's own words can be read before the cleanup pass
        // has replaced them.
        editor.SetupLayers({f.layer, fill}, 1, f.protocol.get());
        auto* flood = Named<QCheckBox>(editor, "cbFloodFill");
        auto* passes = Named<QLabel>(editor, "lblNumPasses_Scan");
        const QString floodText = flood->text();
        const QString passesText = passes->text();
        // If the cleanup words were already showing, the comparison at the end would compare them
        // with themselves and prove nothing.
        ASSERT_NE(floodText, "Clean whole image");
        auto* palette = Named<QListWidget>(editor, "lwPalette");
        // Two steps lead to the cleanup pass: first the sliced image layer, then its second tab.
        palette->setCurrentRow(0);
        Named<QTabBar>(editor, "tabCuts")->setCurrentIndex(1);
        EXPECT_EQ(flood->text(), "Clean whole image");
        EXPECT_EQ(passes->text(), "Clean after # passes");
        EXPECT_TRUE(Named<QWidget>(editor, "sbRampLength")->isHidden());
        palette->setCurrentRow(1);
        EXPECT_EQ(flood->text(), floodText);
        EXPECT_EQ(passes->text(), passesText);
        // These widgets come back in both modes, while those in the next loop stay hidden when
        // Beginner Mode is on.
        for (const char* name : {"lineRamp", "lblRampLength", "sbRampLength", "cbWobble_Scan", "sbDotWidth_Scan"})
            EXPECT_FALSE(Named<QWidget>(editor, name)->isHidden()) << name;
        for (const char* name : {"line", "rbIndependent", "rbMergeGroups", "rbMergeAll"})
            EXPECT_EQ(Named<QWidget>(editor, name)->isHidden(), beginner) << name;
        f.Close();
    }
}

// The sign alone picks the word: a kerf above 0 is "Outward" and below 0 "Inward", a Z offset
// above 0 is "In" and below 0 "Out". Zero has a word of its own for each.
TEST(EditorIndicators, LabelsFollowTheValues)
{
    EditorFixture f(false);
    CutSettingEdit editor;
    f.Open(editor);
    auto* kerf = Named<QDoubleSpinBox>(editor, "sbKerf");
    auto* kerfDir = Named<QLabel>(editor, "lblKerfDir");
    kerf->setValue(0.0);
    EXPECT_EQ(kerfDir->text(), "(off)");
    kerf->setValue(0.1);
    EXPECT_EQ(kerfDir->text(), "Outward");
    kerf->setValue(-0.1);
    EXPECT_EQ(kerfDir->text(), "Inward");
    auto* z = Named<QDoubleSpinBox>(editor, "sbZOffset");
    z->setValue(-1);
    EXPECT_EQ(Named<QLabel>(editor, "lblZOffsetDir")->text(), "Out");
    z->setValue(0);
    EXPECT_EQ(Named<QLabel>(editor, "lblZOffsetDir")->text(), "(none)");
    z->setValue(1);
    EXPECT_EQ(Named<QLabel>(editor, "lblZOffsetDir")->text(), "In");
    f.Close();
}

// The distance follows from speed and percentage: 2.5 percent of 100 is 2.50 mm. In inches that is
// 2.5 / 25.4, about 0.098, shown as 0.10.
TEST(EditorIndicators, OverscanDistanceOfAFill)
{
    EditorFixture f(false);
    f.layer->GetSubLayer().type = CutType::Fill;
    f.layer->GetSubLayer().speed = 100;
    f.layer->GetSubLayer().overscan = true;
    f.layer->GetSubLayer().overscanPercent = 2.5f;
    CutSettingEdit editor;
    f.Open(editor);
    EXPECT_EQ(Named<QLabel>(editor, "lblOverscanSuffix")->text(), "2.50 mm");
    // Uses the type's value as the row of the combo box, so the order of its entries has to match
    // the CutType values.
    Named<QComboBox>(editor, "cbCutMode")->setCurrentIndex(CutType::OffsetFill);
    EXPECT_TRUE(Named<QLabel>(editor, "lblOverscanSuffix")->text().isEmpty());
    f.Close();

    SetDisplayUnits(2);  // inches, inches per second
    // The layer is still a plain fill here, because the first editor's change to Offset Fill was
    // not confirmed with OK.
    CutSettingEdit inches;
    f.Open(inches);
    EXPECT_EQ(Named<QLabel>(inches, "lblOverscanSuffix")->text(), "0.10 in");
    f.Close();
    // The unit is a global setting and would change what later tests in the same process read, so
    // it is set back.
    SetDisplayUnits(0);
}

// Pictures of the indicator pages to look at, beside the form shots: in the
// folder KX_FORM_SHOTS names, else in a temporary folder that goes with the
// test (never in the folder ctest runs in).
TEST(EditorShots, IndicatorPages)
{
    // Declared for the whole test, since the folder is deleted with this object and the pictures
    // are written into it.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QString folder = qEnvironmentVariable("KX_FORM_SHOTS");
    if (folder.isEmpty())
        folder = scratch.filePath(QStringLiteral("editor-forms"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Shows the dialog and lets pending events run before the grab, so the layout is finished.
    // What is checked is that the file could be saved; how the page looks is left to a person.
    auto shoot = [&folder](QDialog& d, const char* name) {
        d.show();
        QApplication::processEvents();
        const QString file = QStringLiteral("%1/%2.png").arg(folder, QLatin1String(name));
        EXPECT_TRUE(d.grab().save(file)) << file.toStdString();
        d.hide();
    };
    {
        EditorFixture f(false);
        f.device.MirrorX = true;
        SubLayer& s = f.layer->GetSubLayer();
        s.type = CutType::Fill;
        s.angle = 45;
        s.bidir = true;
        s.crossHatch = true;
        CutSettingEdit editor;
        f.Open(editor);
        shoot(editor, "indicators-gantry-fill-45-crosshatch-mirrorx");
        f.Close();
    }
    {
        EditorFixture f(false);
        f.layer->GetSubLayer().type = CutType::Image;
        f.layer->ditherMode = ImageMode::Halftone;
        f.layer->cellsPerInch = 10;
        CutSettingEdit editor;
        f.Open(editor);
        shoot(editor, "indicators-gantry-halftone-10-cells");
        f.Close();
    }
    {
        EditorFixture f(true);
        MakeSlicedImage(*f.layer);
        CutSettingEditGalvo editor;
        f.Open(editor);
        shoot(editor, "indicators-galvo-3d-sliced-cleanup");
        // The second picture is of the same editor, with the timing page switched in.
        Named<QPushButton>(editor, "pbEditTiming")->click();
        shoot(editor, "indicators-galvo-timing-page");
        f.Close();
    }
}

TEST(EditorDefaults, UnlinkKeepsTheLibraryValues)
{
    EditorFixture f(false);
    f.state.cutLibrary = MakeOwned<CutLibrary>();
    CutSetting libraryValues(*f.layer);
    libraryValues.GetSubLayer().speed = 444;
    const CutLibraryEntry* entry =
        f.state.cutLibrary->AddEntry("Plywood", 3.0f, "Cut", QString(), libraryValues, false);
    f.layer->LinkPath = entry->GetLinkPath();
    // The layer's own 12 differs from the library's 444, so the value on screen tells where it
    // came from.
    f.layer->GetSubLayer().speed = 12;
    CutSettingEdit editor;
    f.Open(editor);
    auto* label = Named<QLabel>(editor, "lblLinkPath");
    auto* unlink = Named<QPushButton>(editor, "pbUnlink");
    auto* speed = Named<QDoubleSpinBox>(editor, "sbSpeed");
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(label->text().startsWith("Linked to: Plywood"));
    EXPECT_FALSE(unlink->isHidden());
    EXPECT_DOUBLE_EQ(speed->value(), 444.0);
    EXPECT_FALSE(speed->isEnabled()) << "linked values are locked";
    // Unlinking has to copy the library's values into the layer: the speed box is unlocked and
    // still reads 444, where falling back to the layer's stored speed would show 12.
    unlink->click();
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_TRUE(unlink->isHidden());
    EXPECT_TRUE(speed->isEnabled());
    EXPECT_DOUBLE_EQ(speed->value(), 444.0);
    PressOk(editor);
    // An empty path is what marks the committed layer as no longer linked; its speed must hold
    // without the library.
    EXPECT_TRUE(editor.editedLayers[0].LinkPath.isEmpty());
    EXPECT_EQ(editor.editedLayers[0].GetSubLayer().speed, 444.0f);
    f.Close();
}
