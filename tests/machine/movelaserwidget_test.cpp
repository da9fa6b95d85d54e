/*
 * Drives the move panel through its child widgets, found by object name, and checks what reaches
 * the preferences, the device profile and a recording protocol. Lengths and speeds are stored in
 * millimetres and millimetres per second, and the display units change only what the boxes and
 * labels show. Each test prepares the shared state first and then builds the panel, which takes
 * its starting values from there. The last test covers the controls of the files panel.
 */
#include "machine/movelaserwidget.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "machine/laserfileswidget.h"
#include "devicecore/deviceprofile.h"
#include "machine/core_machinecontrol.h"
#include "services/preferences.h"
#include "support/jogrecordingprotocol.h"

#include <QTest>

namespace {

class MovePanel : public ::testing::Test
{
protected:
    void SetUp() override { state.preferences = MakeOwned<Preferences>(); }

    template <class T>
    T* Child(const char* name) const
    {
        T* w = panel->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Declared before the panel, so it is destroyed after it and the preferences outlive the
    // widget.
    AppState state;
    std::unique_ptr<MoveLaserWidget> panel;
};

TEST_F(MovePanel, UnitsGiveRangesLabelsAndValuesFromMillimetres)
{
    state.preferences->MoveJogSpeed = 50.0f;
    state.preferences->MoveJogDistance = 25.4f;
    panel = std::make_unique<MoveLaserWidget>();
    auto* speed = Child<QDoubleSpinBox>("sbJogSpeed");
    auto* distance = Child<QDoubleSpinBox>("sbJogDistance");
    EXPECT_DOUBLE_EQ(speed->maximum(), 1000.0);
    EXPECT_DOUBLE_EQ(speed->value(), 50.0);
    EXPECT_DOUBLE_EQ(distance->value(), 25.4);
    EXPECT_EQ(Child<QLabel>("lbDistUnit")->text(), "mm");
    EXPECT_EQ(Child<QLabel>("lbSpeedUnit")->text(), "mm/sec");

    // Inches and inches per minute: the stored millimetres stay.
    SetDisplayUnits(3);
    panel->UpdateUnits();
    // Whole inches per minute: the decimals follow the factor.
    EXPECT_EQ(speed->decimals(), 0);
    // 50 mm/s is 118.1 in/min and shows as 118 without decimals, hence the wide tolerance.
    EXPECT_NEAR(speed->value(), 50.0 * 60 / 25.4, 0.5);
    EXPECT_NEAR(distance->value(), 1.0, 1e-3);
    EXPECT_NEAR(distance->maximum(), 10000 / 25.4, 0.01);
    EXPECT_EQ(Child<QLabel>("lbDistUnit")->text(), "in");
    EXPECT_EQ(Child<QLabel>("lbZSpeedUnit")->text(), "in/min");
    // The rounded display must not be written back: 118 in/min would turn the stored 50 into about
    // 49.95 mm/s.
    EXPECT_FLOAT_EQ(state.preferences->MoveJogSpeed, 50.0f);
    EXPECT_FLOAT_EQ(state.preferences->MoveJogDistance, 25.4f);

    // A value the user types is kept in millimetres.
    distance->setValue(2.0);
    EXPECT_NEAR(state.preferences->MoveJogDistance, 50.8f, 1e-3);
}

TEST_F(MovePanel, JogButtonsTakeTheIconSizeAndResetEndsLiveAdjustment)
{
    panel = std::make_unique<MoveLaserWidget>();
    panel->SetJogButtonIconSize(QSize(24, 24));
    for (const char* name : {"pbJogXNeg", "pbJogXPos", "pbJogYNeg", "pbJogYPos", "pbJogZNeg", "pbJogZPos",
                             "pbJogANeg", "pbJogAPos", "pbHomeXY"}) {
        auto* b = Child<QPushButton>(name);
        EXPECT_EQ(b->iconSize(), QSize(24, 24)) << name;
        // Equal minimum and maximum sizes fix the button at 32 by 30 for this icon size.
        EXPECT_EQ(b->minimumSize(), QSize(32, 30)) << name;
        EXPECT_EQ(b->maximumSize(), QSize(32, 30)) << name;
    }
    auto* panes = Child<QStackedWidget>("swPanes");
    panes->setCurrentIndex(1);
    panel->ResetAdjustments(); // not live: nothing changes
    EXPECT_EQ(panes->currentIndex(), 1);
    // Only a live adjustment is reset: the first pane returns, live mode ends and both overrides
    // go back to 100.
    panel->SetLiveAdjustment(true);
    panel->ResetAdjustments();
    EXPECT_EQ(panes->currentIndex(), 0);
    EXPECT_FALSE(panel->LiveAdjustment());
    EXPECT_EQ(panel->SpeedOverride(), 100);
    EXPECT_EQ(panel->PowerOverride(), 100);
}

TEST_F(MovePanel, FormSizeAndInchesPerMinute)
{
    state.preferences->MoveJogSpeed = 100.0f;
    panel = std::make_unique<MoveLaserWidget>();
    EXPECT_EQ(panel->size(), QSize(386, 270));
    EXPECT_EQ(panel->minimumSize(), QSize(286, 270));
    EXPECT_EQ(panel->windowTitle(), "Move");
    SetDisplayUnits(3);
    panel->UpdateUnits();
    auto* speed = Child<QDoubleSpinBox>("sbJogSpeed");
    EXPECT_NEAR(speed->value(), 236.2, 0.5);
    speed->setValue(60);
    EXPECT_NEAR(state.preferences->MoveJogSpeed, 25.4f, 0.01f);
    // Power and fromZero start with values other than those expected, so the checks show that the
    // call has set them. The speed comes back in mm/s: the 60 in/min just entered is 25.4.
    float distance = 0, jogSpeed = 0, power = -1;
    bool fromZero = true;
    panel->GetJogParams(distance, jogSpeed, power, fromZero, false);
    EXPECT_NEAR(jogSpeed, 25.4f, 0.01f);
    EXPECT_FLOAT_EQ(power, 0.0f);
    EXPECT_FALSE(fromZero);
    // A head X of 25.4 mm in inches, then in millimetres.
    panel->UpdatePosition(25.4f, 0, 0, 0, false);
    EXPECT_EQ(Child<QLabel>("lblXPos")->text(), "X: 1.000");
    SetDisplayUnits(0);
    panel->UpdateUnits();
    panel->UpdatePosition(25.4f, 0, 0, 0, false);
    EXPECT_EQ(Child<QLabel>("lblXPos")->text(), "X: 25.40");
}

TEST_F(MovePanel, LiveOverridesStayWithinTenAndTwoHundredPercent)
{
    auto* machine = new JogRecordingProtocol;
    // The state takes ownership and deletes the protocol; the raw pointer only serves to read its
    // record.
    state.protocol = Owned<Protocol>(machine, [](Protocol* p) { delete p; });
    panel = std::make_unique<MoveLaserWidget>();
    panel->ShowOverridePage();
    EXPECT_EQ(Child<QStackedWidget>("swPanes")->currentIndex(), 1);
    // Ten clicks lead from 100 to 200 %, and the last two change nothing in the label. They are
    // sent all the same, so twelve moves are recorded.
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(Child<QPushButton>("pbSpeedAdd10"), Qt::LeftButton);
    EXPECT_EQ(Child<QLabel>("lblSpeedPercent")->text(), "200%");
    EXPECT_EQ(machine->moves.size(), 12);
    EXPECT_EQ(machine->moves.first(), "Speed 2");
    QTest::mouseClick(Child<QPushButton>("pbSpeedReset"), Qt::LeftButton);
    // Nine steps of ten from 100 end at 10 %.
    for (int i = 0; i < 9; ++i)
        QTest::mouseClick(Child<QPushButton>("pbSpeedSub10"), Qt::LeftButton);
    EXPECT_EQ(Child<QLabel>("lblSpeedPercent")->text(), "10%");
    QTest::mouseClick(Child<QPushButton>("pbSpeedReset"), Qt::LeftButton);
    // -10 % speed with +10 % power reads 99 %.
    QTest::mouseClick(Child<QPushButton>("pbSpeedSub10"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>("pbPowerAdd10"), Qt::LeftButton);
    // The power label shows the product of both overrides: 0.9 times 1.1 is 0.99.
    EXPECT_EQ(Child<QLabel>("lblPowerPercent")->text(), "99%");
    // A reset is sent as 0 and a step of 10 % as 2 or -2, so these are the reset and the two
    // clicks after it.
    EXPECT_EQ(machine->moves.mid(machine->moves.size() - 3), QStringList({"Speed 0", "Speed -2", "Power 2"}));
    // Each entry to the page starts again at 100 %.
    panel->ShowMovePage();
    panel->ShowOverridePage();
    EXPECT_EQ(panel->SpeedOverride(), 100);
    EXPECT_EQ(Child<QLabel>("lblPowerPercent")->text(), "100%");
}

TEST_F(MovePanel, FirePowerIsStoredAndReFiresWhileDown)
{
    auto* machine = new JogRecordingProtocol;
    state.protocol = Owned<Protocol>(machine, [](Protocol* p) { delete p; });
    DeviceProfile device;
    state.deviceProfile = &device;
    Core_MachineControl control;
    panel = std::make_unique<MoveLaserWidget>();
    panel->ConnectTo(&control);
    // Loading the settings sends nothing: the first command recorded below comes from the click,
    // with the power of 1 given here.
    panel->LoadFireSettings(true, 1);
    QTest::mouseClick(Child<QPushButton>("pbFire"), Qt::LeftButton);
    EXPECT_EQ(Child<QPushButton>("pbFire")->palette().color(QPalette::Button), QColor(255, 96, 96));
    // While firing, a new power is both stored in the device profile and sent at once.
    Child<QDoubleSpinBox>("sbFirePower")->setValue(3);
    float stored = 0;
    EXPECT_TRUE(device.GetFloat("LaserFire_Power", stored));
    EXPECT_FLOAT_EQ(stored, 3.0f);
    EXPECT_EQ(machine->moves, QStringList({"Raw FIRE 1 nowait", "Raw FIRE 3 nowait"}));
    // The profile is a local of this test, whereas the state and the panel belong to the fixture
    // and live longer, so the pointer must not stay behind.
    state.deviceProfile = nullptr;
}

TEST(LaserFilesPanel, UpdateControlsFollowsTheDeviceAndKeepsRunAndUploadShown)
{
    LaserFilesWidget panel;
    // isVisible() is true only for a widget whose parents are shown, so the panel has to be shown
    // first.
    panel.show();
    panel.UpdateControls(false);
    EXPECT_FALSE(panel.Container()->isEnabled());
    EXPECT_TRUE(panel.RunButton()->isVisible());
    EXPECT_TRUE(panel.UploadButton()->isVisible());
    panel.UpdateControls(true);
    EXPECT_TRUE(panel.Container()->isEnabled());
    // The test selects no row, yet the run button is enabled; it is a selection of two rows that
    // disables it.
    EXPECT_TRUE(panel.RunButton()->isEnabled());
    EXPECT_TRUE(panel.UploadButton()->isEnabled());
}

} // namespace
