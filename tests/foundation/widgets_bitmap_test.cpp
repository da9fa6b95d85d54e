/*
 * Drives a BitmapInteractionWidget by setting its fields directly, calling its event handlers and
 * reading back the view transform, the reported signals or the painted pixels. Fields written from
 * outside take effect through UpdateViewTransform, so the tests call it after changing zoom,
 * centre or fit size. Content coordinates have y growing upwards, with the picture's top edge at y
 * = 0, while widget coordinates grow downwards. Centres carried by the signals are fractions of
 * the image rectangle, not content units.
 */
#include "foundation/appstate.h"
#include "foundation/widgets/bitmapinteractionwidget.h"
#include "services/preferences.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Opens the event handlers the way the window system calls them.
struct BitmapProbe : BitmapInteractionWidget
{
    using BitmapInteractionWidget::mouseDoubleClickEvent;
    using BitmapInteractionWidget::mouseMoveEvent;
    using BitmapInteractionWidget::mousePressEvent;
    using BitmapInteractionWidget::mouseReleaseEvent;
    using BitmapInteractionWidget::wheelEvent;

    // One counter per signal, so a test can tell which of the three was emitted and how often.
    int centerAndScale = 0, center = 0, scale = 0;
    // Written by both signals that carry a centre, so it holds whichever came last.
    Point2 lastCenter;
    BitmapProbe()
    {
        connect(this, &BitmapInteractionWidget::viewCenterAndScaleChanged, [this](Point2 c, float) {
            ++centerAndScale;
            lastCenter = c;
        });
        connect(this, &BitmapInteractionWidget::viewCenterChanged, [this](Point2 c) {
            ++center;
            lastCenter = c;
        });
        connect(this, &BitmapInteractionWidget::viewScaleChanged, [this](float) { ++scale; });
    }

    void Wheel(int delta, QPointF at)
    {
        // The pixel delta stays empty and the movement goes in as the angle delta, where 120 is
        // one notch of an ordinary wheel.
        QWheelEvent e(at, mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        wheelEvent(&e);
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        // A move is sent with no buttons held, so a pan seen in these tests comes from state the
        // widget kept since the press, not from the move event.
        QMouseEvent e(type, at, button, type == QEvent::MouseMove ? Qt::NoButton : button,
                      Qt::NoModifier);
        switch (type) {
        case QEvent::MouseButtonPress: mousePressEvent(&e); break;
        case QEvent::MouseButtonRelease: mouseReleaseEvent(&e); break;
        case QEvent::MouseButtonDblClick: mouseDoubleClickEvent(&e); break;
        default: mouseMoveEvent(&e); break;
        }
    }
};

// A 100 x 100 picture of a 200 x 200 widget at zoom 1: two screen pixels per
// picture pixel, the picture's middle at the widget's centre.
void SetUpSquare(BitmapInteractionWidget& w)
{
    w.resize(200, 200);
    w.fitW = w.fitH = 100;
    w.zoom = 1;
    w.imageRectX = 0;
    // The rectangle spans y from -100 to 0, which puts its middle at -50.
    w.imageRectY = -100;
    w.imageRectW = w.imageRectH = 100;
    w.centerX = 50;
    w.centerY = -50;
    w.UpdateViewTransform();
}

} // namespace

TEST(BitmapInteractionWidget, WheelZoomsAboutTheCursor)
{
    // Wheel movement is used up in steps of 40, a third of a notch, each scaling by the cube root
    // of 1.1764705. A delta of 30 falls short of a step and changes nothing, and 240 is six steps
    // but still one report.
    struct Case
    {
        QList<int> deltas;
        double factor;
        int reports;
    };
    const Case cases[] = {
        {{120}, 1.1764705, 1},
        {{-120}, 0.85, 1},
        {{40}, std::cbrt(1.1764705), 1},
        {{20, 20}, std::cbrt(1.1764705), 1}, // half steps add up
        {{30}, 1.0, 0},
        {{240}, 1.1764705 * 1.1764705, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deltas.first() << " x" << c.deltas.size());
        BitmapProbe w;
        SetUpSquare(w);
        // Starting at 2 keeps each row clear of the zoom limits: the results run from 1.7 to about
        // 2.77, between 1 and 20.
        w.zoom = 2;
        w.UpdateViewTransform();
        const QPointF cursor(30, 170);
        // The cursor is off-centre on purpose, since a zoom about the widget's middle would shift
        // this point. At zoom 2 there are 4 screen pixels per unit, so it is (50 - 70/4, -50 -
        // 70/4) = (32.5, -67.5), and it has to map back to the cursor after the zoom.
        const QPointF underCursor = w.inverseView.map(cursor);
        for (int d : c.deltas)
            w.Wheel(d, cursor);
        EXPECT_NEAR(w.zoom, 2 * c.factor, 1e-5);
        EXPECT_EQ(w.centerAndScale, c.reports);
        const QPointF now = w.view.map(underCursor);
        EXPECT_NEAR(now.x(), cursor.x(), 1e-3);
        EXPECT_NEAR(now.y(), cursor.y(), 1e-3);
    }
}

TEST(BitmapInteractionWidget, ZoomStopsAtItsLimits)
{
    BitmapProbe w;
    SetUpSquare(w);
    w.zoom = 20;
    w.UpdateViewTransform();
    // Zooming about an off-centre cursor moves the centre, so a wheel turn refused at the limit
    // must leave the centre alone as well as the zoom.
    const float cx = w.centerX;
    w.Wheel(120, QPointF(10, 10));
    w.ZoomBy(2);
    EXPECT_EQ(w.zoom, 20.0f);
    EXPECT_EQ(w.centerX, cx);
    // Neither counter can go below zero, so a zero sum means neither signal was emitted.
    EXPECT_EQ(w.centerAndScale + w.scale, 0);

    w.ZoomBy(0.5f);
    EXPECT_EQ(w.zoom, 10.0f);
    EXPECT_EQ(w.scale, 1);
    // 10 * 0.01 would be 0.1. The clamped change still counts as a change and is reported, which
    // makes two.
    w.ZoomBy(0.01f); // clamped to the minimum
    EXPECT_EQ(w.zoom, 1.0f);
    w.ZoomBy(0.5f);
    // Already at the minimum, so both attempts stay silent. ZoomBy reports through
    // viewScaleChanged and the wheel through viewCenterAndScaleChanged, hence the two counters
    // checked below.
    w.Wheel(-120, QPointF(10, 10));
    EXPECT_EQ(w.scale, 2);
    EXPECT_EQ(w.centerAndScale, 0);
}

TEST(BitmapInteractionWidget, WheelDirectionFollowsThePreference)
{
    // The state is not handed to the widget, which picks up the preference by itself, so the
    // object has to stay alive while the wheel is turned.
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    state.preferences->InvertMouseZoom = true;
    BitmapProbe w;
    SetUpSquare(w);
    w.zoom = 2;
    w.UpdateViewTransform();
    // The same +120 that enlarges by default now shrinks: 2 * 0.85 = 1.7.
    w.Wheel(120, QPointF(100, 100));
    EXPECT_NEAR(w.zoom, 2 * 0.85, 1e-5);
}

TEST(BitmapInteractionWidget, SnapsToOneScreenPixelPerPicturePixel)
{
    // The scale tested for snapping is the width over fitW times zoom, multiplied by refW / 1000
    // when a reference is used. Within 0.08 of 1 it becomes exactly 1. With refW 500 this leaves a
    // view scale of 1 / 0.5 = 2.
    struct Case
    {
        int widgetWidth;
        bool useRef;
        float refW;
        float expectedScale;
    };
    const Case cases[] = {
        {1090, false, 1, 1.0f},                    // 1090 / 1000 * 0.92 = 1.0028 snaps
        {1200, false, 1, 1200 / 1000.0f * 0.92f},  // 1.104 is too far
        {1010, false, 1, 1.0f},                    // 0.9292 is within 0.08
        {1090, true, 500, 1090 / 1000.0f * 0.92f}, // 0.5014 against the reference: no snap
        {2180, true, 500, 2.0f},                   // 2.0056 x 0.5 = 1.0028: snaps to 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.widgetWidth << " ref " << c.useRef);
        BitmapInteractionWidget w;
        // The height is far more than fitH needs, so the width alone decides the fit.
        w.resize(c.widgetWidth, 5000);
        w.picture = QPixmap(1000, 10);
        w.fitW = 1000;
        w.fitH = 1;
        w.snapToPixels = true;
        w.useRefSize = c.useRef;
        w.refW = c.refW;
        w.zoom = 0.92f;
        w.UpdateViewTransform();
        EXPECT_NEAR(w.fitScale, c.expectedScale, 1e-5);
        // Snapping corrects the zoom by the same ratio as the scale, which keeps the two
        // consistent. For 1090 that is 0.92 / 1.0028 = 0.91743; without a snap the ratio is 1 and
        // the zoom stays 0.92.
        EXPECT_NEAR(w.zoom, 0.92f * c.expectedScale / (c.widgetWidth / 1000.0f * 0.92f), 1e-6);
        EXPECT_NEAR(std::fabs(w.view.m11()), c.expectedScale, 1e-5);
        // The size of a screen pixel in content units is the inverse of the scale, so 0.5 at scale
        // 2.
        EXPECT_NEAR(w.pixelSize, 1 / c.expectedScale, 1e-5);
    }
}

TEST(BitmapInteractionWidget, DragPansWithinTheImageRectangle)
{
    BitmapProbe w;
    SetUpSquare(w); // two screen pixels per content unit
    w.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(100, 100));
    // 20 pixels left at 2 pixels per unit moves the centre 10 units right, 50 to 60. 10 pixels
    // down moves it 5 units up, -50 to -45.
    w.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(80, 110));
    EXPECT_FLOAT_EQ(w.centerX, 60); // the picture follows the mouse
    EXPECT_FLOAT_EQ(w.centerY, -45);
    EXPECT_EQ(w.center, 1);
    EXPECT_NEAR(w.lastCenter.x, 0.6, 1e-6);
    // As a fraction of the rectangle, (-45 + 100) / 100 = 0.55, measured from the bottom edge.
    EXPECT_NEAR(w.lastCenter.y, 0.55, 1e-6);

    // Far beyond the edges, the centre stops at the rectangle's right and top borders.
    w.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(-5000, 5000));
    EXPECT_FLOAT_EQ(w.centerX, 100);
    EXPECT_FLOAT_EQ(w.centerY, 0);
    // The view agrees with the clamped centre: it sits at the widget's middle.
    EXPECT_EQ(w.view.map(QPointF(w.centerX, w.centerY)), QPointF(100, 100));

    w.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(0, 0));
    w.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(150, 150));
    EXPECT_FLOAT_EQ(w.centerX, 100);
    w.Mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(0, 0));
    // Had the right button started a pan, 150 pixels to the right would have taken the centre from
    // 100 to 25, well inside the limits, so the clamp cannot hide it.
    w.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(150, 150));
    EXPECT_FLOAT_EQ(w.centerX, 100) << "the right button does not pan";

    w.interactive = false;
    w.Mouse(QEvent::MouseButtonPress, Qt::MiddleButton, QPoint(0, 0));
    w.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(150, 150));
    w.Wheel(120, QPointF(10, 10));
    EXPECT_FLOAT_EQ(w.centerX, 100);
    EXPECT_EQ(w.zoom, 1.0f);
}

TEST(BitmapInteractionWidget, DoubleClicks)
{
    BitmapProbe w;
    SetUpSquare(w);
    w.zoom = 5;
    // Moved away from the middle so that the reset below has something to undo.
    w.centerX = 3;
    w.UpdateViewTransform();

    QPointF clicked(-1, -1);
    QObject::connect(&w, &BitmapInteractionWidget::imageDoubleClicked,
                     [&](QPointF& pt) { clicked = pt; });
    // The signal carries content coordinates. At 10 pixels per unit the click lies 6 units left of
    // and 3 above the centre (3, -50), at (-3, -47).
    w.Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(40, 70));
    EXPECT_EQ(w.view.map(clicked), QPointF(40, 70));

    w.Mouse(QEvent::MouseButtonDblClick, Qt::MiddleButton, QPoint(40, 70));
    // The reset goes to 0.92, lower than the 1.0 at which ZoomBy stops in the limits test.
    EXPECT_FLOAT_EQ(w.zoom, 0.92f);
    EXPECT_FLOAT_EQ(w.centerX, 50);
    EXPECT_FLOAT_EQ(w.centerY, -50);
    EXPECT_EQ(w.centerAndScale, 1);
    EXPECT_NEAR(w.lastCenter.x, 0.5, 1e-6);
    EXPECT_NEAR(w.lastCenter.y, 0.5, 1e-6);
}

TEST(BitmapInteractionWidget, PaintsThePictureUprightWithMarkers)
{
    BitmapInteractionWidget w;
    SetUpSquare(w);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::green);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is converted.
    QPainter(&image).fillRect(0, 0, 10, 10, Qt::blue); // top-left corner
    w.picture = QPixmap::fromImage(image);
    w.markers = {QPointF(50, -50)};
    w.UpdateViewTransform();

    // At two screen pixels per picture pixel the blue corner covers 20 x 20 pixels of the shot.
    // Blue at the top left and green in the other sampled corners rules out a vertical flip.
    QImage shot = w.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(190, 190)), QColor(Qt::green));
    EXPECT_EQ(QColor(shot.pixel(5, 190)), QColor(Qt::green));
    // The cross sits on the widget's centre, 20 pixels across. Antialiased
    // (the default), the one-pixel line on a pixel edge covers half of it.
    EXPECT_EQ(QColor(shot.pixel(106, 100)).red(), 128);
    EXPECT_EQ(QColor(shot.pixel(100, 94)).red(), 128);
    // 15 pixels from the centre is past the arm's reach of 10, so the picture shows.
    EXPECT_EQ(QColor(shot.pixel(115, 100)), QColor(Qt::green));

    // The widget already exists and is not told of the change; the next grab has to follow the
    // preference.
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    state.preferences->Antialiasing = false;
    shot = w.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(106, 100)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(100, 94)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(Qt::blue));
}

TEST(BitmapInteractionWidget, ReducedCopyWhenShownMuchSmaller)
{
    struct Case
    {
        float fitW;
        bool snap;
        QColor expected;
    };
    const Case cases[] = {
        {400, true, Qt::red},    // scale 0.5: the reduced copy
        {250, true, Qt::green},  // scale 0.8: the picture itself
        {400, false, Qt::green}, // level of detail only with the snap on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fitW << " snap " << c.snap);
        BitmapInteractionWidget w;
        SetUpSquare(w);
        QPixmap full(100, 100);
        full.fill(Qt::green);
        QPixmap reduced(10, 10);
        reduced.fill(Qt::red);
        w.picture = full;
        w.reducedPicture = reduced;
        w.snapToPixels = c.snap;
        // The scale is 200 / fitW at zoom 1, so 400 gives 0.5 and 250 gives 0.8. The colours
        // differ, so the centre pixel tells which pixmap was drawn.
        w.fitW = w.fitH = c.fitW;
        w.UpdateViewTransform();
        EXPECT_EQ(QColor(w.grab().toImage().pixel(100, 100)), c.expected);
    }
}

TEST(BitmapInteractionWidget, GreyAndOneBitPicturesShowAsQtConvertsThem)
{
    // 1-bit (both bit orders, an unusual colour table too) and 8-bit grey
    // pictures are converted by the widget into pixels it keeps; they must
    // show exactly what Qt's conversion shows, inverted or not, and a
    // picture taken before the next one keeps its pixels.
    QImage grey(29, 7, QImage::Format_Grayscale8);
    // The values wrap in uchar, as at x = 28, y = 6, where 252 + 186 = 438 is stored as 182. A
    // width of 29 also makes the 1-bit rows end in a partly used byte.
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar(x * 9 + y * 31);
    const QImage lsb = grey.convertToFormat(QImage::Format_MonoLSB, Qt::ThresholdDither);
    const QImage msb = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    QImage coloured = lsb;
    coloured.setColorTable({qRgb(10, 200, 30), qRgb(250, 5, 120)});
    for (const bool invert : {false, true}) {
        // One widget takes all four pictures in turn, so the later ones replace a picture it has
        // already converted.
        BitmapInteractionWidget view;
        view.invert = invert;
        for (const QImage& image : {grey, lsb, msb, coloured}) {
            SCOPED_TRACE(::testing::Message() << "format " << image.format() << (invert ? " inverted" : ""));
            QImage expected = image;
            if (invert)
                expected.invertPixels(QImage::InvertRgb);
            const QPixmap before = view.picture;
            const QImage beforePixels = before.toImage();
            view.SetImage(image);
            // Both sides pass through a pixmap and RGB32, so the comparison is of visible colours,
            // not of storage formats.
            EXPECT_EQ(view.picture.toImage().convertToFormat(QImage::Format_RGB32),
                      QPixmap::fromImage(expected).toImage().convertToFormat(QImage::Format_RGB32));
            EXPECT_EQ(before.toImage(), beforePixels);
        }
    }
}
