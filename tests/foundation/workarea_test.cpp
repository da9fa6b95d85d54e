/*
 * Checks how a work area limits points to the bed and what a size change touches. Clamping works
 * on the area's own fields alone; setting a size needs an AppState with a main widget, because the
 * announcements and their order are read back from that widget's record.
 */
#include "foundation/workarea.h"

#include <gtest/gtest.h>

#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "support/recordingmainwidget.h"

TEST(WorkArea, ClampKeepsTargetsOnTheBed)
{
    WorkArea area;
    area.width = 400;
    area.height = 300;
    struct Case
    {
        double originX;
        float x, y, ex, ey;
    };
    // The x limits shift with originX and run from -originX to width - originX: with 50 and a
    // width of 400, -60 becomes -50 and 380 becomes 350.
    const Case cases[] = {
        {0, -5, 350, 0, 300},
        {0, 10, 10, 10, 10},
        {0, 400, 300, 400, 300},
        {50, -60, 0, -50, 0},
        {50, 380, 0, 350, 0},
        {50, -50, 0, -50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.originX << " " << c.x << "," << c.y);
        area.originX = c.originX;
        const Point2 p = area.ClampPoint(Point2(c.x, c.y));
        EXPECT_EQ(p, Point2(c.ex, c.ey));
        EXPECT_EQ(area.ClampXY(c.x, c.y), p);
    }
}

TEST(WorkArea, SetSizeMakesTheSizeActiveAndAnnouncesIt)
{
    AppState state;
    RecordingMainWidget main;
    state.MainWidget = &main;
    WorkArea& area = state.workArea;
    area.originX = 12;
    area.originY = 7;

    area.SetAltSize(Point2(100, 80));
    EXPECT_EQ(area.altWidth, 100.0f);
    EXPECT_EQ(area.altHeight, 80.0f);
    EXPECT_EQ(area.width, 0.0f);

    area.SetSize(Point2(600, 400));
    EXPECT_EQ(area.width, 600.0f);
    EXPECT_EQ(area.height, 400.0f);
    EXPECT_EQ(area.baseWidth, 600.0f);
    EXPECT_EQ(area.baseHeight, 400.0f);
    EXPECT_EQ(area.originX, 0.0);
    EXPECT_EQ(area.originY, 0.0);
    EXPECT_EQ(area.altWidth, 100.0f);

    EXPECT_EQ(main.Ids(), (std::vector<int>{int(LaserEventId::WorkAreaSizeStored), int(LaserEventId::WorkAreaSizeApplied)}));
    // The widget is destroyed before the state, so the pointer to it is cleared first.
    state.MainWidget = nullptr;
}
