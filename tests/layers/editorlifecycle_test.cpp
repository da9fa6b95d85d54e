// The layer settings editors' lifecycle and visibility: opening on copies,
// switching layers, a linked layer, the DPI question on OK, F1, and which
// widgets each machine shows and enables.
#include "editortestsupport.h"

#include "document/cuttypes.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "platform/desktopservices.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>

#include <functional>
#include <vector>

namespace {

class Lifecycle : public EditorTest
{
protected:
    QStringList asked;
    // Scripted replies, used up from the front, where true presses Yes. Once the list is empty,
    // every further question gets No.
    QList<bool> answers;
    MessageBoxResponder previous;

    void SetUp() override
    {
        EditorTest::SetUp();
        // The title is recorded before any reply is chosen, so asked also lists questions that had
        // no scripted answer.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            asked << call.title;
            const bool yes = !answers.isEmpty() && answers.takeFirst();
            // Picks the first button whose text contains the wanted word, so "&Yes" or "Yes,
            // continue" would also match. A box without such a button falls through to its escape
            // button.
            for (int i = 0; i < call.buttons.size(); ++i)
                if (call.buttons[i].contains(yes ? "Yes" : "No"))
                    return i;
            return call.escapeButton;
        });
    }
    void TearDown() override
    {
        // The installed responder captures this, so it has to be replaced before the fixture is
        // destroyed. Otherwise a later message box would call into a dead object.
        SetMessageBoxResponder(previous);
        EditorTest::TearDown();
    }
};

CutSetting NamedLayer(const char* name, float speed)
{
    CutSetting s;
    s.name = QString::fromLatin1(name);
    s.subLayers[0].speed = speed;
    return s;
}

TEST_F(Lifecycle, OpensOnCopiesAndKeepsEditsAcrossRows)
{
    auto protocol = EveryOptionGantry();
    CutSetting a = NamedLayer("A", 10), b = NamedLayer("B", 20), c = NamedLayer("C", 30);
    CutSettingEdit editor;
    // The second argument is the row to start on: index 1 of three layers selects B.
    editor.SetupLayers({&a, &b, &c}, 1, protocol.get());
    auto* palette = Child<QListWidget>(editor, "lwPalette");
    EXPECT_EQ(palette->count(), 3);
    EXPECT_EQ(palette->currentRow(), 1);
    EXPECT_EQ(Child<QLineEdit>(editor, "leLayerName")->text(), "B");

    Type(editor, "sbSpeed", "25");
    // Leaving row 1 and coming back forces the form to be refilled, so the 25 read afterwards must
    // have been stored by the editor and not merely left in the box.
    palette->setCurrentRow(2);
    EXPECT_EQ(Child<QLineEdit>(editor, "leLayerName")->text(), "C");
    palette->setCurrentRow(1);
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(editor, "sbSpeed")->value(), 25.0);
    PressOk(editor);
    ASSERT_EQ(editor.editedLayers.size(), 3);
    EXPECT_FLOAT_EQ(editor.editedLayers[1].subLayers[0].speed, 25.0f);
    // Result and source are compared on purpose: the copy in editedLayers holds 25 while b still
    // holds 20, so a caller has to copy the result back itself.
    EXPECT_FLOAT_EQ(b.subLayers[0].speed, 20.0f) << "the layer itself waits for the caller";

    CutSettingEdit library;
    library.SetupLibraryEntry(&a, protocol.get());
    EXPECT_TRUE(Child<QListWidget>(library, "lwPalette")->isHidden());
}

TEST_F(Lifecycle, ALinkedLayerShowsTheLibraryUnderItsOwnName)
{
    state.cutLibrary = MakeOwned<CutLibrary>();
    CutSetting source;
    source.subLayers[0].speed = 40.0f;
    source.name = QStringLiteral("Oak cut");
    CutSetting layer = NamedLayer("Mine", 90);
    // Speed, name and priority are given values that tell the two sources apart. The entry has
    // speed 40 and the name "Oak cut", the layer has speed 90, the name "Mine" and priority 4. The
    // editor must show 40 from the entry but keep "Mine" and 4 from the layer.
    layer.priority = 4;
    layer.LinkPath = state.cutLibrary->AddEntry("Oak", 3, "cut", QString(), source, false)->GetLinkPath();
    auto protocol = EveryOptionGantry();
    for (bool galvo : {false, true}) {
        SCOPED_TRACE(galvo ? "galvo" : "gantry");
        // Declared before the editor, so it is destroyed after it and the raw pointer given to
        // SetupLayers stays valid for the editor's whole life.
        auto galvoProtocol = EveryOptionGalvo();
        std::unique_ptr<CutSettingEditBase> editor;
        if (galvo)
            editor = std::make_unique<CutSettingEditGalvo>();
        else
            editor = std::make_unique<CutSettingEdit>();
        editor->SetupLayers({&layer}, 0, galvo ? galvoProtocol.get() : protocol.get());
        EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*editor, "sbSpeed")->value(), 40.0);
        EXPECT_EQ(Child<QLineEdit>(*editor, "leLayerName")->text(), "Mine");
        EXPECT_EQ(editor->workingSetting.priority, 4);
        // Every widget that carries a library value is locked: 24 of the
        // gantry form, 15 of the galvo form.
        const std::vector<const char*> gantryLocked = {
            "swTypePane", "rbLaser1", "rbLaser2", "sbSpeed", "cbDefaultSpeed", "sbMaxPower", "sbMaxPower_L2",
            "cbAirAssist", "cbAutoAirAssist", "sbMinPower", "sbMinPower_L2", "cbAirAssistPowerOverride",
            "swPowerMode", "cbCutMode", "sbAirAssistPower", "tabCuts", "btnAddSubLayer", "btnCloneSubLayer",
            "btnRemoveSubLayer", "lblSubLayerName", "txtSubLayerName", "cbSubOutput", "sbPulseFrequency",
            "sbQPulseWidth"};
        const std::vector<const char*> galvoLocked = {
            "swTypePane", "sbSpeed", "sbMaxPower", "sbMinPower", "cbCutMode", "sbFrequency", "sbQPulseWidth",
            "pbEditTiming", "tabCuts", "btnAddSubLayer", "btnCloneSubLayer", "btnRemoveSubLayer",
            "lblSubLayerName", "txtSubLayerName", "cbSubOutput"};
        const auto& locked = galvo ? galvoLocked : gantryLocked;
        // Guards the lists themselves: dropping a name by accident would otherwise just check
        // fewer widgets.
        EXPECT_EQ(locked.size(), galvo ? 15u : 24u);
        for (const char* name : locked)
            EXPECT_FALSE(Child<QWidget>(*editor, name)->isEnabled()) << name;
        EXPECT_FALSE(Child<QGroupBox>(*editor, "grp_Tabs")->isCheckable());
    }
}

TEST_F(Lifecycle, DpiQuestionOnOkFollowsModeAndBeginnerMode)
{
    auto protocol = EveryOptionGantry();
    struct Case {
        bool beginner;
        int mode;
        bool asks;
    };
    // At 800 dpi, dither mode 0 passes silently outside Beginner Mode, while mode 1 asks. The
    // third case repeats mode 0 with Beginner Mode on, and there the question appears.
    for (const Case& c : {Case{false, 0, false}, Case{false, 1, true}, Case{true, 0, true}}) {
        SCOPED_TRACE(c.mode);
        SetBeginner(c.beginner);
        CutSetting image;
        image.MakeImageStartValues();
        image.dpi = 800.0f;
        image.ditherMode = c.mode;
        CutSettingEdit editor;
        editor.SetupLayers({&image}, 0, protocol.get());
        // The dialog must really be shown, because isVisible is later used to tell whether OK
        // closed it.
        editor.show();
        asked.clear();
        // Reset on every pass, because the case that asks nothing leaves its scripted No unused
        // and it would carry over into the next case.
        answers = {false};
        Type(editor, "sbNumPasses_Image", "3");
        PressOk(editor);
        EXPECT_EQ(asked, c.asks ? QStringList{"Setting sanity check"} : QStringList{});
        EXPECT_EQ(editor.isVisible(), c.asks) << "No keeps the dialog open";
        EXPECT_EQ(editor.editedLayers.first().subLayers[0].numPasses, 3) << "committed either way";
        editor.hide();
    }
}

TEST_F(Lifecycle, BeginnerModeTitlesTheDialogAndDropsTheAdvancedTabs)
{
    SetBeginner(true);
    auto protocol = EveryOptionGantry();
    CutSetting layer;
    CutSettingEdit editor;
    editor.SetupLayers({&layer}, 0, protocol.get());
    EXPECT_EQ(editor.windowTitle(), "Cut Settings Editor (Beginner Mode)");
    EXPECT_EQ(Child<QTabWidget>(editor, "twLine")->count(), 1);
    EXPECT_EQ(Child<QTabWidget>(editor, "twFill")->count(), 1);

    SetBeginner(false);
    // A second editor is built instead of reusing the first, so the changed preference is in place
    // before any of its setup runs.
    CutSettingEdit later;
    later.SetupLayers({&layer}, 0, protocol.get());
    auto* line = Child<QTabWidget>(later, "twLine");
    EXPECT_EQ(line->tabText(line->count() - 1), "Advanced");
    EXPECT_EQ(later.windowTitle(), "Cut Settings Editor");
}

TEST_F(Lifecycle, F1OpensTheHelpPage)
{
    QList<QUrl> opened;
    const UrlOpener before = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    CutSettingEditGalvo editor;
    CutSetting layer;
    // A null machine is valid input here: the form still opens and F1 still works.
    editor.SetupLayers({&layer}, 0, nullptr);
    QTest::keyClick(&editor, Qt::Key_F1);
    // Restored before the assertions, because ASSERT_EQ returns early on failure and the opener
    // holds a reference to the local list.
    SetUrlOpener(before);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().toString().endsWith("UI/CutSettings/index.html")) << opened.first().toString().toStdString();
}

// ---- visibility -------------------------------------------------------------------

struct Expect {
    const char* widget;
    bool hidden;
    bool enabled;
};

struct MachineCase {
    const char* name;
    // A factory rather than an object, so each case gets a fresh machine. It may return null,
    // which stands for no machine at all.
    std::function<std::unique_ptr<Protocol>()> make;
    bool enableZ;
    bool beginner;
    int type;
    std::vector<Expect> expect;
};

std::unique_ptr<Protocol> Grbl()
{
    auto p = std::make_unique<StandInProtocol>();
    for (const char* q : {"SupportsZAxis", "SupportsCutThrough", "SupportsStartEndPause",
                          "SupportsConstantPowerOption", "SupportsOverscan"})
        p->answers[q] = true;
    return p;
}

std::unique_ptr<Protocol> Machine(const char* name, std::map<std::string, bool> answers)
{
    auto p = std::make_unique<StandInProtocol>();
    p->name = QString::fromLatin1(name);
    // An entry with the value false overrides the base answer, whereas leaving the key out keeps
    // it.
    p->answers = std::move(answers);
    return p;
}

TEST_F(Lifecycle, WidgetsFollowTheMachineTheDeviceAndBeginnerMode)
{
    // Neighbouring rows change one input at a time. With GRBL, sbZOffset is shown and enabled when
    // EnableZ is on, and shown but disabled when it is off. A machine without Z hides it instead.
    // For Ruida, sbUOffset is hidden for model 1, shown for 6 and hidden again for 17, so the rule
    // is not a simple minimum model number.
    const MachineCase cases[] = {
        {"GRBL with Z", Grbl, true, false, CutType::Line,
         {{"sbZOffset", false, true}, {"cbConstantPower", false, true}, {"cbDefaultSpeed", true, true},
          {"sbStartPause", false, true}, {"sbUOffset", true, true}, {"cbOverscan", false, true}}},
        {"GRBL without EnableZ", Grbl, false, false, CutType::Line,
         {{"sbZOffset", false, false}, {"sbZPassStep_Scan", false, false}}},
        {"no Z", [] { return Machine("Plain", {}); }, true, false, CutType::Line,
         {{"sbZOffset", true, true}, {"lblZOffset", true, true}, {"sbZPassStep_Scan", false, true},
          {"lblScanZOffsetDir", false, true}, {"cbOverscan", true, true}, {"cbFloodFill", false, true}}},
        {"Ruida model 1", [] { return std::make_unique<StandInRuida>(1); }, true, false, CutType::Line,
         {{"sbUOffset", true, true}, {"cbDefaultSpeed", false, true}, {"cbDotMode", false, true},
          {"sbMinPower", false, true}}},
        {"Ruida model 6", [] { return std::make_unique<StandInRuida>(6); }, true, false, CutType::Line,
         {{"sbUOffset", false, true}, {"cbOverrideFrequency", false, true}}},
        {"Ruida model 17", [] { return std::make_unique<StandInRuida>(17); }, true, false, CutType::Line,
         {{"sbUOffset", true, true}}},
        {"Trocen",
         [] {
             // Cut-through is answered true and pausing false, yet both sbStartPause and
             // sbThroughPower are expected visible and disabled. GRBL answers true to both and has
             // sbStartPause enabled.
             return Machine("Trocen-AWC", {{"SupportsPPI", true}, {"SupportsCutThrough", true},
                                         {"SupportsStartEndPause", false}, {"SupportsMinPower", true}});
         },
         true, false, CutType::Line,
         {{"cbEnablePPI", false, true}, {"sbStartPause", false, false}, {"sbThroughPower", false, false}}},
        {"Tarnix Pro", [] { return Machine("Tarnix Pro", {{"SupportsConstantPowerOption", true}}); }, true, false,
         CutType::Line,
         {{"cbHighPower", false, true}, {"cbConstantPower", true, true}, {"lblMinPower", false, true},
          {"sbMinPower", true, true}}},
        {"Tarnix 2", [] { return Machine("Tarnix 2 / Core", {{"SupportsBlowerSpeed", true}}); }, true, false,
         CutType::Line, {{"cbAirAssistPowerOverride", false, true}, {"cbHighPower", true, true}}},
        {"Tarnix 2, Beginner Mode", [] { return Machine("Tarnix 2 / Core", {{"SupportsBlowerSpeed", true}}); }, true,
         true, CutType::Line,
         {{"cbAirAssistPowerOverride", true, true}, {"grp_Tabs", true, true}, {"sbKerf", true, true},
          {"cbPerforationMode", true, true}}},
        {"GRBL, offset fill", Grbl, true, false, CutType::OffsetFill,
         {{"sbAngle", false, false}, {"rbMergeAll", false, false}, {"cbFloodFill", false, false},
          {"grp_Tabs", true, true}}},
        {"GRBL, fill", Grbl, true, false, CutType::Fill,
         {{"sbAngle", false, true}, {"rbMergeAll", false, true}, {"cbFloodFill", false, true}}},
        {"none", [] { return std::unique_ptr<Protocol>(); }, false, false, CutType::Line,
         {{"sbZOffset", true, false}, {"cbFloodFill", false, true}, {"rbLaser2", true, true}}},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetBeginner(c.beginner);
        device.SetBool(QStringLiteral("EnableZ"), c.enableZ);
        std::unique_ptr<Protocol> protocol = c.make();
        CutSetting layer;
        layer.subLayers[0].type = c.type;
        CutSettingEdit editor;
        editor.SetupLayers({&layer}, 0, protocol.get());
        for (const Expect& e : c.expect) {
            // Looks the widget up directly because Child records a test failure when a name is
            // absent.
            QWidget* w = editor.findChild<QWidget*>(QString::fromLatin1(e.widget));
            if (!w)
                continue; // a name only some cases have
            // isHidden reads the widget's own flag. The editor is never shown in this test, so
            // isVisible would be false for every widget.
            EXPECT_EQ(w->isHidden(), e.hidden) << e.widget;
            EXPECT_EQ(w->isEnabled(), e.enabled) << e.widget;
        }
    }
}

TEST_F(Lifecycle, TheHighAirSwitchOfKavendorControllers)
{
    for (int model : {6, 7, 5}) {
        StandInRuida ruida(model);
        CutSetting layer;
        CutSettingEdit editor;
        editor.SetupLayers({&layer}, 0, &ruida);
        // Both sides are booleans: models 6 and 7 must carry the "High Air" caption, and model 5
        // must carry something else.
        EXPECT_EQ(Child<QAbstractButton>(editor, "cbAirAssist")->text() == "High Air", model != 5) << model;
    }
}

TEST_F(Lifecycle, GalvoWidgetsFollowTheSource)
{
    auto plain = Machine("JCZ Fiber", {{"IsGalvo", true}, {"SupportsFrequency", true}});
    auto withQPulse = Machine("JCZ Fiber", {{"IsGalvo", true}, {"SupportsQPulseWidth", true}, {"UsesFinePulseWidth", true}});
    CutSetting layer;
    CutSettingEditGalvo editor;
    editor.SetupLayers({&layer}, 0, plain.get());
    EXPECT_TRUE(Child<QWidget>(editor, "lblMinPower")->isHidden());
    CutSettingEditGalvo fine;
    fine.SetupLayers({&layer}, 0, withQPulse.get());
    // UsesFinePulseWidth is what sets this machine apart here, and it must give the pulse width
    // box two decimals.
    EXPECT_EQ(Child<QDoubleSpinBox>(fine, "sbQPulseWidth")->decimals(), 2);
    CutSettingEditGalvo none;
    none.SetupLayers({&layer}, 0, nullptr);
    // No machine is not the same as a machine without minimum power: the label is hidden for the
    // plain fiber source but stays for null.
    EXPECT_FALSE(Child<QWidget>(none, "lblMinPower")->isHidden());
}

} // namespace
