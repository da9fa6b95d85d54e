// The slot resizer overlay: the measured span red, the moving sides blue,
// arrows of half the change for a width and of the whole change for a depth,
// their direction following the sizes and the mode; nothing without matches.
#include "pathtoolsfixture.h"

#include "canvas/slotresizertool.h"
#include "geometry/slotresizer.h"

namespace {

class SlotOverlay : public PathToolsFixture
{
protected:
    SlotOverlay()
    {
        canvas->SetToolCreator([](int, EditWindow*) -> std::unique_ptr<UITool> { return nullptr; });
        prefs().Antialiasing = false;
        // A 3 mm wide, 10 mm deep notch in the top edge of a plate:
        // prims 0 A-B, 1 B-C (side), 2 C-D (bottom), 3 D-E (side), ...
        plate = AddClosed({{100, 100}, {110, 100}, {110, 110}, {113, 110}, {113, 100}, {130, 100}, {130, 130},
                           {100, 130}});
        canvas->ZoomToRect(QPointF(95, 95), QPointF(135, 135));
        host.SetToolMode(21);
        tool = dynamic_cast<SlotResizerTool*>(canvas->Tool());
    }
    PathShape* AddClosed(std::initializer_list<Point2> points) { return AddPath(points, true); }

    QImage Frame() { return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The colour occurs within a pixel of the page point.
    bool Near(const QImage& img, float x, float y, QRgb colour) const
    {
        const QPoint c = At(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.pixel(c.x() + dx, c.y() + dy) == colour)
                    return true;
        return false;
    }
    void Match(bool depth)
    {
        SlotMatch m;
        m.shape = plate;
        m.index = 2;
        m.sidesMatched = depth;
        resizer.matches = {m};
    }

    PathShape* plate = nullptr;
    SlotResizerTool* tool = nullptr;
    SlotResizer resizer;
};

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

TEST_F(SlotOverlay, AWidthMatchShowsTheBottomRedTheSidesBlueAndHalfTheChangeOutwards)
{
    ASSERT_NE(tool, nullptr);
    EXPECT_STREQ(tool->GetName(), "SlotResizer");
    tool->SetResizer(&resizer);
    resizer.mode = SlotResizer::SlotWidth;
    Match(false);
    struct Case {
        const char* name;
        float oldSize, newSize;
        float leftArrow, rightArrow; // x of a point on each arrow's shaft, 0.35 mm from its side
        float beyond;                // x 0.3 mm past the left arrow's tip
    };
    const Case cases[] = {
        {"wider: both sides move out by 0.5 mm", 3, 4, 109.65f, 113.35f, 109.2f},
        {"narrower: both sides move in", 4, 3, 110.35f, 112.65f, 110.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resizer.oldSize = c.oldSize;
        resizer.newSize = c.newSize;
        const QImage img = Frame();
        EXPECT_TRUE(Near(img, 111.5f, 110, kRed));
        EXPECT_TRUE(Near(img, 110, 102, kBlue));
        EXPECT_TRUE(Near(img, 113, 102, kBlue));
        EXPECT_TRUE(Near(img, c.leftArrow, 105, kBlue));
        EXPECT_TRUE(Near(img, c.rightArrow, 105, kBlue));
        // The arrows are half the 1 mm change long.
        EXPECT_FALSE(Near(img, c.beyond, 105, kBlue));
    }
    // Equal sizes: the slot without arrows.
    resizer.newSize = resizer.oldSize;
    const QImage img = Frame();
    EXPECT_TRUE(Near(img, 110, 102, kBlue));
    EXPECT_FALSE(Near(img, 109.65f, 105, kBlue));
    EXPECT_FALSE(Near(img, 110.35f, 105, kBlue));
}

TEST_F(SlotOverlay, ADepthMatchShowsTheSidesRedTheBottomBlueAndTheWholeChange)
{
    ASSERT_NE(tool, nullptr);
    tool->SetResizer(&resizer);
    Match(true);
    resizer.oldSize = 3;
    resizer.newSize = 4;
    struct Case {
        const char* name;
        int mode;
        float arrowY; // on the shaft below or above the bottom
    };
    const Case cases[] = {
        {"deeper slot: the bottom moves down into the plate", SlotResizer::SlotDepth, 110.7f},
        {"a tab grows the other way", SlotResizer::TabHeight, 109.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resizer.mode = c.mode;
        const QImage img = Frame();
        EXPECT_TRUE(Near(img, 110, 102, kRed));
        EXPECT_TRUE(Near(img, 113, 102, kRed));
        EXPECT_TRUE(Near(img, 112.5f, 110, kBlue));
        EXPECT_TRUE(Near(img, 111.5f, c.arrowY, kBlue));
    }
}

TEST_F(SlotOverlay, NothingIsDrawnWithoutMatches)
{
    ASSERT_NE(tool, nullptr);
    const QImage without = Frame();
    tool->SetResizer(&resizer);
    resizer.oldSize = 3;
    resizer.newSize = 4;
    EXPECT_EQ(Frame(), without);
    Match(false);
    EXPECT_NE(Frame(), without);
    // Escape is taken by the tool: the canvas stays in it.
    EXPECT_TRUE(tool->FinishOrCancel());
}

TEST_F(SlotOverlay, ASlotIsDrawnWhereverTheViewHasBeenPanned)
{
    ASSERT_NE(tool, nullptr);
    tool->SetResizer(&resizer);
    resizer.mode = SlotResizer::SlotWidth;
    resizer.oldSize = 3;
    resizer.newSize = 4;
    // The same notch far to the right of the page: its millimetres lie
    // beyond the canvas's width in pixels.
    plate = AddClosed({{900, 100}, {910, 100}, {910, 110}, {913, 110}, {913, 100}, {930, 100}, {930, 130},
                       {900, 130}});
    Match(false);
    canvas->ZoomToRect(QPointF(895, 95), QPointF(935, 135));
    const QImage img = Frame();
    EXPECT_TRUE(Near(img, 911.5f, 110, kRed));
    EXPECT_TRUE(Near(img, 910, 102, kBlue));
}

} // namespace
