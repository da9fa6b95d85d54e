#include "machine/movelaserwidget.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "machine/laserfileswidget.h"
#include "services/preferences.h"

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
    EXPECT_NEAR(speed->value(), 50.0 * 60 / 25.4, 0.5);
    EXPECT_NEAR(distance->value(), 1.0, 1e-3);
    EXPECT_NEAR(distance->maximum(), 10000 / 25.4, 0.01);
    EXPECT_EQ(Child<QLabel>("lbDistUnit")->text(), "in");
    EXPECT_EQ(Child<QLabel>("lbZSpeedUnit")->text(), "in/min");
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
        EXPECT_EQ(b->minimumSize(), QSize(32, 30)) << name;
        EXPECT_EQ(b->maximumSize(), QSize(32, 30)) << name;
    }
    auto* panes = Child<QStackedWidget>("swPanes");
    panes->setCurrentIndex(1);
    panel->ResetAdjustments(); // not live: nothing changes
    EXPECT_EQ(panes->currentIndex(), 1);
    panel->SetLiveAdjustment(true);
    panel->ResetAdjustments();
    EXPECT_EQ(panes->currentIndex(), 0);
    EXPECT_FALSE(panel->LiveAdjustment());
    EXPECT_EQ(panel->SpeedOverride(), 100);
    EXPECT_EQ(panel->PowerOverride(), 100);
}

TEST(LaserFilesPanel, UpdateControlsFollowsTheDeviceAndKeepsRunAndUploadShown)
{
    LaserFilesWidget panel;
    panel.show();
    panel.UpdateControls(false);
    EXPECT_FALSE(panel.Container()->isEnabled());
    EXPECT_TRUE(panel.RunButton()->isVisible());
    EXPECT_TRUE(panel.UploadButton()->isVisible());
    panel.UpdateControls(true);
    EXPECT_TRUE(panel.Container()->isEnabled());
    // Transfers are not built yet: the two say so rather than do nothing.
    EXPECT_FALSE(panel.RunButton()->isEnabled());
    EXPECT_FALSE(panel.RunButton()->toolTip().isEmpty());
}

} // namespace
