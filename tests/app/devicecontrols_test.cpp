// The controls that follow the machine: what a device activation and the
// beginner mode show, hide, enable and relabel, against a machine that
// answers its ability queries from a table.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QToolBar>

#include <functional>
#include <memory>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/protocol_grbl.h"
#include "machine/movelaserwidget.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/jogrecordingprotocol.h"
#include "ui_mainwindow.h"

namespace {

// What the next machine answers: its name and its abilities.
QString nextName;
// The answers are stored under the ability's name, and MakeMachine copies the table into the
// machine it builds. A name that is not in the table gets the default given in the query.
QMap<QString, bool> nextAnswers;
// Points to the machine built last, without owning it. The tests compare it with the active
// protocol to make sure the table's machine is the one in use.
JogRecordingProtocol* current = nullptr;

// The abilities beyond the job recorder's that the controls ask for.
class ControlsProtocol : public JogRecordingProtocol
{
public:
    // The table is searched by this string and not by the method's name, so a case that wants file
    // sending has to set "SupportsSendFile".
    bool SupportsControllerFiles() override { return Answer("SupportsSendFile", false); }
    bool SupportsJobFile() override { return Answer("SupportsJobFile", false); }
    bool SupportsGrblJogCommand() override { return Answer("SupportsGrblJogCommand", true); }
    bool SupportsQPulseWidth() override { return Answer("SupportsQPulseWidth", false); }
    bool UsesFinePulseWidth() override { return Answer("UsesFinePulseWidth", false); }
    bool AllowComms() override { return Answer("AllowComms", true); }
};

// The registry takes a plain function pointer, which can carry no data of its own. That is why
// name and answers reach the new machine through variables at file level.
std::unique_ptr<Protocol> MakeMachine()
{
    auto p = std::make_unique<ControlsProtocol>();
    p->name = nextName;
    p->answers = nextAnswers;
    current = p.get();
    return p;
}

// Builds the real GRBL class. TearDown registers it again, so later tests in the same process do
// not get the table's machine.
std::unique_ptr<Protocol> MakeControlsGrbl() { return std::make_unique<Protocol_GRBL>(); }

// SetUp writes a preferences file with one device, lets the window load it and then replaces the
// factory for that device's type. Activate chooses the next machine's name and answers and has the
// window build it, after which a test reads the state of the controls. The members are public
// because the table's functions reach them through a reference to this class, which protected
// access would not allow from within a test.
class DeviceControls : public ::testing::Test
{
public:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        {
            // The block ends before the window is built, so the settings reach the window through
            // the saved file and not through this object.
            Preferences prefs;
            auto d = std::make_unique<DeviceProfile>();
            d->Name = "GRBL";
            d->DisplayName = "Machine";
            d->Width = 400;
            d->Height = 300;
            d->ConnectionType = kConnNone;
            prefs.DeviceList.push_back(std::move(d));
            // The single device has index 0, so -1 names no entry and leaves the choice of a
            // machine to the tests.
            prefs.DefaultDevice = -1;
            prefs.AutoSaveSeconds = 120;
            ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
        }
        previousBox = SetMessageBoxResponder([](const MessageBoxCall&) { return 0; });
        nextName = QStringLiteral("GRBL");
        nextAnswers.clear();
        // The window registers the protocol classes as it starts: the
        // table's machine takes the type's place after that.
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(SetProtocolFactory("GRBL", &MakeMachine));
        ui = w->Form();
        move = w->findChild<MoveLaserWidget*>();
        // A widget reports itself visible only while its window is shown, so the visibility checks
        // would fail without this.
        w->show();
    }
    void TearDown() override
    {
        w.reset();
        current = nullptr;
        SetProtocolFactory("GRBL", &MakeControlsGrbl);
        SetMessageBoxResponder(previousBox);
    }

    // This is the profile the window loaded from the file, not the object made in SetUp. Settings
    // meant for an activation have to be changed here.
    DeviceProfile* Device() const { return state.preferences->DeviceList[0].get(); }
    // Name and answers are set first, because the factory reads them while the device is being
    // activated. The profile's type stays "GRBL" throughout, so the same factory also builds the
    // machine that calls itself "Galvo".
    void Activate(const QString& name, const QMap<QString, bool>& answers)
    {
        nextName = name;
        nextAnswers = answers;
        w->ActivateDevice(Device(), QString(), false);
        state.deviceProfile = Device();
    }
    template <class T>
    T* MoveChild(const char* name) const
    {
        T* c = move->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    // The mode is the data stored with the current entry, so it depends neither on the entry's
    // position nor on its text.
    int CutOriginMode() const { return ui->cbCutOrigin->currentData().toInt(); }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    MoveLaserWidget* move = nullptr;
    MessageBoxResponder previousBox;
};

TEST_F(DeviceControls, ActivationFollowsTheMachineAndTheBeginnerMode)
{
    struct Case {
        const char* name;
        QString protocolName;
        QMap<QString, bool> answers;
        std::function<void(DeviceControls&)> setUp;
        std::function<void(DeviceControls&)> check;
    };
    // Each row is a machine, an optional preparation and the checks that follow its activation.
    // The rows share one window, so a row must hold whatever the row before it showed or hid.
    const Case cases[] = {
        {"a galvo machine", "Galvo", {{"IsGalvo", true}, {"SupportsQPulseWidth", true}, {"UsesFinePulseWidth", true}},
         nullptr,
         [](DeviceControls& t) {
             EXPECT_FALSE(t.move->isVisible());
             EXPECT_FALSE(t.move->isEnabled());
             EXPECT_FALSE(t.ui->cbCutOrigin->isVisible());
             // The box is hidden but still has a value that counts, so the mode is checked as well
             // as the visibility.
             EXPECT_EQ(t.CutOriginMode(), 2);
             EXPECT_FALSE(t.ui->pbHome->isVisible());
             EXPECT_FALSE(t.ui->pbHomeAlternate->isVisible());
             EXPECT_TRUE(t.ui->sbFrequency->isVisible());
             EXPECT_TRUE(t.ui->sbQPulseWidth->isVisible());
             EXPECT_EQ(t.ui->sbQPulseWidth->decimals(), 2);
             // QDoubleSpinBox rounds its limits to its number of decimals, so a minimum of 0.05
             // can be held only with the two decimals checked above.
             EXPECT_DOUBLE_EQ(t.ui->sbQPulseWidth->minimum(), 0.05);
         }},
        {"a Tarnix Pro that queues files", "Tarnix Pro", {{"SupportsSendFile", true}, {"SupportsJobFile", true}},
         nullptr,
         [](DeviceControls& t) {
             // Sending takes the place of starting on this machine, and as it also takes job
             // files, both labels speak of queuing.
             EXPECT_FALSE(t.ui->pbStart->isVisible());
             EXPECT_TRUE(t.ui->pbSendFile->isVisible());
             EXPECT_EQ(t.ui->pbSendFile->text(), "Queue");
             EXPECT_EQ(t.ui->pbRunFile->text(), "Queue GCode");
             EXPECT_TRUE(t.ui->menuTarnix2->menuAction()->isVisible());
         }},
        {"start disabled on a machine without file sending", "GRBL", {},
         [](DeviceControls& t) { t.Device()->SetBool("DisableStart", true); },
         [](DeviceControls& t) {
             // DisableStart is set, yet Start stays, because this machine has no file sending to
             // replace it.
             EXPECT_TRUE(t.ui->pbStart->isVisible());
             EXPECT_FALSE(t.ui->pbSendFile->isVisible());
         }},
        {"beginner mode on a Tarnix", "Tarnix 2 / Core", {},
         [](DeviceControls& t) { t.state.preferences->SimpleMode = true; },
         [](DeviceControls& t) {
             EXPECT_FALSE(t.ui->cbCutOrigin->isVisible());
             EXPECT_FALSE(t.ui->lblStartPos->isVisible());
             EXPECT_EQ(t.CutOriginMode(), 2);
             EXPECT_FALSE(t.ui->pbHome->isVisible());
             EXPECT_TRUE(t.ui->pbHomeAlternate->isVisible());
             // The beginner mode makes do with a lower panel; the last test expects 270 for the
             // ordinary mode.
             EXPECT_EQ(t.ui->dwLaser->minimumHeight(), 120);
             EXPECT_FALSE(t.MoveChild<QPushButton>("pbSetOrigin")->isVisible());
         }},
        {"a G-code machine without the jog command switched on", "GRBL",
         {{"IsTextProtocol", true}},
         [](DeviceControls& t) {
             // The preference asks for continuous jogging while the device has the command
             // switched off. The device wins: the box is hidden and also unchecked.
             t.state.preferences->JogContinuous = true;
             t.Device()->SetBool("EnableGrblJCommand", false);
         },
         [](DeviceControls& t) {
             auto* box = t.MoveChild<QCheckBox>("cbJogContinuous");
             EXPECT_FALSE(box->isVisible());
             EXPECT_FALSE(box->isChecked());
         }},
        {"the jog command switched on", "GRBL", {{"IsTextProtocol", true}},
         [](DeviceControls& t) {
             t.state.preferences->JogContinuous = true;
             t.Device()->SetBool("EnableGrblJCommand", true);
         },
         [](DeviceControls& t) {
             auto* box = t.MoveChild<QCheckBox>("cbJogContinuous");
             EXPECT_TRUE(box->isVisible());
             EXPECT_TRUE(box->isChecked());
             // While a jog runs for as long as the button is held, a distance has no use, so its
             // field is off.
             EXPECT_FALSE(t.MoveChild<QDoubleSpinBox>("sbJogDistance")->isEnabled());
         }},
        {"test fire on", "GRBL", {},
         [](DeviceControls& t) {
             t.Device()->SetBool("LaserFire_Enable", true);
             // 2.5 has an exact binary form, so the float setting and the spin box's double can be
             // compared as equal.
             t.Device()->SetFloat("LaserFire_Power", 2.5f);
             t.Device()->SetBool("LaserFrame_Enable", true);
         },
         [](DeviceControls& t) {
             EXPECT_TRUE(t.MoveChild<QPushButton>("pbFire")->isVisible());
             EXPECT_DOUBLE_EQ(t.MoveChild<QDoubleSpinBox>("sbFirePower")->value(), 2.5);
             EXPECT_TRUE(t.w->LaserFrameEnabled());
             EXPECT_TRUE(t.ui->pbPause->isEnabled());
             EXPECT_TRUE(t.ui->pbHome->isVisible());
         }},
        {"a machine the program may not talk to", "LinuxCNC", {{"AllowComms", false}}, nullptr,
         [](DeviceControls& t) {
             for (QPushButton* b : {t.ui->pbPause, t.ui->pbStop, t.ui->pbFrame}) {
                 EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
                 EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
             }
             // Home follows the machine by its visibility alone.
             EXPECT_FALSE(t.ui->pbHome->isVisible());
             EXPECT_FALSE(t.move->isVisible());
             EXPECT_FALSE(t.ui->actionPosition_Laser->isVisible());
         }},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failures reported from inside the check functions, whose own
        // lines do not show it in all cases.
        SCOPED_TRACE(c.name);
        if (c.setUp)
            c.setUp(*this);
        // The preparation has to come before this call, since the controls are set from the
        // preferences and the profile during activation.
        Activate(c.protocolName, c.answers);
        // Makes sure the window really uses the machine built from this row; otherwise the checks
        // would judge another one.
        ASSERT_EQ(state.protocol.get(), current);
        c.check(*this);
        // Back to an ordinary machine and settings.
        state.preferences->SimpleMode = false;
        state.preferences->JogContinuous = false;
        // The profile is shared by the rows, so switches set by one are turned off for the next.
        // LaserFire_Power keeps its value, but test fire itself is off.
        for (const char* key : {"DisableStart", "EnableGrblJCommand", "LaserFire_Enable", "LaserFrame_Enable"})
            Device()->SetBool(key, false);
        // A row such as the galvo one hides this widget, and children of a hidden widget count as
        // hidden whatever their own setting.
        move->show();
    }
}

TEST_F(DeviceControls, WithoutAMachineTheMachineButtonsAreHiddenAndOff)
{
    // A null profile stands for no machine at all; the buttons must then be hidden and disabled as
    // well.
    w->ActivateDevice(nullptr, QString(), false);
    for (QPushButton* b : {ui->pbPause, ui->pbStop, ui->pbFrame, ui->pbOFrame}) {
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    // Going to the user origin is only hidden without a machine.
    EXPECT_FALSE(ui->pbGotoUserOrigin->isVisible());
    EXPECT_FALSE(MoveChild<QPushButton>("pbFire")->isVisible());
    EXPECT_FALSE(MoveChild<QCheckBox>("cbJogContinuous")->isVisible());
}

TEST_F(DeviceControls, BeginnerModeSwitchedTwiceLeavesTheToolBarsAlone)
{
    Activate("GRBL", {});
    // Records the actions of the three tool bars in order, with + or - for their visibility, and
    // the order of the arrange menu. An action that is added twice, lost or moved therefore shows
    // up as a difference.
    const auto snapshot = [this] {
        QStringList s;
        for (QToolBar* bar : {ui->tbBoolTools, ui->tbArrangement, ui->tbArrangeLong})
            for (QAction* a : bar->actions())
                s << a->objectName() + (a->isVisible() ? "+" : "-");
        for (QAction* a : ui->menuAlignArrange->actions())
            s << a->objectName();
        return s;
    };
    const QStringList normal = snapshot();
    w->UpdateDeviceDependentUI(true);
    const QStringList simple = snapshot();
    // If both modes gave the same list, the comparisons below would prove nothing.
    EXPECT_NE(simple, normal);
    EXPECT_TRUE(ui->tbBoolTools->actions().contains(ui->actionBoolean_Tools));
    EXPECT_FALSE(ui->actionUnion->isVisible());
    // The same mode is set a second time: actions already moved or hidden must not be moved or
    // added again.
    w->UpdateDeviceDependentUI(true);
    EXPECT_EQ(snapshot(), simple);
    w->UpdateDeviceDependentUI(false);
    // The way back must restore the first order exactly, and repeating it must change nothing
    // either.
    EXPECT_EQ(snapshot(), normal);
    w->UpdateDeviceDependentUI(false);
    EXPECT_EQ(snapshot(), normal);
    EXPECT_EQ(ui->dwLaser->minimumHeight(), 270);
}

} // namespace
