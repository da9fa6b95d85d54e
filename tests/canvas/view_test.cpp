/*
 * Checks the canvas's mapping between millimetres and widget pixels, and what zooming, panning,
 * the wheel and the cursor read-out do with it. The numbers rest on an 800 x 600 widget showing a
 * 400 x 300 mm work area: zoom 1 is 2 px/mm, and the start zoom of 0.98 gives 1.96 px/mm. World y
 * grows upwards unless it is mirrored, while widget y grows downwards, so signs flip between the
 * two. Tests that depend on the work area or on leftover wheel movement build a new canvas.
 */
#include "canvasfixture.h"

#include <QSignalSpy>

#include <cmath>

namespace {

// Compares each coordinate on its own, in pixels or millimetres depending on the caller. A failure
// is reported at these lines, so in a loop it is the caller's trace that names the case.
void ExpectNear(const QPointF& got, const QPointF& want, double tol = 1e-3)
{
    EXPECT_NEAR(got.x(), want.x(), tol);
    EXPECT_NEAR(got.y(), want.y(), tol);
}

using CanvasView = CanvasFixture;

// At 1.96 px/mm the area covers 784 x 588 px, which leaves 8 px at each side and 6 px above and
// below. The origin is therefore at (8, 600 - 6) and the far corner at (792, 6).
TEST_F(CanvasView, StartTransformPutsOriginLowerLeftAtStartZoom)
{
    ExpectNear(canvas->WorldToWidget(QPointF(0, 0)), QPointF(8, 594));
    ExpectNear(canvas->WorldToWidget(QPointF(400, 300)), QPointF(792, 6));
    ExpectNear(canvas->WidgetToWorld(400, 300), QPointF(200, 150));
    // These two are static, so the scale belongs to no single canvas object; code without a canvas
    // at hand can convert pixels with it.
    EXPECT_NEAR(EditWindow::PixelsPerWorld(), 1.96f, 1e-5);
    EXPECT_NEAR(EditWindow::WorldPerPixel(), 1.0f / 1.96f, 1e-5);
}

// Zoom stays within 0.001 and 5000. At a limit ZoomAt refuses to go further and sends no signal,
// while ZoomBy clamps again and still signals. In the last case the zoom starts at 0.96, grows to
// about 3918, and doubling it would give about 7837, so it ends on 5000.
TEST_F(CanvasView, ZoomLimits)
{
    QSignalSpy changed(canvas.get(), &EditWindow::ViewChanged);
    struct Case {
        const char* name;
        float startFactor;  // ZoomBy to reach a limit first
        float factor;
        bool byZoomAt;
        float wantZoom;
        int wantSignals;
    };
    const Case cases[] = {
        {"ZoomAt refuses beyond max", 1e9f, 1.25f, true, 5000.0f, 0},
        {"ZoomAt refuses beyond min", 1e-9f, 0.8f, true, 0.001f, 0},
        {"ZoomAt leaves max inwards", 1e9f, 0.8f, true, 4000.0f, 1},
        {"ZoomBy re-clamps at max and notifies", 1e9f, 1.25f, false, 5000.0f, 1},
        {"ZoomBy re-clamps at min and notifies", 1e-9f, 0.8f, false, 0.001f, 1},
        {"a factor passing the limit ends on it", 4000.0f / 0.98f, 2.0f, true, 5000.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings every case back to zoom 0.96, whatever limit the case before ended on.
        canvas->ZoomToRect(QPointF(0, 0), QPointF(400, 300));
        canvas->ZoomBy(c.startFactor);
        // Drops the signals of the two setup calls, so only the call under test is counted.
        changed.clear();
        const QPointF centre = canvas->ViewCentre();
        if (c.byZoomAt)
            canvas->ZoomAt(QPointF(100, 100), c.factor);
        else
            canvas->ZoomBy(c.factor);
        // The tolerance is relative because the wanted zooms run from 0.001 to 5000; a fixed one
        // would be useless at one end.
        EXPECT_NEAR(canvas->Zoom(), c.wantZoom, c.wantZoom * 1e-5);
        EXPECT_EQ(changed.count(), c.wantSignals);
        if (c.wantSignals == 0) {
            EXPECT_EQ(canvas->ViewCentre(), centre);
        }
    }
}

TEST_F(CanvasView, ZoomAtKeepsTheWorldPointUnderThePointer)
{
    // Away from the widget's centre on purpose: a zoom about the centre would push this point from
    // x = 700 to about 753.
    const QPointF pointer(700, 450);
    const QPointF before = canvas->WidgetToWorld(700, 450);
    canvas->ZoomAt(pointer, 1.0f / 0.85f);
    EXPECT_NEAR(canvas->Zoom(), 0.98f / 0.85f, 1e-5);
    ExpectNear(canvas->WorldToWidget(before), pointer, 1e-2);
}

TEST_F(CanvasView, ZoomToRectOfAPointCentresItAtZoom096)
{
    canvas->ZoomToRect(QPointF(50, 60), QPointF(50, 60));
    // Each zero extent counts as 1 mm: 0.96 x min(400 / 1, 300 / 1).
    EXPECT_NEAR(canvas->Zoom(), 288.0f, 1e-3);
    ExpectNear(canvas->WorldToWidget(QPointF(50, 60)), QPointF(400, 300));
    // The whole work area gives 0.96 x min(400 / 400, 300 / 300), slightly less than the start
    // zoom of 0.98.
    canvas->ZoomToRect(QPointF(0, 0), QPointF(400, 300));
    EXPECT_NEAR(canvas->Zoom(), 0.96f, 1e-6);
}

// Dragging moves the picture with the mouse, so a world point must shift by exactly the dragged
// pixels. Mirroring flips the world direction behind that shift, and a missing sign change would
// show up in one of the four combinations.
TEST_F(CanvasView, PanAndViewDragFollowTheMouseInEveryMirrorCase)
{
    struct Case {
        bool mirrorX, mirrorY;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "mirror x " << c.mirrorX << " y " << c.mirrorY);
        prefs().MirrorX = c.mirrorX;
        prefs().MirrorY = c.mirrorY;
        // Comes after the mirror flags, so the view that is measured is set up with them.
        canvas->ZoomToRect(QPointF(0, 0), QPointF(400, 300));
        const QPointF world(120, 80);
        const QPointF before = canvas->WorldToWidget(world);
        canvas->DragViewByPixels(30, -20);
        ExpectNear(canvas->WorldToWidget(world), before + QPointF(30, -20), 1e-2);
        if (c.mirrorY) {
            // World y grows downwards on screen.
            EXPECT_GT(canvas->WorldToWidget(QPointF(0, 10)).y(), canvas->WorldToWidget(QPointF(0, 0)).y());
        }
    }
}

// 19.6 px at 1.96 px/mm is 10 mm. The content moves right and down, so the centre moves left and
// up. The fraction counts: rounding to 20 px would give 10.2 mm.
TEST_F(CanvasView, PanByPixelsMovesTheCentreByWholePixelsOfWorld)
{
    const QPointF centre = canvas->ViewCentre();
    canvas->PanByPixels(19.6f, 19.6f);
    ExpectNear(canvas->ViewCentre(), centre + QPointF(-10, 10));
}

TEST_F(CanvasView, WheelAccumulatorInversionAndHorizontalWheel)
{
    struct Step {
        int delta;
        bool vertical;
        float wantZoomFactor;  // relative to the zoom before the step
        int wantAccumulator;
    };
    struct Case {
        const char* name;
        bool invert;
        std::vector<Step> steps;
    };
    // The zoom factor for a third of a notch, about 1.0557; three of them make up 1 / 0.85.
    const float third = std::pow(1.1764705f, 1.0f / 3.0f);
    // A third of a notch is 40 units. The first 30 only fill the accumulator; 30 more make 60, of
    // which 40 are spent on one third and 20 stay for the next event. A full 120 leaves nothing
    // over.
    const Case cases[] = {
        {"one notch zooms in by 1/0.85", false, {{120, true, 1.1764705f, 0}}},
        {"one notch down zooms out by 0.85", false, {{-120, true, 0.85f, 0}}},
        {"30 waits, 30 more zooms a third and keeps 20", false, {{30, true, 1.0f, 30}, {30, true, third, 20}}},
        {"inverted wheel zooms out", true, {{120, true, 0.85f, 0}}},
        {"horizontal wheel never zooms", false, {{120, false, 1.0f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new canvas starts with an empty accumulator and the start zoom, so no case inherits
        // the 20 units left by another.
        canvas = std::make_unique<EditWindow>();
        canvas->resize(800, 600);
        prefs().InvertMouseZoom = c.invert;
        for (const Step& s : c.steps) {
            const float before = canvas->Zoom();
            canvas->WheelZoom(QPointF(700, 450), s.delta, s.vertical);
            EXPECT_NEAR(canvas->Zoom() / before, s.wantZoomFactor, 1e-5);
            EXPECT_EQ(canvas->WheelAccumulator(), s.wantAccumulator);
        }
    }
}

// With a width and height of zero, fitting the area to the widget has no usable scale. The
// transform, its inverse and the zoom must still be finite, as an infinity or NaN would spread
// into everything drawn.
TEST_F(CanvasView, EmptyWorkAreaGivesFiniteTransformsAndAPaintThatReturns)
{
    state.workArea.width = 0.0f;
    state.workArea.height = 0.0f;
    // Made after the area was emptied, so its start view is worked out from the zero size too.
    canvas = std::make_unique<EditWindow>();
    canvas->resize(800, 600);
    canvas->UpdateViewTransform();
    const QPointF p = canvas->WorldToWidget(QPointF(0, 0));
    EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    const QPointF w = canvas->WidgetToWorld(10, 10);
    EXPECT_TRUE(std::isfinite(w.x()) && std::isfinite(w.y()));
    canvas->ZoomToRect(QPointF(0, 0), QPointF(0, 0));
    EXPECT_TRUE(std::isfinite(canvas->Zoom()));
    const QImage frame = canvas->grab().toImage();  // must return
    EXPECT_EQ(frame.size(), QSize(800, 600));

    // A widget without area paints nothing and does not fail.
    canvas->resize(0, 0);
    canvas->grab();
}

}  // namespace

namespace {

// Pixel (204, 300) is 196 px left of the centre, which is 100 mm, so it reads (100, 150) mm or 100
// / 25.4 = 3.937 in. The wanted strings are compared whole, including the two spaces at the end.
TEST_F(CanvasView, CursorReadOutInMillimetresAndInches)
{
    prefs().SetGridSnapEnabled(false);
    struct Case {
        const char* name;
        int unitMode;
        QPoint pixel;
        Qt::KeyboardModifiers modifiers;
        bool snap;
        const char* want;
    };
    const Case cases[] = {
        {"mm at the centre", 0, QPoint(204, 300), Qt::NoModifier, false, "x: 100.00, y: 150.00 mm  "},
        {"mm/min shows mm", 1, QPoint(204, 300), Qt::NoModifier, false, "x: 100.00, y: 150.00 mm  "},
        {"inches", 2, QPoint(204, 300), Qt::NoModifier, false, "x: 3.937, y: 5.906 in  "},
        {"inches, mm/min speeds", 5, QPoint(204, 300), Qt::NoModifier, false, "x: 3.937, y: 5.906 in  "},
        // (205, 301) is (100.51, 149.49) mm: the 1 mm grid point is 2.55 mm
        // within reach (1 x 0.51 x 5).
        {"snapped to the grid", 0, QPoint(205, 301), Qt::NoModifier, true, "x: 101.00, y: 149.00 mm  "},
        {"Ctrl shows the raw point", 0, QPoint(205, 301), Qt::ControlModifier, true, "x: 100.51, y: 149.49 mm  "},
    };
    QSignalSpy shown(canvas.get(), &EditWindow::CursorTextChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDisplayUnits(c.unitMode);
        prefs().SetGridSnapEnabled(c.snap);
        canvas->TrackCursor(c.pixel, c.modifiers);
        EXPECT_EQ(canvas->LastCursorText().toStdString(), c.want);
        // Has to stop the test, since takeLast must not be called on an empty list.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.takeLast().at(0).toString().toStdString(), c.want);
    }
    // The display unit is not part of the canvas, so it is set back to millimetres for the code
    // that runs next.
    SetDisplayUnits(0);
}

}  // namespace
