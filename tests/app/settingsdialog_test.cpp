// The settings dialog on its own: every control filled from the preferences
// record and written back at OK, the controls that act before OK, Cancel,
// the unit switch, the SHX folder and the start-up option.
#include "app/settingsdialog.h"

#include <QFile>
#include <QJsonDocument>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/mainwindow.h"
#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "editing/qkxfontcombobox.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/qnumentry.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "services/startupoptions.h"
#include "text/fontregistry.h"
#include "ui_mainwindow.h"
#include "ui_settingsdialog.h"

namespace {

// Stands in for the main window: counts the notifications it is sent.
class SdEventCounter : public QWidget
{
public:
    // Type numbers of the program's own events in order of arrival, one entry for each delivery,
    // so a repeated event counts twice.
    QList<int> types;

protected:
    // Notes the type first and then passes the event on to QWidget, so recording changes nothing
    // in how the widget handles it.
    bool event(QEvent* e) override
    {
        // Qt's built-in events, such as show or paint, have numbers below QEvent::User. Leaving
        // them out keeps the list to events that the application defines.
        if (e->type() >= QEvent::User)
            types << int(e->type());
        return QWidget::event(e);
    }
};

// Gives each test a fresh record, a widget that receives the notifications and hooks that write
// into lists here. A test sets the record, builds its own SettingsDialog on the hooks, works the
// form, presses a button and then reads the record, the lists or the event counts.
class SettingsDialogTest : public ::testing::Test
{
protected:
    SettingsDialogTest()
    {
        RegisterAppResources();
        // The start-up store lives in this folder on disk, so a value one test writes there would
        // be read by the next if the folder were not emptied first.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        state.preferences = MakeOwned<Preferences>();
        state.fontRegistry = MakeOwned<FontRegistry>();
        // A plain pointer to the record that state owns. It stays good as long as
        // state.preferences is not replaced.
        prefs = state.preferences.get();
        // A named font gives the round trip something to compare: OK has to hand back this name
        // when the font was not touched.
        prefs->DefaultFontName = QStringLiteral("DejaVu Sans");
        // Notifications sent to the main widget arrive at the counter from here on.
        state.MainWidget = &receiver;
        // The lambda reads boxAnswer when a box is asked for, not now, so a test can change the
        // answer between two clicks. The old responder is kept because the setting outlives this
        // fixture.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            return boxAnswer;
        });
        // The hooks hold this, so a dialog built on them must be gone before the fixture is. The
        // tests keep to that with dialogs that are local or deleted by hand.
        hooks.applyIconSize = [this](int step) { iconSizes << step; };
        hooks.applyFontSize = [this](float size) { fontSizes << size; };
        hooks.reloadSHXFonts = [this] { ++shxReloads; };
    }

    ~SettingsDialogTest() override
    {
        // The responder, the folder chooser and the modifier query are set through free functions
        // and static calls, so they would stay in force for later tests and call lambdas whose
        // captured objects are gone.
        SetMessageBoxResponder(previousBox);
        SetSettingsDialogFolderChooser({});
        InputModifiers::SetQuery({});
        // Members are destroyed in reverse order, so receiver goes before state. Clearing the
        // pointer keeps state from holding a destroyed widget in between.
        state.MainWidget = nullptr;
    }

    // Clicks the real button, so the test takes the dialog's own route for OK. A programmatic
    // click needs no visible window.
    static void PressOk(SettingsDialog& d)
    {
        d.Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    }
    static void PressCancel(SettingsDialog& d)
    {
        d.Form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    }

    // Event ids are unsigned while QEvent types are recorded as int, hence the cast before
    // counting.
    int Count(unsigned id) const { return int(receiver.types.count(int(id))); }

    AppState state;
    Preferences* prefs = nullptr;
    SdEventCounter receiver;
    MessageBoxResponder previousBox;
    QStringList boxes;
    // Index of the button that the next message box reports as pressed. The tests use 0 for Yes
    // and 1 for No.
    int boxAnswer = 0;
    SettingsDialog::Hooks hooks;
    QList<int> iconSizes;
    QList<float> fontSizes;
    // Number of reload requests, not of changes to the path: a cancelled chooser has to leave it
    // alone.
    int shxReloads = 0;
};

// Each check box and the key of "prefs.ini" it stands for; a radio button
// stands for its key being true.
const struct
{
    // Object name in the form, which findChild looks up at run time. A renamed control therefore
    // shows up as a failed test and not as a build error.
    const char* control;
    // Name of the value in the JSON object that WriteJson returns.
    const char* key;
} kSdToggles[] = {
    {"cbSimpleMode", "SimpleMode"},
    {"cbDiscardOutOfBounds", "DiscardOutOfBoundsShapes"},
    {"cbInvertZoom", "InvertMouseZoom"},
    {"cbSaveSelectionPrefsToProject", "SaveSelectionPrefsToProject"},
    {"cbDefaultCutSelected", "Optimize_CutSelected"},
    {"cbDefaultCutSelectedOrigin", "Optimize_UseSelectedOrigin"},
    {"cbSaveJobOriginPrefsToProject", "SaveJobOriginPrefsToProject"},
    {"cbSaveDragHandleEnableState", "SaveDragHandleStates"},
    {"cbLoadDefaultLayers", "LoadDefaultCutLayers"},
    {"cbAutoCheckForUpdates", "AutoCheckForUpdates"},
    {"cbUseSystemClipboard", "UseSystemClipboard"},
    {"cbPlayFailedTransferSound", "PlayFailedTransferSound"},
    {"cbIgnoreStartIfMonitorOff", "IgnoreStartIfMonitorOff"},
    {"cbSaveJobLog", "SaveJobLog"},
    {"cbEnableRTL", "EnableRTL"},
    {"cbAlwaysTextDlg", "AlwaysTextDlg"},
    {"cbAntialias", "Antialiasing"},
    {"cbFilledRendering", "FilledView"},
    {"cbReduceMotion", "ReduceMotion"},
    {"cbDarkBackground", "DarkBackground"},
    {"cbShowPaletteLabels", "ShowPaletteLabels"},
    {"cbFullScreenCursor", "ShowFullSpanCursor"},
    {"cbShowRotarySettingOnMain", "ShowRotaryOnMain"},
    {"cbShowCCSettingOnMain", "ShowCylinderCorrectionOnMain"},
    {"cbShowCenterCross", "ShowCenterCross"},
    {"cbAutoGroupImportedFiles", "GroupImportedShapes"},
    {"cbAutoSelectImportedFiles", "SelectImportedShapes"},
    {"cbImportHiddenAIShapes", "ImportHiddenAILayers"},
    {"cbMatchToolLayerColors", "MatchToolLayerColors"},
    {"cbDxfAutoDetectUnits", "DXFAutoDetectUnits"},
    {"cbCameraRotate90", "CameraRotate90"},
    {"cbGridSnap", "GridSnapEnabled"},
    {"cbObjectSnap", "ObjSnapEnabled"},
    {"rb_dxf_ExportArcs", "DXFExportArcs"},
    {"rb_svg_96dpi", "Svg96dpi"},
    {"rb_hpgl_1000", "Hpgl_1000"},
    {"rbUseDefaultCapture", "UseDefaultCameraCapture"},
    {"rbUseHighCameraRes", "UseHighestCameraRes"},
    {"rbCamColor", "ColorCameraView"},
};

// The partner of each radio button of the table: checking it sets the key false.
QString SdPartner(const QString& radio)
{
    // A radio button added to kSdToggles needs an entry here too, because its partner's name is
    // what the test looks up when the key has to become false.
    static const QMap<QString, QString> partners = {
        {"rb_dxf_ExportArcs", "rb_dxf_ExportLines"}, {"rb_svg_96dpi", "rb_svg_72dpi"},
        {"rb_hpgl_1000", "rb_hpgl_1016"},           {"rbUseDefaultCapture", "rbUseCustomCapture"},
        {"rbUseHighCameraRes", "rbUseDefaultCameraRes"}, {"rbCamColor", "rbCamGray"}};
    return partners.value(radio);
}

// The second round starts from what the first one stored, so a key that begins true goes to false
// and back to true. A control wired to the wrong key, or one that OK writes as a constant, fails
// in at least one round.
TEST_F(SettingsDialogTest, EveryToggleShowsItsKeyAndOkStoresTheFlippedState)
{
    // Both ways round: the defaults, then every key flipped.
    for (int round = 0; round < 2; ++round) {
        // Taken before the dialog exists, so it serves both as the expected display and as the
        // base for the comparison after OK.
        const QJsonObject before = prefs->WriteJson();
        SettingsDialog d(nullptr, hooks);
        for (const auto& t : kSdToggles) {
            auto* b = d.findChild<QAbstractButton*>(t.control);
            // Fatal on purpose, since the lines below use the pointer.
            ASSERT_TRUE(b) << t.control;
            EXPECT_EQ(b->isChecked(), before.value(t.key).toBool()) << t.control << " round " << round;
            const bool want = !b->isChecked();
            // The checked button of an exclusive group ignores setChecked(false) in Qt. To turn a
            // radio button off, the test has to check the partner from SdPartner instead.
            if (qobject_cast<QRadioButton*>(b)) {
                b->setEnabled(true);
                (want ? b : d.findChild<QRadioButton*>(SdPartner(t.control)))->setChecked(true);
            } else {
                b->setChecked(want);
            }
        }
        PressOk(d);
        // The comparison runs after the whole form was flipped, so two controls that write the
        // same key or undo one another are noticed as well.
        const QJsonObject after = prefs->WriteJson();
        for (const auto& t : kSdToggles)
            EXPECT_NE(after.value(t.key).toBool(), before.value(t.key).toBool()) << t.key << " round " << round;
    }
}

// Sets values that are easy to tell apart, checks how the form shows them, changes some controls
// and leaves others alone. After OK the changed ones must hold the new value and the untouched
// ones the old, apart from what the slider's whole steps cut off.
TEST_F(SettingsDialogTest, NumbersAndChoicesRoundTripThroughOk)
{
    // 5 selects feet here, and the kilometre button checked further down stores 6.
    prefs->DXFUnits = 5;
    prefs->GridShade = 208;
    prefs->ClickSelTolerance = 4.5f;
    prefs->ObjSnap = 12.5f;
    prefs->OutputTolerance = 0.1f;
    prefs->DXFAutoClose = 0.25f;
    prefs->ToolButtonSize = 4;
    // The slider holds whole numbers, so 12.7 is shown as 12. The fraction is lost at OK even
    // though nobody moves the slider, which is why 12.0 is expected at the end.
    prefs->DisplayFontHeight = 12.7f;
    prefs->DefaultFontHeight = 12.0f;
    SettingsDialog d(nullptr, hooks);
    Ui::SettingsDialog* ui = d.Form();
    EXPECT_TRUE(ui->rb_dxf_ft->isChecked());
    EXPECT_EQ(ui->cbGridContrast->currentText(), "Medium Contrast");
    EXPECT_DOUBLE_EQ(ui->sbClickSelTolerance->value(), 4.5);
    EXPECT_DOUBLE_EQ(ui->sbObjectSnap->value(), 12.5);
    EXPECT_DOUBLE_EQ(ui->sbOutputCurveTol->value(), 0.1);
    EXPECT_DOUBLE_EQ(ui->sbAutoClose->value(), 0.25);
    EXPECT_EQ(ui->hsIconSize->value(), 4);
    EXPECT_EQ(ui->lblIconSize->text(), "Large");
    EXPECT_EQ(iconSizes, QList<int>({4})); // the slider's own slot applies it
    EXPECT_EQ(ui->hsFontSize->value(), 12);
    EXPECT_EQ(ui->lblFontSize->text(), "12");
    // The argument 0 asks for the height in the unit the record uses, so the result can be
    // compared with DefaultFontHeight directly.
    EXPECT_FLOAT_EQ(ui->sbDefaultFontHeight->GetValueInUnits(0), 12.0f);
    // No camera preference was set above, and in that state the choice of resolution is not open
    // to the user.
    EXPECT_FALSE(ui->rbUseHighCameraRes->isEnabled());
    EXPECT_FALSE(ui->rbUseDefaultCameraRes->isEnabled());

    ui->rb_dxf_km->setChecked(true);
    // The fourth entry stores 192, one shade step of 16 below the 208 that was loaded.
    ui->cbGridContrast->setCurrentIndex(3);
    ui->hsIconSize->setValue(6);
    // The label has to follow the slider at once, before OK.
    EXPECT_EQ(ui->lblIconSize->text(), "Largest");
    ui->sbDefaultFontHeight->SetValueInUnits(30.0f, 0);
    PressOk(d);
    EXPECT_EQ(prefs->DXFUnits, 6);
    EXPECT_EQ(prefs->GridShade, 192);
    EXPECT_EQ(prefs->ToolButtonSize, 6);
    EXPECT_FLOAT_EQ(prefs->DisplayFontHeight, 12.0f);
    // From here on come values that were loaded but not edited. They pass through a double spin
    // box and have to return unchanged as floats.
    EXPECT_FLOAT_EQ(prefs->DXFAutoClose, 0.25f);
    EXPECT_FLOAT_EQ(prefs->OutputTolerance, 0.1f);
    EXPECT_FLOAT_EQ(prefs->DefaultFontHeight, 30.0f);
    EXPECT_EQ(prefs->DefaultFontName, "DejaVu Sans");
}

// Checks values that fall between the steps a control offers. Opening the dialog and pressing OK
// is enough to move such a value to the nearest step or limit, without any editing.
TEST_F(SettingsDialogTest, CurveQualityGridShadeAndAutoSaveSteps)
{
    // The tolerance moves in steps of 0.5 and a value halfway goes to the lower, finer step: 1.75
    // lies between 1.5 and 2.0 and becomes 1.5, while 1.76 already becomes 2.0. 1.0 is a step
    // itself and stays.
    const struct
    {
        float tolerance;
        const char* label;
        float stored;
    } cases[] = {{1.75f, "Medium", 1.5f}, {1.76f, "Low", 2.0f}, {0.75f, "Perfect", 0.5f}, {1.0f, "High", 1.0f}};
    for (const auto& c : cases) {
        prefs->DisplayTolerance = c.tolerance;
        SettingsDialog d(nullptr, hooks);
        EXPECT_EQ(d.Form()->lblCurveQuality->text(), c.label) << c.tolerance;
        PressOk(d);
        EXPECT_FLOAT_EQ(prefs->DisplayTolerance, c.stored) << c.tolerance;
    }
    // Seconds are shown as whole minutes: 150 s is 2.5 min, shown as 2 and stored as 120. 3000 s
    // would be 50 min but is held at 20, stored as 1200. Zero stays zero.
    const struct
    {
        int seconds;
        int minutes;
        int stored;
    } saves[] = {{150, 2, 120}, {0, 0, 0}, {3000, 20, 1200}};
    for (const auto& s : saves) {
        // Set again in each pass, because the OK of the pass before has overwritten both values.
        prefs->AutoSaveSeconds = s.seconds;
        prefs->GridShade = 17; // none of the four: shown as "Off", stored as 255
        SettingsDialog d(nullptr, hooks);
        EXPECT_EQ(d.Form()->sbAutoSaveMinutes->value(), s.minutes) << s.seconds;
        EXPECT_EQ(d.Form()->cbGridContrast->currentText(), "Off");
        PressOk(d);
        EXPECT_EQ(prefs->AutoSaveSeconds, s.stored) << s.seconds;
        EXPECT_EQ(prefs->GridShade, 255);
    }
}

// The two flags are separate in the record but belong to one choice in the form. When both are set
// the bypass is shown, and OK clears the other flag so that the record agrees with the form again.
TEST_F(SettingsDialogTest, FileDialogChoiceAndTheBypassWinningOverExternal)
{
    prefs->BypassSystemDialogs = true;
    prefs->UseExternalFileDialog = true;
    {
        SettingsDialog d(nullptr, hooks);
        EXPECT_TRUE(d.Form()->rbBypassSystemDialogs->isChecked());
        PressOk(d);
    }
    EXPECT_TRUE(prefs->BypassSystemDialogs);
    EXPECT_FALSE(prefs->UseExternalFileDialog);
    // A new dialog reads the record the first one has just tidied. Choosing the external dialogs
    // must now clear the bypass in turn.
    SettingsDialog d(nullptr, hooks);
    d.Form()->rbExternalDialogs->setChecked(true);
    PressOk(d);
    EXPECT_FALSE(prefs->BypassSystemDialogs);
    EXPECT_TRUE(prefs->UseExternalFileDialog);
}

TEST_F(SettingsDialogTest, SwitchingToInchesConvertsTheDistanceBoxesAndOkStoresMillimetres)
{
    // The display unit is shared by the whole process and this test leaves it at inches, so each
    // test that depends on it sets its own starting point.
    SetDisplayUnits(0);
    prefs->GridSpacing = 10.0f;
    // 0.5 / 25.4 is 0.0197, shown as 0.020 with three decimals. That reads back as 0.508 mm, so an
    // exact comparison at the end would fail.
    prefs->DXFAutoClose = 0.5f;
    prefs->NormalMoveIncrement = 5.0f;
    SettingsDialog d(nullptr, hooks);
    Ui::SettingsDialog* ui = d.Form();
    EXPECT_DOUBLE_EQ(ui->sbGridSpacing->value(), 10.0);
    EXPECT_EQ(ui->sbGridSpacing->decimals(), 2);
    QTest::mouseClick(ui->rbInSec, Qt::LeftButton);
    // The click changes the unit for the whole program at once, while the record gets it at OK.
    EXPECT_EQ(CurrentDisplayUnits().mode, 2);
    EXPECT_EQ(ui->sbGridSpacing->decimals(), 4);
    // 10 / 25.4 is 0.393700..., rounded to the box's four decimals. The narrow tolerance confirms
    // that the rounded value is what the box holds.
    EXPECT_NEAR(ui->sbGridSpacing->value(), 0.3937, 1e-9);
    // The upper limit has to be converted together with the value: 3.937 in is 100 mm. A limit
    // left in millimetres would let the user enter 25.4 times too much.
    EXPECT_NEAR(ui->sbGridSpacing->maximum(), 3.937, 1e-4);
    EXPECT_EQ(ui->sbDefaultFontHeight->Units(), 1);
    // The increments are shown in inches too and keep their millimetres.
    EXPECT_NEAR(ui->sbNormalIncrement->value(), 0.1969, 1e-4);
    // The increments are stored as soon as their box changes, so the conversion must not be taken
    // for an edit and put 0.1969 into the record.
    EXPECT_FLOAT_EQ(prefs->NormalMoveIncrement, 5.0f);
    PressOk(d);
    EXPECT_EQ(prefs->units, 2);
    // 0.3937 in is 9.99998 mm. The tolerance of 0.002 mm covers half a step of the box, which is
    // 0.00005 in or about 0.0013 mm.
    EXPECT_NEAR(prefs->GridSpacing, 10.0f, 0.002f);
    // Shown as 0.020 in (three decimals): stored back within that step.
    EXPECT_NEAR(prefs->DXFAutoClose, 0.5f, 0.0127f);
}

// Unlike the plain inch button, this one leaves the shared unit and the boxes alone when clicked.
// Only the choice itself is stored, as 4, and since nothing was converted the spacing comes back
// exactly.
TEST_F(SettingsDialogTest, AMixedUnitButtonConvertsNothingUntilOk)
{
    SetDisplayUnits(0);
    prefs->GridSpacing = 10.0f;
    SettingsDialog d(nullptr, hooks);
    QTest::mouseClick(d.Form()->rbMixedUnitsSec, Qt::LeftButton);
    EXPECT_EQ(CurrentDisplayUnits().mode, 0);
    EXPECT_DOUBLE_EQ(d.Form()->sbGridSpacing->value(), 10.0);
    PressOk(d);
    EXPECT_EQ(prefs->units, 4);
    EXPECT_FLOAT_EQ(prefs->GridSpacing, 10.0f);
}

// With a device set, its Settings take the place of the record for the overlaid options, both for
// filling the form and for OK.
TEST_F(SettingsDialogTest, DeviceOverlaidOptionsAreReadFromAndWrittenToTheDevice)
{
    DeviceProfile device;
    device.Settings.insert("GridSpacing", 20.0);
    device.Settings.insert("Units", 1);
    // The device is a local variable and state keeps just its address, so the pointer has to be
    // cleared before the test ends.
    state.deviceProfile = &device;
    {
        SettingsDialog d(nullptr, hooks);
        EXPECT_DOUBLE_EQ(d.Form()->sbGridSpacing->value(), 20.0);
        EXPECT_TRUE(d.Form()->rbMmMin->isChecked());
        d.Form()->sbGridSpacing->setValue(15.0);
        // The device has no entry for this option yet. OK has to create one there, not just update
        // the entries that exist.
        d.Form()->sbObjectSnap->setValue(7.0);
        PressOk(d);
    }
    EXPECT_DOUBLE_EQ(device.Settings.value("GridSpacing").toDouble(), 15.0);
    EXPECT_DOUBLE_EQ(device.Settings.value("ObjSnap").toDouble(), 7.0);
    // The units were not touched, so the device's own value has to survive OK.
    EXPECT_EQ(device.Settings.value("Units").toInt(), 1);
    state.deviceProfile = nullptr;
}

// Three kinds of control meet here: the node size acts at once and is put back by Cancel, the
// increments act at once and stay, and the rest waits for OK and is dropped.
TEST_F(SettingsDialogTest, CancelRestoresTheNodeSizeKeepsIncrementsAndWritesNothingElse)
{
    prefs->NodeCursorSize = 1;
    const QJsonObject before = prefs->WriteJson();
    {
        SettingsDialog d(nullptr, hooks);
        Ui::SettingsDialog* ui = d.Form();
        EXPECT_EQ(ui->lblNodeSize->text(), "Medium");
        // Building the dialog may already have sent redraws, so the test counts from here and
        // expects exactly one more.
        const int redraws = Count(LaserEventId::Redraw);
        ui->hsNodeSize->setValue(3);
        EXPECT_EQ(prefs->NodeCursorSize, 3);
        EXPECT_EQ(ui->lblNodeSize->text(), "Largest");
        EXPECT_EQ(Count(LaserEventId::Redraw), redraws + 1);
        // Stored straight away, as the check after Cancel shows with 2.5 still in the record.
        ui->sbControlIncrement->setValue(2.5);
        ui->cbSimpleMode->setChecked(true);
        ui->hsCurveQuality->setValue(0);
        ui->hsFontSize->setValue(12);
        EXPECT_TRUE(fontSizes.isEmpty()); // only the release applies it
        // setValue moves the slider without a press or release, so the signal has to be sent by
        // hand. It stands for the user letting go of the handle.
        emit ui->hsFontSize->sliderReleased();
        EXPECT_EQ(fontSizes, QList<float>({12.0f}));
        // 7 is the slider position that stands for the default size, so the label shows a word in
        // place of the number.
        ui->hsFontSize->setValue(7);
        EXPECT_EQ(ui->lblFontSize->text(), "Default");
        PressCancel(d);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    // Read after the dialog is destroyed, so the old size has to be back once the dialog is gone,
    // not merely when Cancel is pressed.
    EXPECT_EQ(prefs->NodeCursorSize, 1);
    EXPECT_FLOAT_EQ(prefs->ControlMoveIncrement, 2.5f);
    QJsonObject after = prefs->WriteJson();
    // Puts the old increment into the copy, the one key allowed to differ. The comparison of the
    // whole objects then covers every other key, including ones added later.
    after.insert("ControlMoveIncrement", before.value("ControlMoveIncrement"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(Count(LaserEventId::StartupOptionsChanged), 0);
}

TEST_F(SettingsDialogTest, OkKeepsTheAcceptedNodeSize)
{
    // Made with new so that it can be destroyed before the check. The clean-up that restores the
    // size after Cancel must not undo a size accepted with OK.
    SettingsDialog* d = new SettingsDialog(nullptr, hooks);
    d->Form()->hsNodeSize->setValue(2);
    PressOk(*d);
    delete d;
    EXPECT_EQ(prefs->NodeCursorSize, 2);
}

// Start-up reads this option from a store in the settings folder, so the box has to follow the
// store when it disagrees with the record.
TEST_F(SettingsDialogTest, TheReuseOptionComesFromTheStartUpStoreAndOnlyAChangeIsSent)
{
    ASSERT_TRUE(StartupOptions::WriteReuseSingleInstance(GetSettingsFolder(), false));
    // Store and record now contradict each other, so an unticked box can only have come from the
    // store.
    prefs->ReuseSingleInstance = true; // stale: the store is what start-up reads
    {
        SettingsDialog d(nullptr, hooks);
        EXPECT_FALSE(d.Form()->cbAutoReuseKestrelux->isChecked());
        // OK without a change must send nothing, although the record still said something else
        // when the dialog opened.
        PressOk(d);
    }
    EXPECT_EQ(Count(LaserEventId::StartupOptionsChanged), 0);
    SettingsDialog d(nullptr, hooks);
    d.Form()->cbAutoReuseKestrelux->setChecked(true);
    PressOk(d);
    // Exactly one notification for one change. The first dialog sent none, so the total is still
    // 1.
    EXPECT_EQ(Count(LaserEventId::StartupOptionsChanged), 1);
    EXPECT_TRUE(prefs->ReuseSingleInstance);
}

// The command port's opt-in to every address: off by default, ticked only
// past its warning, kept in the start-up store that the port reads.
TEST_F(SettingsDialogTest, CommandPortAllAddressesIsOffAndTickedOnlyPastItsWarning)
{
    // The click goes near the left edge, onto the tick box itself. By default QTest clicks the
    // centre of the widget, which can lie beyond the text and miss. The widget has to be visible,
    // hence the show() before each use.
    auto click = [](SettingsDialog& d) {
        QCheckBox* box = d.Form()->cbCommandPortAllAddresses;
        EXPECT_TRUE(box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    };
    const int yes = 0, no = 1;
    struct Step
    {
        const char* what;
        int answer;         // to the warning, when one shows
        bool warned;
        bool stored;        // in "startup.json" after OK
    };
    // The order matters, because each step starts from what the one before stored: declined keeps
    // false, accepted makes it true, and turning it off goes back to false without asking.
    const Step steps[] = {
        {"declined", no, true, false},
        {"accepted", yes, true, true},
        {"turned off: no warning", yes, false, false},
    };
    {
        SettingsDialog d(nullptr, hooks);
        d.show();
        EXPECT_FALSE(d.Form()->cbCommandPortAllAddresses->isChecked());
        EXPECT_TRUE(d.Form()->cbCommandPortAllAddresses->toolTip().contains("no password"));
    }
    bool shownChecked = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Removes the titles of earlier steps, so the comparison below sees just the box of this
        // one.
        boxes.clear();
        boxAnswer = step.answer;
        SettingsDialog d(nullptr, hooks);
        d.show();
        // A new dialog in each step proves that the value was read back from the store and not
        // kept in the form.
        EXPECT_EQ(d.Form()->cbCommandPortAllAddresses->isChecked(), shownChecked);
        click(d);
        EXPECT_EQ(boxes, step.warned ? QStringList{"Accept commands from other computers"} : QStringList());
        EXPECT_EQ(d.Form()->cbCommandPortAllAddresses->isChecked(), step.stored);
        PressOk(d);
        EXPECT_EQ(StartupOptions::ReadCommandPortAllAddresses(GetSettingsFolder()), step.stored);
        shownChecked = step.stored;
    }
    // Cancel writes nothing.
    {
        // The warning is accepted, so the box really is ticked when Cancel is pressed. Otherwise
        // an unchanged store would prove nothing.
        boxAnswer = yes;
        SettingsDialog d(nullptr, hooks);
        d.show();
        click(d);
        PressCancel(d);
    }
    EXPECT_FALSE(StartupOptions::ReadCommandPortAllAddresses(GetSettingsFolder()));
    // This option is written to the store without the notification that a change of the reuse
    // option sends, so the count stays zero through the whole test.
    EXPECT_EQ(Count(LaserEventId::StartupOptionsChanged), 0);
}

// The folder is stored the moment it is chosen or cleared, without waiting for OK, and each real
// change reloads the fonts once.
TEST_F(SettingsDialogTest, TheSHXFolderChooserAndItsClearing)
{
    prefs->LastImportPath = QStringLiteral("/tmp");
    QString title, startFolder;
    // Starts as true so that the later check for false also proves that the chooser was opened.
    bool dirsOnly = true;
    QStringList answer;
    bool accept = false;
    // Takes the place of running the file dialog. It holds the test's variables by reference, so
    // changing answer or accept later changes what the next click gets. Returning false stands for
    // a cancelled chooser.
    SetSettingsDialogFolderChooser([&](QFileDialog& dialog, QStringList& selected) {
        title = dialog.windowTitle();
        startFolder = dialog.directory().absolutePath();
        dirsOnly = dialog.testOption(QFileDialog::ShowDirsOnly);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        selected = answer;
        return accept;
    });
    SettingsDialog d(nullptr, hooks);
    Ui::SettingsDialog* ui = d.Form();
    EXPECT_EQ(ui->lblSHXPath->text(), "No SHX Font Path Configured");
    EXPECT_FALSE(ui->pbClearSHXFonts->isEnabled());
    // Shift with no folder set still opens the chooser, in the import folder.
    InputModifiers::SetQuery([] { return Qt::ShiftModifier; });
    ui->pbSetSHXPath->click();
    EXPECT_EQ(title, "Select SHX Font Directory");
    EXPECT_EQ(startFolder, "/tmp");
    EXPECT_FALSE(dirsOnly);
    EXPECT_EQ(shxReloads, 0); // cancelled: nothing changes, nothing reloads
    EXPECT_TRUE(prefs->SHXPath.isEmpty());

    const QString folder = GetSettingsFolder();
    answer = QStringList{folder};
    accept = true;
    // Without Shift the button opens the chooser. With Shift and a folder set it would ask about
    // clearing instead.
    InputModifiers::SetQuery([] { return Qt::NoModifier; });
    ui->pbSetSHXPath->click();
    EXPECT_EQ(prefs->SHXPath, folder);
    EXPECT_EQ(ui->lblSHXPath->text(), folder);
    EXPECT_TRUE(ui->pbClearSHXFonts->isEnabled());
    EXPECT_EQ(shxReloads, 1);

    // Shift-click with a folder asks to clear it; No keeps it.
    title.clear();
    InputModifiers::SetQuery([] { return Qt::ShiftModifier; });
    boxAnswer = 1;
    ui->pbSetSHXPath->click();
    EXPECT_TRUE(title.isEmpty());
    EXPECT_EQ(boxes, QStringList({"Confirm Clear SHX Fonts"}));
    EXPECT_EQ(prefs->SHXPath, folder);
    boxAnswer = 0;
    ui->pbClearSHXFonts->click();
    EXPECT_TRUE(prefs->SHXPath.isEmpty());
    EXPECT_EQ(ui->lblSHXPath->text(), "No SHX Font Path Configured");
    EXPECT_FALSE(ui->pbClearSHXFonts->isEnabled());
    // One reload for choosing the folder and one for clearing it. The question answered with No
    // added none.
    EXPECT_EQ(shxReloads, 2);
    // Cancel keeps the folder change: it was stored at once.
    PressCancel(d);
    EXPECT_TRUE(prefs->SHXPath.isEmpty());
}

TEST_F(SettingsDialogTest, TheFormHasItsFiveTabsAndNeutralCameraWording)
{
    SettingsDialog d(nullptr, hooks);
    Ui::SettingsDialog* ui = d.Form();
    EXPECT_EQ(d.windowTitle(), "Settings");
    // Fatal, because the loop below asks for the text and icon of five tabs.
    ASSERT_EQ(ui->tabWidget->count(), 5);
    QStringList titles;
    for (int i = 0; i < 5; ++i) {
        titles << ui->tabWidget->tabText(i);
        EXPECT_FALSE(ui->tabWidget->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(titles, QStringList({"Editor Settings", "Units and Grids", "Display", "Import / Export", "Camera"}));
    EXPECT_EQ(ui->tabWidget->currentIndex(), 0);
    EXPECT_TRUE(ui->rbUseCustomCapture->toolTip().contains("Video4Linux"));
    EXPECT_TRUE(ui->rbUseDefaultCapture->toolTip().contains("Qt Multimedia (GStreamer)"));
    // Goes through every child widget, so wording added to any control later is checked as well. A
    // widget without a text property contributes an empty string.
    for (QWidget* w : d.findChildren<QWidget*>()) {
        const QString texts = w->toolTip() + w->statusTip() + w->property("text").toString();
        for (const char* word : {"Windows", "DirectShow", "Illustrator", "InkScape", "Inkscape"})
            EXPECT_FALSE(texts.contains(word)) << w->objectName().toStdString() << ": " << word;
    }
    // The minimum width has to leave room for what the layout needs, or a narrowed dialog would
    // cut off its controls.
    EXPECT_GE(d.minimumWidth(), d.minimumSizeHint().width());
}

// The Settings actions of the window: both open the dialog without a parent;
// afterwards, accepted or not, the units are those of the record and the
// preferences file is written.
TEST(SettingsCommand, BothActionsOpenTheDialogAndTheWindowAppliesAndSavesAfterwards)
{
    // This test does not use the fixture, so it prepares the settings folder itself. The window
    // loads its own preferences instead of getting a record made by the test.
    RegisterAppResources();
    QDir(GetSettingsFolder()).removeRecursively();
    QDir().mkpath(GetSettingsFolder());
    AppState state;
    // Answers each message box as if Escape had been pressed, so no box can stop the test and wait
    // for a user.
    MessageBoxResponder previousBox = SetMessageBoxResponder([](const MessageBoxCall& call) { return call.escapeButton; });
    {
        // The inner block destroys the window before the old responder is put back and while state
        // still exists.
        MainWindow w;
        Ui::MainWindow* ui = w.Form();
        EXPECT_TRUE(ui->actionSettingsMenu->isEnabled());
        EXPECT_TRUE(ui->actionSettingsTool->isEnabled());
        Preferences* prefs = state.preferences.get();
        ASSERT_TRUE(prefs);
        const QString path = GetSettingsFolder() + "/prefs.ini";
        QStringList seen;
        // Cancel after a unit click: the whole program had switched, the
        // window switches back.
        w.SetModalDialogRunner([&](QDialog* dialog) {
            seen << dialog->windowTitle();
            EXPECT_EQ(dialog->parentWidget(), nullptr);
            auto* d = static_cast<SettingsDialog*>(dialog);
            QTest::mouseClick(d->Form()->rbInMin, Qt::LeftButton);
            EXPECT_EQ(CurrentDisplayUnits().mode, 3);
            d->Form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
            return dialog->result();
        });
        // With the file gone, finding it again after Cancel proves that the window wrote it.
        QFile::remove(path);
        ui->actionSettingsMenu->trigger();
        EXPECT_EQ(CurrentDisplayUnits().mode, 0);
        EXPECT_EQ(prefs->units, 0);
        EXPECT_TRUE(QFile::exists(path));

        // OK after the same click: the record and the file hold the new units
        // and the window shows them; the support height keeps its length.
        ui->sbSupportHeight->setValue(10.0);
        w.SetModalDialogRunner([&](QDialog* dialog) {
            seen << dialog->windowTitle();
            auto* d = static_cast<SettingsDialog*>(dialog);
            QTest::mouseClick(d->Form()->rbInMin, Qt::LeftButton);
            d->Form()->cbSimpleMode->setChecked(true);
            d->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
            return dialog->result();
        });
        ui->actionSettingsTool->trigger();
        EXPECT_EQ(seen, QStringList({"Settings", "Settings"}));
        EXPECT_EQ(CurrentDisplayUnits().mode, 3);
        EXPECT_EQ(w.UnitsButton()->text(), "in");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file holds JSON despite its ending, so it is read back as an object and not through
        // QSettings.
        const QJsonObject saved = QJsonDocument::fromJson(f.readAll()).object();
        EXPECT_EQ(saved.value("units").toInt(), 3);
        EXPECT_TRUE(saved.value("SimpleMode").toBool());
        EXPECT_NEAR(ui->sbSupportHeight->value(), 10.0 / 25.4, 0.001);
        // isHidden reads the bar's own setting, so the check also works when the window is not on
        // the screen, where isVisible would be false for both bars.
        EXPECT_TRUE(ui->tbArrangeLong->isHidden());
        EXPECT_FALSE(ui->tbArrangement->isHidden());
        // Leaving the simple mode swaps the arrangement bars.
        w.SetModalDialogRunner([&](QDialog* dialog) {
            auto* d = static_cast<SettingsDialog*>(dialog);
            d->Form()->cbSimpleMode->setChecked(false);
            d->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
            return dialog->result();
        });
        ui->actionSettingsMenu->trigger();
        EXPECT_FALSE(ui->tbArrangeLong->isHidden());
        EXPECT_TRUE(ui->tbArrangement->isHidden());
        // The runners hold local variables by reference, so they are taken out before those
        // variables end.
        w.SetModalDialogRunner({});
    }
    SetMessageBoxResponder(previousBox);
}

} // namespace
