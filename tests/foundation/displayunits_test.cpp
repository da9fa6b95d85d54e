#include "foundation/displayunits.h"

#include <QDoubleSpinBox>

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/appstate.h"

namespace {

struct ModeRow
{
    int mode;
    double distancePerMm;   // exact ratio; the factor is the float nearest it
    double speedPerMmSec;
    const char* distance;
    const char* speed;
    const char* shortSpeed;
};

const ModeRow kModeTable[] = {
    {0, 1.0, 1.0, "mm", "mm/sec", "mm/s"},
    {1, 1.0, 60.0, "mm", "mm/min", "mm/m"},
    {2, 1 / 25.4, 1 / 25.4, "in", "in/sec", "in/s"},
    {3, 1 / 25.4, 60 / 25.4, "in", "in/min", "in/m"},
    {4, 1 / 25.4, 1.0, "in", "mm/sec", "mm/s"},
    {5, 1 / 25.4, 60.0, "in", "mm/min", "mm/m"},
};

} // namespace

TEST(DisplayUnits, EveryModeSetsFactorsAndLabels)
{
    AppState state;
    for (const ModeRow& row : kModeTable) {
        SCOPED_TRACE(row.mode);
        SetDisplayUnits(row.mode);
        const DisplayUnits& u = CurrentDisplayUnits();
        EXPECT_EQ(u.mode, row.mode);
        EXPECT_EQ(u.distanceFactor, float(row.distancePerMm));
        EXPECT_EQ(u.speedFactor, float(row.speedPerMmSec));
        EXPECT_EQ(u.distanceLabel, row.distance);
        EXPECT_EQ(u.speedLabel, row.speed);
        EXPECT_EQ(u.shortSpeedLabel, row.shortSpeed);
    }
    SetDisplayUnits(3);
    EXPECT_FLOAT_EQ(CurrentDisplayUnits().speedFactor, 2.3622048f);
}

TEST(DisplayUnits, UnknownModeKeepsThePreviousFactorsAndLabels)
{
    AppState state;
    SetDisplayUnits(3);
    SetDisplayUnits(7);
    const DisplayUnits& u = CurrentDisplayUnits();
    EXPECT_EQ(u.mode, 7);
    EXPECT_EQ(u.distanceFactor, float(1 / 25.4));
    EXPECT_EQ(u.speedFactor, float(60 / 25.4));
    EXPECT_EQ(u.speedLabel, "in/min");
}

TEST(DisplayUnits, MetricWithoutApplicationRecord)
{
    ASSERT_EQ(AppState::Current(), nullptr);
    SetDisplayUnits(2);  // nowhere to store it
    EXPECT_EQ(CurrentDisplayUnits().mode, 0);
    EXPECT_EQ(CurrentDisplayUnits().distanceLabel, "mm");
}

TEST(DisplayUnits, DistanceSpinBoxInInches)
{
    AppState state;
    SetDisplayUnits(2);
    QDoubleSpinBox box;
    SetupDistanceSpinBox(&box, 0, 1000, 1, 2);
    EXPECT_EQ(box.decimals(), 4);
    EXPECT_DOUBLE_EQ(box.minimum(), 0.0);
    EXPECT_NEAR(box.maximum(), 39.37008, 1e-4);
    EXPECT_NEAR(box.singleStep(), 0.03937008, 1e-7);
}

TEST(DisplayUnits, SpinBoxDecimalsFollowTheUnit)
{
    // Lengths take the logarithm up to the next digit; speeds round the
    // ratio up first and truncate the logarithm.
    struct Case
    {
        int mode;
        bool speed;
        int decimals;
        int expected;
    };
    const Case cases[] = {
        {0, false, 2, 2}, {2, false, 2, 4}, {2, false, 0, 2}, {5, false, 1, 3},
        {1, true, 1, 0},  {0, true, 1, 1},  {2, true, 1, 2},  {1, true, 0, 0}, {3, true, 2, 1},
    };
    AppState state;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.speed ? " speed " : " distance ") << c.decimals);
        SetDisplayUnits(c.mode);
        QDoubleSpinBox box;
        if (c.speed)
            SetupSpeedSpinBox(&box, 0, 500, 1, c.decimals);
        else
            SetupDistanceSpinBox(&box, 0, 500, 1, c.decimals);
        EXPECT_EQ(box.decimals(), c.expected);
        const float factor = c.speed ? CurrentDisplayUnits().speedFactor : CurrentDisplayUnits().distanceFactor;
        EXPECT_NEAR(box.maximum(), 500.0 * factor, 0.5 * std::pow(10.0, -c.expected));
    }
}
