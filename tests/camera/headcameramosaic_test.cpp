#include "camera/headcameramosaic.h"

#include <QColor>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct HcmPlanCase
{
    const char* name;
    float areaW, areaH;
    Rect2 capture;
    float resX, resY, scale;
    float offX, offY;
    bool mirrorX, mirrorY;
    // Expected.
    int imageW, imageH;
    float mosaicScale;
    float tileW, tileH, stepX, stepY;
    int columns, rows;
    Rect2 travel;
};

HeadCameraMosaic HcmPlanned(const HcmPlanCase& c)
{
    HeadCameraMosaic m;
    m.cameraOffsetX = c.offX;
    m.cameraOffsetY = c.offY;
    m.scaleX = m.scaleY = c.scale;
    m.SetCameraResolution(c.resX, c.resY);
    m.SetWorkArea(c.areaW, c.areaH);
    m.SetMirror(c.mirrorX, c.mirrorY);
    m.Plan(c.capture, 16.0f);
    return m;
}

} // namespace

TEST(HeadCameraMosaic, PlanTable)
{
    const HcmPlanCase cases[] = {
        // The whole 600 x 400 area fits at 16 px/mm.
        {"600x400", 600, 400, {0, 0, 600, 400}, 640, 480, 8, 0, 0, false, false,
         9600, 6400, 16, 80, 60, 60, 45, 10, 9, {30, 22.5f, 540, 355}},
        // 1000 x 600 needs half the scale.
        {"1000x600", 1000, 600, {0, 0, 1000, 600}, 640, 480, 8, 0, 0, false, false,
         8000, 4800, 8, 80, 60, 60, 45, 17, 14, {30, 22.5f, 940, 555}},
        // A selection of 300 x 200: five by five.
        {"selection", 600, 400, {100, 50, 300, 200}, 640, 480, 8, 0, 0, false, false,
         4800, 3200, 16, 80, 60, 60, 45, 5, 5, {130, 72.5f, 240, 155}},
        // The camera's offset moves the travel; at the area's edge it is cut.
        {"offset clamped", 600, 400, {300, 200, 300, 200}, 640, 480, 8, 40, -10, false, false,
         4800, 3200, 16, 80, 60, 60, 45, 5, 5, {370, 212.5f, 230, 155}},
        // Mirrored X turns the offset's sign; before the origin it is cut.
        {"mirrorX", 600, 400, {0, 0, 300, 200}, 640, 480, 8, 40, 0, true, false,
         4800, 3200, 16, 80, 60, 60, 45, 5, 5, {0, 22.5f, 230, 155}},
        // A sharper camera: smaller tiles, more of them.
        {"2592x1944", 600, 400, {0, 0, 600, 400}, 2592, 1944, 20, 0, 0, false, false,
         9600, 6400, 16, 129.6f, 97.2f, 97.2f, 72.9f, 7, 6, {48.6f, 36.45f, 502.8f, 327.1f}},
    };
    for (const HcmPlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HeadCameraMosaic m = HcmPlanned(c);
        EXPECT_EQ(m.image.width(), c.imageW);
        EXPECT_EQ(m.image.height(), c.imageH);
        EXPECT_EQ(m.image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(m.image.dotsPerMeterX(), int(c.mosaicScale * 1000));
        EXPECT_FLOAT_EQ(m.mosaicScale, c.mosaicScale);
        EXPECT_NEAR(m.tileWidth, c.tileW, 1e-3);
        EXPECT_NEAR(m.tileHeight, c.tileH, 1e-3);
        EXPECT_NEAR(m.stepX, c.stepX, 1e-3);
        EXPECT_NEAR(m.stepY, c.stepY, 1e-3);
        EXPECT_EQ(int(m.columns), c.columns);
        EXPECT_EQ(int(m.rows), c.rows);
        EXPECT_NEAR(m.travelRect.x, c.travel.x, 1e-3);
        EXPECT_NEAR(m.travelRect.y, c.travel.y, 1e-3);
        EXPECT_NEAR(m.travelRect.w, c.travel.w, 1e-3);
        EXPECT_NEAR(m.travelRect.h, c.travel.h, 1e-3);
        // A fresh mosaic is transparent white.
        EXPECT_EQ(m.image.pixel(0, 0), qRgba(255, 255, 255, 0));
    }
}

TEST(HeadCameraMosaic, PositionsRunSerpentineFromTheTopAndStayOnTheArea)
{
    HcmPlanCase c{"selection", 600, 400, {100, 50, 300, 200}, 640, 480, 8, 0, 0, false, false,
                  0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
    for (bool mirrorY : {false, true}) {
        SCOPED_TRACE(mirrorY ? "MirrorY" : "plain");
        c.mirrorY = mirrorY;
        const HeadCameraMosaic m = HcmPlanned(c);
        const QVector<HeadCameraMosaic::Position> p = m.Positions();
        ASSERT_EQ(p.size(), 25);
        // Row 0 left to right, row 1 right to left; the column field is the
        // visit's index.
        const float x0 = m.travelRect.x;
        const float expectX[] = {x0, x0 + 60, x0 + 120, x0 + 180, x0 + 240};
        for (int k = 0; k < 5; ++k) {
            EXPECT_FLOAT_EQ(p[k].x, expectX[k]);
            EXPECT_FLOAT_EQ(p[5 + k].x, expectX[4 - k]);
            EXPECT_EQ(p[5 + k].column, k);
            EXPECT_EQ(p[5 + k].row, 1);
        }
        // Without MirrorY the first row is the largest y; with it the smallest.
        const float top = m.travelRect.y + m.travelRect.h;
        if (!mirrorY) {
            EXPECT_FLOAT_EQ(p[0].y, top);
            EXPECT_FLOAT_EQ(p[5].y, top - 45);
        } else {
            EXPECT_FLOAT_EQ(p[0].y, m.travelRect.y);
            EXPECT_FLOAT_EQ(p[5].y, m.travelRect.y + 45);
        }
    }
    // Grid points past the area's edge are visited at the edge.
    HcmPlanCase edge{"edge", 1000, 600, {0, 0, 1000, 600}, 640, 480, 8, 0, 0, false, false,
                     0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
    const HeadCameraMosaic m = HcmPlanned(edge);
    for (const HeadCameraMosaic::Position& q : m.Positions()) {
        EXPECT_GE(q.x, 0.0f);
        EXPECT_LE(q.x, 1000.0f);
        EXPECT_GE(q.y, 0.0f);
        EXPECT_LE(q.y, 600.0f);
    }
    EXPECT_FLOAT_EQ(m.Positions().back().y, 0.0f);  // 577.5 - 13 x 45 < 0
}

TEST(HeadCameraMosaic, TilesFadeAtTheirSeamsAndLandUnderTheHead)
{
    HeadCameraMosaic m;
    m.scaleX = m.scaleY = 1;  // 64 x 48 px tiles cover 64 x 48 mm
    m.SetCameraResolution(64, 48);
    m.SetWorkArea(200, 100);
    m.Plan(Rect2(0, 0, 200, 100), 1.0f);
    ASSERT_EQ(m.image.size(), QSize(200, 100));
    QImage tile(64, 48, QImage::Format_ARGB32);
    tile.fill(QColor(200, 10, 10));

    // Faded on the left (even row) and the top (not the first row).
    m.AddTile(tile, Point2(50, 60), true, true);
    // Tile rectangle: x = 50 - 32 = 18, y = 100 - 60 - 24 = 16.
    EXPECT_EQ(qAlpha(m.image.pixel(17, 40)), 0);    // left of the tile
    EXPECT_EQ(qAlpha(m.image.pixel(18, 40)), 0);    // its first column fades to nothing
    EXPECT_EQ(qAlpha(m.image.pixel(18 + 63, 40)), 255);  // the right edge is kept
    EXPECT_EQ(qAlpha(m.image.pixel(50, 16)), 0);    // the top row too
    EXPECT_EQ(qAlpha(m.image.pixel(50, 16 + 47)), 255);
    EXPECT_LT(qAlpha(m.image.pixel(18 + 4, 40)), 200);  // ramp of fw = 8 columns
    EXPECT_GT(qAlpha(m.image.pixel(18 + 4, 40)), 60);
    EXPECT_EQ(qRed(m.image.pixel(50, 40)), 200);

    // Odd rows fade on the right; the first row not on top.
    HeadCameraMosaic r;
    r.scaleX = r.scaleY = 1;
    r.SetCameraResolution(64, 48);
    r.SetWorkArea(200, 100);
    r.Plan(Rect2(0, 0, 200, 100), 1.0f);
    r.AddTile(tile, Point2(50, 60), false, false);
    EXPECT_EQ(qAlpha(r.image.pixel(18, 40)), 255);
    EXPECT_EQ(qAlpha(r.image.pixel(18 + 63, 40)), 0);
    EXPECT_EQ(qAlpha(r.image.pixel(50, 16)), 255);

    // A tile of another pixel size covers the same millimetres.
    HeadCameraMosaic big;
    big.scaleX = big.scaleY = 1;
    big.SetCameraResolution(64, 48);
    big.SetWorkArea(200, 100);
    big.Plan(Rect2(0, 0, 200, 100), 1.0f);
    QImage twice(128, 96, QImage::Format_ARGB32);
    twice.fill(QColor(0, 0, 255));
    big.AddTile(twice, Point2(50, 60), false, true);
    EXPECT_EQ(qAlpha(big.image.pixel(18 + 63, 40)), 255);
    EXPECT_EQ(qAlpha(big.image.pixel(18 + 65, 40)), 0);
    EXPECT_EQ(HeadCameraMosaic::PrepareTile(twice).dotsPerMeterX(), int(128.0 / 2592 * 5800));

    // A null tile changes nothing.
    const QImage before = big.image;
    big.AddTile(QImage(), Point2(10, 10), false, false);
    EXPECT_EQ(big.image, before);
}

TEST(HeadCameraMosaic, TheSharedPictureHoldsTheMosaicsOwnPixelsAndOutlivesIt)
{
    QImage tile(64, 48, QImage::Format_ARGB32);
    tile.fill(QColor(200, 10, 10));
    QImage shared;
    {
        HeadCameraMosaic m;
        m.scaleX = m.scaleY = 1;
        m.SetCameraResolution(64, 48);
        m.SetWorkArea(200, 100);
        m.Plan(Rect2(0, 0, 200, 100), 1.0f);
        shared = m.SharedImage();
        ASSERT_EQ(shared.size(), m.image.size());
        EXPECT_EQ(shared.dotsPerMeterX(), m.image.dotsPerMeterX());
        EXPECT_EQ(shared.constBits(), m.image.constBits());
        // A tile painted after the picture was handed out shows in it, and
        // painting did not move the mosaic away from it.
        m.AddTile(tile, Point2(50, 60), false, false);
        EXPECT_EQ(shared.constBits(), m.image.constBits());
        EXPECT_EQ(qRed(shared.pixel(50, 40)), 200);
        EXPECT_EQ(shared, m.image);

        // A copy of the mosaic painted into has pixels of its own, and
        // hands those out.
        HeadCameraMosaic copy = m;
        copy.AddTile(tile, Point2(150, 60), false, false);
        EXPECT_EQ(copy.SharedImage().constBits(), copy.image.constBits());
        EXPECT_EQ(qRed(copy.SharedImage().pixel(150, 40)), 200);
        EXPECT_EQ(qAlpha(m.image.pixel(150, 40)), 0);
    }
    // The mosaic has gone; its pixels stay with the picture.
    EXPECT_EQ(qRed(shared.pixel(50, 40)), 200);
    EXPECT_EQ(qAlpha(shared.pixel(150, 40)), 0);
}
