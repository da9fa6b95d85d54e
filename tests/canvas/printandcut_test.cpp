// Print-and-cut targets: setting them from the head position, the separation
// rule, the check after a change of the document and the circles on the canvas.
#include "canvasframe.h"

#include "canvas/printandcuttargets.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "support/recordingprotocol.h"

#include <QtGlobal>

#include <cmath>

namespace {

// Debug lines of one test, in order.
QStringList gLogged;
// Qt takes a plain function pointer as message handler, so nothing can be captured and the lines
// go into a global list. Type and context are dropped, so a test can ask only whether a text was
// logged, not at which level.
void Collect(QtMsgType, const QMessageLogContext&, const QString& text) { gLogged << text; }

// Drives PrintAndCutTargets through a recording protocol whose position array plays the machine
// head. The tests write a head position, set a target from a shape and read the stored result
// back. The targets member is separate from state.printAndCutTargets, which the canvas draws from,
// so a drawing test has to copy it there first.
class PrintAndCut : public CanvasFrameTest
{
protected:
    // Antialiasing is off because the canvas test compares exact colours, which blended edge
    // pixels would spoil. The log list outlives each test, so it is emptied here.
    PrintAndCut()
    {
        state.document = MakeOwned<Document>();
        prefs().Antialiasing = false;
        previous = qInstallMessageHandler(Collect);
        gLogged.clear();
    }
    // The handler is process-wide; without putting the old one back, messages of later tests would
    // still end up in gLogged.
    ~PrintAndCut() override { qInstallMessageHandler(previous); }

    // RectShape takes half sizes around its own origin, so the translation goes to the centre:
    // AddRect(10, 20, 10, 10) is centred on (15, 25). The document owns the shape and the returned
    // pointer only refers to it.
    Shape* AddRect(float x, float y, float w, float h)
    {
        auto rect = std::make_unique<RectShape>(w / 2.0f, h / 2.0f);
        rect->Translate(Point2(x + w / 2.0f, y + h / 2.0f));
        Shape* raw = rect.get();
        state.document->AddShape(std::move(rect), false);
        return raw;
    }

    // The head position has to be in the protocol before the call, which reads it from there. With
    // a null device profile there is no process offset to subtract.
    bool SetFirst(Shape* s, float hx, float hy)
    {
        protocol.position[0] = hx;
        protocol.position[1] = hy;
        return targets.SetFirstTarget(s, &protocol, nullptr);
    }
    bool SetSecond(Shape* s, float hx, float hy)
    {
        protocol.position[0] = hx;
        protocol.position[1] = hy;
        return targets.SetSecondTarget(s, &protocol, nullptr);
    }

    RecordingProtocol protocol;
    PrintAndCutTargets targets;
    QtMessageHandler previous = nullptr;
};

// The centre is (10 + 5, 20 + 5) and the laser point is the head less the offset, (50 - 2, 60 -
// 3).
TEST_F(PrintAndCut, TargetsTakeTheBoundsCentreAndTheHeadLessTheProcessOffset)
{
    Shape* a = AddRect(10, 20, 10, 10);
    DeviceProfile device;
    device.EnableProcessOffset = true;
    device.ProcessOffsetX = 2;
    device.ProcessOffsetY = 3;
    protocol.position[0] = 50;
    protocol.position[1] = 60;
    ASSERT_TRUE(targets.SetFirstTarget(a, &protocol, &device));
    EXPECT_EQ(targets.First().centre, Point2(15, 25));
    EXPECT_EQ(targets.First().laserPoint, Point2(48, 57));

    // A position query that fails must also drop the target set just before, so that no stale
    // point stays in use.
    protocol.positionAnswer = false;
    EXPECT_FALSE(targets.SetFirstTarget(a, &protocol, &device));
    EXPECT_FALSE(targets.First().valid);
}

// The centres of a and b lie 90 mm apart, so for b only the head decides: 0.9 mm is refused and
// exactly 1 mm passes. Using a twice gives a design distance of 0, which fails however far the
// head moves.
TEST_F(PrintAndCut, TheSecondTargetNeedsOneMillimetreOnTheDesignAndOnTheMachine)
{
    Shape* a = AddRect(10, 10, 10, 10);
    Shape* b = AddRect(100, 10, 10, 10);
    struct Case {
        const char* name;
        Shape* second;
        float hx, hy;
        bool valid;
    };
    const Case cases[] = {
        {"far apart on both", b, 200, 0, true},
        {"the same shape", a, 200, 0, false},
        {"the head not moved", b, 0, 0, false},
        {"the head moved 0.9 mm", b, 0.9f, 0, false},
        {"the head moved 1 mm", b, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLogged.clear();
        ASSERT_TRUE(SetFirst(a, 0, 0));
        EXPECT_EQ(SetSecond(c.second, c.hx, c.hy), c.valid);
        EXPECT_EQ(targets.BothValid(), c.valid);
        EXPECT_EQ(gLogged.contains(QStringLiteral(" -- Not enough separation - aborted")), !c.valid);
    }
}

// Validate has to notice even a shift of 0.001 mm, and a change to either shape costs both
// targets.
TEST_F(PrintAndCut, MovingOrDeletingATargetShapeResetsBoth)
{
    struct Case {
        const char* name;
        int change; // 0 nothing, 1 move the first, 2 move the second, 3 delete the first, 4 delete the second
        bool firstValid, secondValid, reset;
    };
    const Case cases[] = {
        {"nothing changed", 0, true, true, false},
        {"the first moved a little", 1, false, false, true},
        {"the second moved", 2, false, false, true},
        {"the first deleted", 3, false, false, true},
        {"the second deleted", 4, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The changes are not undone, so each case gets fresh shapes.
        state.document = MakeOwned<Document>();
        Shape* a = AddRect(10, 10, 10, 10);
        Shape* b = AddRect(100, 10, 10, 10);
        ASSERT_TRUE(SetFirst(a, 0, 0));
        ASSERT_TRUE(SetSecond(b, 90, 0));
        // Keeps a removed shape alive until the end of the case, so the stored target refers to a
        // shape outside the document and not to freed memory.
        std::unique_ptr<Shape> removed;
        if (c.change == 1)
            a->Translate(Point2(0.001f, 0));
        if (c.change == 2)
            b->Translate(Point2(0, 5));
        if (c.change == 3)
            removed = state.document->RemoveShape(a, false);
        if (c.change == 4)
            removed = state.document->RemoveShape(b, false);
        gLogged.clear();
        const PrintAndCutTargets::Check check = targets.Validate(state.document.get());
        EXPECT_EQ(check.firstValid, c.firstValid);
        EXPECT_EQ(check.secondValid, c.secondValid);
        EXPECT_EQ(check.reset, c.reset);
        EXPECT_EQ(targets.First().valid, c.firstValid);
        EXPECT_EQ(gLogged.contains(QStringLiteral("validate reset")), c.reset);
    }
}

TEST_F(PrintAndCut, RedAndBlueCirclesWithGreenOrCyanRingsSixPixelsLarger)
{
    // 20 x 20 mm squares: at 1.96 px/mm the circles have a radius of 19.6 px.
    Shape* a = AddRect(50, 50, 20, 20);
    Shape* b = AddRect(150, 50, 20, 20);
    // Taken with the shapes in place but no targets set, so any later difference comes from the
    // circles alone.
    const QImage none = Frame();
    ASSERT_TRUE(SetFirst(a, 0, 0));
    ASSERT_TRUE(SetSecond(b, 100, 0));
    state.printAndCutTargets = MakeOwned<PrintAndCutTargets>(targets);

    const QPointF c1 = canvas->WorldToWidget(QPointF(60, 60));
    const QPointF c2 = canvas->WorldToWidget(QPointF(160, 60));
    const auto at = [](const QImage& img, QPointF c, qreal radius) {
        return img.pixel(int(std::lround(c.x() + radius)), int(std::lround(c.y())));
    };
    // Measured through the view: 10 mm, half the square's side, gives 19.6 px. The absolute value
    // keeps it positive if X runs leftwards.
    const qreal radius = std::fabs(canvas->WorldToWidget(QPointF(70, 60)).x() - c1.x());

    struct Case {
        const char* name;
        bool scaled, unscaled;
        QRgb ring; // at radius + 6; white-ish background when none
    };
    const Case cases[] = {
        {"not aligned", false, false, 0},
        {"aligned with scaling", true, false, qRgb(0, 255, 0)},
        {"aligned without scaling", false, true, qRgb(0, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.printAndCutTargets->alignWithScaling = c.scaled;
        state.printAndCutTargets->alignWithoutScaling = c.unscaled;
        const QImage img = Frame();
        // The circle's pen is 5 px wide; the square's own edge sits on the
        // circle's rightmost point, so probe 2 px outside it.
        EXPECT_EQ(at(img, c1, radius + 2), qRgb(255, 0, 0));
        EXPECT_EQ(at(img, c2, radius + 2), qRgb(0, 0, 255));
        // A ring of 0 means none is expected; the real colours are never 0 because qRgb sets full
        // alpha.
        if (c.ring) {
            EXPECT_EQ(at(img, c1, radius + 6), c.ring);
            EXPECT_EQ(at(img, c2, radius + 6), c.ring);
        } else {
            EXPECT_EQ(at(img, c1, radius + 6), at(none, c1, radius + 6));
        }
    }

    // Without a valid target nothing is drawn.
    state.printAndCutTargets->Reset();
    EXPECT_EQ(Frame(), none);
}

} // namespace
