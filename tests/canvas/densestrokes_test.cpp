// Outlines that cross the view many times over are drawn away from the
// window's thread into a picture of their own; these probes hold that
// picture to what the painter would have drawn, and the canvas to showing
// it without being asked twice.
#include "canvasdriver.h"
#include "canvasframe.h"

#include "canvas/densestrokes.h"

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "undo/undochangedraworder.h"

#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <iterator>
#include <vector>

namespace {

class CanvasDenseStrokes : public CanvasFrameTest
{
protected:
    CanvasDenseStrokes()
    {
        state.document = MakeOwned<Document>();
        auto setting = MakeOwned<CutSetting>();
        LayerEntry entry;
        entry.color = QColor(0, 0, 220);
        entry.kind = 1;
        entry.isPrivate = true;
        setting->SetLayerEntry(&entry);
        setting->GetSubLayer().type = CutType::Line;
        layer = setting.get();
        state.vectorLayers.push_back(std::move(setting));
    }

    // A closed scribble of `count` pseudo-random vertices over the work
    // area: every segment crosses a good part of the view.
    Shape* AddScribble(int count, quint32 seed)
    {
        QVector<PathVertex> verts;
        QVector<PathPrim> prims;
        for (int v = 0; v < count; ++v) {
            seed = seed * 1664525u + 1013904223u;
            const float x = 10.0f + float(seed >> 8) / float(1u << 24) * 380.0f;
            seed = seed * 1664525u + 1013904223u;
            const float y = 10.0f + float(seed >> 8) / float(1u << 24) * 280.0f;
            verts.append(PathVertex::Line(Point2(x, y)));
            world.append(QPointF(x, y));
            prims.append(PathPrim{PathPrim::LineType, v, (v + 1) % count});
        }
        world.append(world.first());
        auto path = std::make_unique<PathShape>();
        path->verts.Replace(verts);
        path->prims.Replace(prims);
        path->MarkGeometryDirty();
        path->layer = layer;
        Shape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }

    // A frame once the canvas has the whole design on it.
    QImage DrawnFrame()
    {
        Frame();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas->DesignPicturePending(); }, 20000));
        return Frame();
    }

    // The scribble as the painter strokes it over the background.
    QImage PainterReference()
    {
        QImage ref(canvas->size(), QImage::Format_RGB32);
        ref.fill(Grey(248));
        QPainter p(&ref);
        p.setRenderHint(QPainter::Antialiasing, prefs().Antialiasing);
        p.setPen(QPen(QColor(0, 0, 220), 0));
        QPolygonF line;
        for (const QPointF& w : world)
            line.append(canvas->WorldToWidget(w));
        p.drawPolyline(line);
        return ref;
    }

    // A second line layer of the colour.
    CutSetting* AddLayer(const QColor& colour)
    {
        auto setting = MakeOwned<CutSetting>();
        LayerEntry entry;
        entry.color = colour;
        entry.kind = 1;
        entry.isPrivate = true;
        setting->SetLayerEntry(&entry);
        setting->GetSubLayer().type = CutType::Line;
        CutSetting* raw = setting.get();
        state.vectorLayers.push_back(std::move(setting));
        return raw;
    }

    CutSetting* layer = nullptr;
    QVector<QPointF> world;
};

// How much of the pen (0, 0, 220) a pixel over the grey 248 has: 220 at
// full coverage. Smoothing spreads a line over two pixels; a pixel at less
// than half coverage is taken as ink only where ink is looked for.
int Coverage(QRgb c) { return qBlue(c) - qRed(c); }
bool IsInk(QRgb c) { return Coverage(c) > 8; }
bool IsStrongInk(QRgb c) { return Coverage(c) > 100; }

// Strong ink pixels of `a` with no ink pixel of `b` within one pixel (the
// first of them in `where`).
int InkMissingNearby(const QImage& a, const QImage& b, QPoint* where = nullptr)
{
    int missing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!IsStrongInk(a.pixel(x, y)))
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = b.rect().contains(x + dx, y + dy) && IsInk(b.pixel(x + dx, y + dy));
            if (!found && missing++ == 0 && where)
                *where = QPoint(x, y);
        }
    }
    return missing;
}

TEST_F(CanvasDenseStrokes, ScribbleLiesWhereThePainterStrokesIt)
{
    for (const bool aa : {false, true}) {
        SCOPED_TRACE(aa ? "antialiased" : "aliased");
        prefs().Antialiasing = aa;
        world.clear();
        state.document = MakeOwned<Document>();
        AddScribble(60, 7u);
        const QImage img = DrawnFrame();
        const QImage ref = PainterReference();
        EXPECT_EQ(InkMissingNearby(ref, img), 0);
        EXPECT_EQ(InkMissingNearby(img, ref), 0);
        // A pixel on a segment's midpoint is the layer's colour, fully.
        const QPointF a = canvas->WorldToWidget(world[0]);
        const QPointF b = canvas->WorldToWidget(world[1]);
        if (!aa) {
            const QPoint mid = ((a + b) / 2.0).toPoint();
            EXPECT_TRUE(CountColour(img, QRect(mid.x() - 1, mid.y() - 1, 3, 3), qRgb(0, 0, 220)) > 0);
        }
    }
}

TEST_F(CanvasDenseStrokes, ViewChangeRepaintsByItselfOnceThePictureIsReady)
{
    AddScribble(60, 11u);
    canvas->show();
    // A window not yet exposed takes no repaint.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    DrawnFrame();
    canvas->installEventFilter(&counter);
    const int renders = canvas->DesignRenders();
    canvas->PanByPixels(0.0f, 40.0f);
    canvas->repaint();
    ASSERT_EQ(paints, 1);
    // That frame was the last picture moved to the new view: the shapes
    // are not walked before it is on the screen.
    EXPECT_EQ(canvas->DesignRenders(), renders);
    // No further request from here: the canvas walks the design for the
    // new view, and paints again when its picture is ready, and then it is
    // the painter's.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return paints >= 3 && canvas->DesignRenders() > renders && !canvas->DesignPicturePending(); }, 20000));
    canvas->removeEventFilter(&counter);
    // The ready picture went over the kept one under it: the shapes were
    // walked once for the new view, not (nor the painter's share stroked) a
    // second time.
    EXPECT_EQ(canvas->DesignRenders(), renders + 1);
    // What the window itself shows, and a frame drawn anew, are the
    // painter's scribble.
    const QImage shown =
        canvas->screen()->grabWindow(canvas->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), canvas->size());
    QPoint at;
    for (const QImage& img : {shown, Frame()}) {
        EXPECT_EQ(InkMissingNearby(PainterReference(), img, &at), 0) << at.x() << "," << at.y();
        EXPECT_EQ(InkMissingNearby(img, PainterReference(), &at), 0) << at.x() << "," << at.y();
    }
}

TEST_F(CanvasDenseStrokes, DraggedViewShowsTheLastPictureMovedAndIsWalkedOnceTheDragEnds)
{
    AddScribble(60, 11u);
    canvas->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    DrawnFrame();
    const auto shown = [&] {
        return canvas->screen()->grabWindow(canvas->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const int renders = canvas->DesignRenders();
    CanvasDriver driver(canvas.get());
    const QPoint from(400, 300);
    driver.Press(from, Qt::MiddleButton);
    QPoint at;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        driver.Move(from + QPoint(0, 10 * k), Qt::MiddleButton);
        canvas->repaint();
        // Whatever the frame asked for runs here.
        QCoreApplication::processEvents();
        // Every frame of the drag is the walked view's picture moved (its
        // ink where the painter strokes the scribble now), none a walk of
        // the design that the next move would wait for.
        EXPECT_EQ(canvas->DesignRenders(), renders);
        EXPECT_EQ(InkMissingNearby(shown(), PainterReference(), &at), 0) << at.x() << "," << at.y();
    }
    driver.Release(from + QPoint(0, 40), Qt::MiddleButton);
    // The view the drag left is walked once, unasked, and its picture drawn.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return canvas->DesignRenders() > renders && !canvas->DesignPicturePending(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->DesignRenders(), renders + 1);
    const QImage img = shown();
    EXPECT_EQ(InkMissingNearby(PainterReference(), img, &at), 0) << at.x() << "," << at.y();
    EXPECT_EQ(InkMissingNearby(img, PainterReference(), &at), 0) << at.x() << "," << at.y();
}

TEST_F(CanvasDenseStrokes, OutlinesWalkedAgainUnchangedKeepTheirPictureAndMovedByAFractionOfAPixelDoNot)
{
    Shape* scribble = AddScribble(60, 13u);
    DrawnFrame();
    int pictures = canvas->DesignPicturesStarted();
    // A grab walks the design again: the same outlines take the picture
    // drawn for them, whose arrays went on to gather these.
    for (int k = 0; k < 3; ++k)
        DrawnFrame();
    EXPECT_EQ(canvas->DesignPicturesStarted(), pictures);
    // A shift of about a tenth of a pixel is another picture, and the same
    // outlines again after it take that one.
    for (const float dx : {0.05f, -0.05f}) {
        SCOPED_TRACE(dx);
        scribble->Translate(Point2(dx, 0.0f));
        DrawnFrame();
        EXPECT_EQ(canvas->DesignPicturesStarted(), pictures + 1);
        DrawnFrame();
        EXPECT_EQ(canvas->DesignPicturesStarted(), pictures + 1);
        pictures = canvas->DesignPicturesStarted();
    }
}

TEST_F(CanvasDenseStrokes, RemovedOrRecolouredScribbleShowsAtOnce)
{
    Shape* scribble = AddScribble(60, 5u);
    ASSERT_TRUE(HasInk(DrawnFrame(), QRect(0, 0, 800, 600), Grey(248)));
    const QRect inside(canvas->WorldToWidget(QPointF(20, 290)).toPoint(),
                       canvas->WorldToWidget(QPointF(380, 20)).toPoint());

    // A new colour is a new picture: the old one is not shown in its place.
    layer->GetLayerEntry()->color = QColor(0, 160, 0);
    QImage img = DrawnFrame();
    EXPECT_EQ(CountColour(img, inside, qRgb(0, 0, 220)), 0);
    EXPECT_GT(CountColour(img, inside, qRgb(0, 160, 0)), 0);

    // Without the scribble nothing of it is left on the very next frame.
    std::unique_ptr<Shape> gone = state.document->RemoveShape(scribble, false);
    img = Frame();
    EXPECT_EQ(CountColour(img, inside, qRgb(0, 160, 0)), 0);
    EXPECT_FALSE(canvas->DesignPicturePending());
}

TEST_F(CanvasDenseStrokes, SelectedScribbleIsDashedInThePicture)
{
    prefs().Antialiasing = false;
    Shape* scribble = AddScribble(60, 7u);
    scribble->selected = true;
    const QImage img = DrawnFrame();
    // Along the middle of the first segment the pen alternates ink and
    // gaps as the (7.5, 2.5) selection dash does: about three parts in four.
    const QPointF a = canvas->WorldToWidget(world[0]);
    const QPointF b = canvas->WorldToWidget(world[1]);
    const int steps = int(std::max(std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y())));
    ASSERT_GT(steps, 100);
    int ink = 0, sampled = 0, gaps = 0;
    bool last = true;
    for (int k = steps / 5; k < steps * 4 / 5; ++k) {
        const QPoint at = (a + (b - a) * (double(k) / steps)).toPoint();
        bool on = false;
        for (int d = -1; d <= 1 && !on; ++d)
            on = IsStrongInk(img.pixel(std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y()) ? at + QPoint(0, d)
                                                                                              : at + QPoint(d, 0)));
        ++sampled;
        ink += on ? 1 : 0;
        gaps += (!on && last) ? 1 : 0;
        last = on;
    }
    EXPECT_GT(ink, sampled * 55 / 100);
    EXPECT_LT(ink, sampled * 92 / 100);
    EXPECT_GT(gaps, sampled / 20);
}

TEST_F(CanvasDenseStrokes, PensTakingTurnsShareOnePictureAndShortOutlinesPastThePaintersShareShow)
{
    prefs().Antialiasing = false;
    CutSetting* red = AddLayer(QColor(220, 0, 0));
    for (int i = 0; i < 6; ++i)
        AddScribble(60, 31u + quint32(i))->layer = i % 2 ? red : layer;
    // Thousands of small squares after them: the painter takes the first
    // of them, the picture the rest.
    for (int i = 0; i < 5000; ++i) {
        auto square = std::make_unique<PathShape>();
        const float x = 20.0f + float(i % 100) * 3.6f, y = 20.0f + float(i / 100) * 5.0f;
        square->AddVertex(PathVertex::Line(x, y));
        square->AddVertex(PathVertex::Line(x + 2.0f, y));
        square->AddVertex(PathVertex::Line(x + 2.0f, y + 2.0f));
        square->AddVertex(PathVertex::Line(x, y + 2.0f));
        for (int k = 0; k < 4; ++k)
            square->AddPrim(0, k, (k + 1) % 4);
        square->layer = red;
        state.document->AddShape(std::move(square), false);
    }
    const int before = canvas->DesignPicturesStarted();
    const QImage img = DrawnFrame();
    // One picture for the frame, not one each time the pen changes.
    EXPECT_EQ(canvas->DesignPicturesStarted(), before + 1);
    EXPECT_GT(CountColour(img, img.rect(), qRgb(0, 0, 220)), 1000);
    EXPECT_GT(CountColour(img, img.rect(), qRgb(220, 0, 0)), 1000);
    // The last square, well past the painter's share, is on the screen.
    const QPointF corner = canvas->WorldToWidget(QPointF(20.0 + 99 * 3.6, 20.0 + 49 * 5.0));
    EXPECT_GT(CountColour(img, QRect(corner.toPoint() - QPoint(1, 6), QSize(7, 8)), qRgb(220, 0, 0)), 4);
}

// Which of the blue (0, 0, 220) and red (220, 0, 0) pens a pixel over the
// grey background shows most of: the later of two outlines over the same
// pixels leaves more of its own colour than of the one under it, smoothed
// or not.
struct PenShare {
    int blue = 0;
    int red = 0;
};
PenShare CountDominantPens(const QImage& img, const QRect& area)
{
    PenShare share;
    const QRect box = area.intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            share.blue += qBlue(c) - qRed(c) > 24 ? 1 : 0;
            share.red += qRed(c) - qBlue(c) > 24 ? 1 : 0;
        }
    }
    return share;
}

TEST_F(CanvasDenseStrokes, OverlappingOutlinesOfTwoPensKeepTheDesignsOrder)
{
    for (const bool aa : {false, true}) {
        SCOPED_TRACE(aa ? "antialiased" : "aliased");
        prefs().Antialiasing = aa;
        state.document = MakeOwned<Document>();
        CutSetting* red = AddLayer(QColor(220, 0, 0));
        // Blue, red and blue again over the very same pixels: pens taken in
        // the order they were first met would leave red on top.
        AddScribble(60, 19u);
        Shape* middle = AddScribble(60, 19u);
        middle->layer = red;
        AddScribble(60, 19u);
        // The scribbles' area, without the origin's red marker.
        const QRect area(canvas->WorldToWidget(QPointF(8, 295)).toPoint(),
                         canvas->WorldToWidget(QPointF(395, 8)).toPoint());
        PenShare share = CountDominantPens(DrawnFrame(), area);
        EXPECT_GT(share.blue, 1000);
        EXPECT_EQ(share.red, 0);

        // Bring to front: the red outline now covers both blue ones.
        UndoChangeDrawOrder(QVector<Shape*>{middle}, true, true);
        share = CountDominantPens(DrawnFrame(), area);
        EXPECT_GT(share.red, 1000);
        EXPECT_EQ(share.blue, 0);

        // Push to back: under both blue ones again.
        UndoChangeDrawOrder(QVector<Shape*>{middle}, false, true);
        ASSERT_EQ(state.document->GetFirstShape(), middle);
        share = CountDominantPens(DrawnFrame(), area);
        EXPECT_GT(share.blue, 1000);
        EXPECT_EQ(share.red, 0);
    }
}

TEST_F(CanvasDenseStrokes, ShortOutlineAfterADenseOneLiesOverIt)
{
    prefs().Antialiasing = false;
    CutSetting* red = AddLayer(QColor(220, 0, 0));
    AddScribble(60, 23u);
    // One of the scribble's segments again, later and in red: short enough
    // for the painter on its own, it must not end up under the scribble's
    // picture.
    const QPointF a = world[0], b = world[1];
    auto segment = std::make_unique<PathShape>();
    segment->AddVertex(PathVertex::Line(float(a.x()), float(a.y())));
    segment->AddVertex(PathVertex::Line(float(b.x()), float(b.y())));
    segment->AddPrim(0, 0, 1);
    segment->layer = red;
    state.document->AddShape(std::move(segment), false);
    const QImage img = DrawnFrame();
    const QPointF wa = canvas->WorldToWidget(a), wb = canvas->WorldToWidget(b);
    const int steps = int(std::max(std::fabs(wb.x() - wa.x()), std::fabs(wb.y() - wa.y())));
    ASSERT_GT(steps, 100);
    const bool acrossRows = std::fabs(wb.x() - wa.x()) >= std::fabs(wb.y() - wa.y());
    int redOnTop = 0, blueOnTop = 0;
    for (int k = steps / 5; k < steps * 4 / 5; ++k) {
        const QPoint at = (wa + (wb - wa) * (double(k) / steps)).toPoint();
        bool seenRed = false, seenBlue = false;
        for (int d = -1; d <= 1; ++d) {
            const QRgb c = img.pixel(acrossRows ? at + QPoint(0, d) : at + QPoint(d, 0));
            seenRed = seenRed || c == qRgb(220, 0, 0);
            seenBlue = seenBlue || c == qRgb(0, 0, 220);
        }
        redOnTop += seenRed ? 1 : 0;
        blueOnTop += seenBlue && !seenRed ? 1 : 0;
    }
    EXPECT_GT(redOnTop, (steps * 3 / 5) * 9 / 10);
    EXPECT_LT(blueOnTop, steps / 20);
}

// Dashed lines drawn straight into a picture, whose every pixel is on or off
// by the pattern's place along the line (aliased, so a pixel is all pen or
// none): forwards and backwards, along rows and along columns, the picture
// of one pen and of two.
// The strokes gathered into `ds` drawn by its workers over `background`,
// into a new picture of the frame's size.
QImage DrawGathered(DenseStrokes& ds, int width, int height, Qt::GlobalColor background)
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    {
        QPainter p(&img);
        ds.Flush(p);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return ds.ReadyToLay(); }, 60000));
    EXPECT_TRUE(ds.ComposeReady(img));
    return img;
}

// The strokes gathered into `ds` (a 200 x 200 frame) drawn over white into
// `img`; a fatal failure when the workers did not finish.
void DrawOnWhite(DenseStrokes& ds, QImage& img)
{
    const bool failedBefore = ::testing::Test::HasFailure();
    img = DrawGathered(ds, 200, 200, Qt::white);
    ASSERT_TRUE(failedBefore || !::testing::Test::HasFailure()) << "the workers did not finish";
}

// The dash pattern most dash tests draw with: a long dash, a gap, a short
// dash, a gap.
DenseStrokes::Pen DashedPen(QRgb colour, double offset)
{
    DenseStrokes::Pen pen;
    pen.colour = colour;
    pen.dashes = {7.5, 2.5, 2.5, 2.5};
    pen.dashOffset = offset;
    return pen;
}

// Straight lines along rows and columns, forwards and backwards, dashed
// with the pattern from each offset: every pixel is on or off by its exact
// place along its line (a place on a dash's end belongs to what follows
// it), in the picture of the dashed pen alone and with a second pen.
void ExpectEveryPixelOnItsPlace(const std::vector<double>& pattern, std::initializer_list<double> offsets)
{
    struct Line {
        QPointF a, b;
    };
    const Line lines[] = {{{10, 20}, {190, 20}}, {{190, 40}, {10, 40}}, {{60, 60}, {60, 190}},
                          {{90, 190}, {90, 60}}};
    const QRgb blue = qRgb(0, 0, 220), red = qRgb(220, 0, 0);
    double period = 0.0;
    for (const double d : pattern)
        period += d;
    for (const bool twoPens : {false, true}) {
        for (const double offset : offsets) {
            SCOPED_TRACE(QStringLiteral("pattern %1, %2 pen(s), offset %3")
                             .arg(pattern[0])
                             .arg(twoPens ? 2 : 1)
                             .arg(offset, 0, 'g', 17)
                             .toStdString());
            DenseStrokes::Pen dashed;
            dashed.colour = blue;
            dashed.dashes = pattern;
            dashed.dashOffset = offset;
            DenseStrokes ds;
            ds.BeginFrame(200, 200, QTransform());
            for (const Line& l : lines) {
                const QPointF pts[] = {l.a, l.b};
                ds.Add(pts, 2, dashed);
            }
            if (twoPens) {
                DenseStrokes::Pen other;
                other.colour = red;
                const QPointF corner[] = {{195, 195}, {199, 195}};
                ds.Add(corner, 2, other);
            }
            QImage img;
            ASSERT_NO_FATAL_FAILURE(DrawOnWhite(ds, img));
            for (const Line& l : lines) {
                const bool alongX = l.a.y() == l.b.y();
                const double from = alongX ? l.a.x() : l.a.y(), to = alongX ? l.b.x() : l.b.y();
                const int dir = to > from ? 1 : -1;
                int wrong = 0;
                for (int k = 0; k <= int(std::fabs(to - from)); ++k) {
                    double phase = std::fmod(offset + k, period);
                    if (phase < 0.0)
                        phase += period;
                    size_t dash = 0;
                    double end = pattern[0];
                    while (phase >= end && dash + 1 < pattern.size())
                        end += pattern[++dash];
                    const bool on = dash % 2 == 0;
                    const int c = int(from) + dir * k;
                    const QPoint at = alongX ? QPoint(c, int(l.a.y())) : QPoint(int(l.a.x()), c);
                    wrong += (img.pixel(at) == blue) != on || (!on && img.pixel(at) != qRgb(255, 255, 255));
                }
                EXPECT_EQ(wrong, 0) << l.a.x() << "," << l.a.y() << " to " << l.b.x() << "," << l.b.y();
            }
        }
    }
}

TEST(DenseStrokesDashes, EveryPixelFollowsThePatternAlongTheLine)
{
    ExpectEveryPixelOnItsPlace(DashedPen(0, 0.0).dashes, {0.0, 3.0, -41.0});
}

// The pattern's place starting on a dash's end, a hair before or after it,
// and between two ends, for a pattern of quarter pixels and one of tenths.
TEST(DenseStrokesDashes, PlacesOnAndBesideTheDashEndsFollowThePattern)
{
    for (const std::vector<double>& pattern : {std::vector<double>{7.5, 2.5, 2.5, 2.5}, std::vector<double>{7.3, 2.7}})
        ExpectEveryPixelOnItsPlace(pattern, {0.5, 0.5 + 1e-12, 0.5 - 1e-12, 0.125, 10.0 - 1e-11, 14.75});
}

// One dashed outline of several segments down, across and up the picture
// (through several bands, one of them apart from the rest): the pattern runs
// on from segment to segment, each pixel on or off by its place along the
// whole outline, whichever band drew it, forwards and backwards.
TEST(DenseStrokesDashes, PatternRunsOnAcrossTheSegmentsOfOneOutline)
{
    const QRgb blue = qRgb(0, 0, 220);
    const QPointF path[] = {{20, 10}, {20, 150}, {180, 150}, {180, 30}};
    for (const bool backwards : {false, true}) {
        for (const double offset : {0.0, 6.0}) {
            SCOPED_TRACE(QStringLiteral("%1, offset %2").arg(backwards ? "backwards" : "forwards").arg(offset).toStdString());
            const DenseStrokes::Pen dashed = DashedPen(blue, offset);
            DenseStrokes ds;
            ds.BeginFrame(200, 200, QTransform());
            QPointF points[4];
            for (int i = 0; i < 4; ++i)
                points[i] = path[backwards ? 3 - i : i];
            ds.Add(points, 4, dashed);
            // An outline in the top rows alone, which the lower bands pass over.
            const QPointF apart[] = {{60, 2}, {140, 2}};
            ds.Add(apart, 2, dashed);
            QImage img;
            ASSERT_NO_FATAL_FAILURE(DrawOnWhite(ds, img));
            auto expectPattern = [&](const QPointF* pts, int count) {
                double along = 0.0;
                int wrong = 0, seen = 0;
                for (int i = 1; i < count; ++i) {
                    const QPointF a = pts[i - 1], b = pts[i];
                    const bool alongX = a.y() == b.y();
                    const double from = alongX ? a.x() : a.y(), to = alongX ? b.x() : b.y();
                    const int dir = to > from ? 1 : -1;
                    const int length = int(std::fabs(to - from));
                    // The corners, where two segments meet, are left out.
                    for (int k = 1; k < length; ++k) {
                        double phase = std::fmod(offset + along + k, 15.0);
                        if (phase < 0.0)
                            phase += 15.0;
                        const bool on = phase < 7.5 || (phase >= 10.0 && phase < 12.5);
                        const int c = int(from) + dir * k;
                        const QPoint at = alongX ? QPoint(c, int(a.y())) : QPoint(int(a.x()), c);
                        wrong += (img.pixel(at) == blue) != on;
                        ++seen;
                    }
                    along += length;
                }
                EXPECT_GT(seen, 0);
                EXPECT_EQ(wrong, 0);
            };
            expectPattern(points, 4);
            expectPattern(apart, 2);
        }
    }
}

// One outline back and forth across the picture, some 7,000 pixels of it,
// with offsets of a fraction and far from the pattern's start: each
// segment's place in the pattern is the whole outline's length before it,
// however many periods that is, and every pixel of the long rows is on or
// off by it, for the picture of one pen and of two.
TEST(DenseStrokesDashes, PatternKeepsItsPlaceFarAlongALongOutline)
{
    const QRgb blue = qRgb(0, 0, 220), red = qRgb(220, 0, 0);
    std::vector<QPointF> points;
    for (int row = 0; row < 40; ++row) {
        const double y = 8 + row * 4;
        const bool rightwards = row % 2 == 0;
        points.push_back({rightwards ? 10.0 : 190.0, y});
        points.push_back({rightwards ? 190.0 : 10.0, y});
    }
    for (const bool twoPens : {false, true}) {
        for (const double offset : {0.25, -1234.5, 987654.75, 3.0e9 + 0.5}) {
            SCOPED_TRACE(QStringLiteral("%1 pen(s), offset %2").arg(twoPens ? 2 : 1).arg(offset, 0, 'f', 2).toStdString());
            const DenseStrokes::Pen dashed = DashedPen(blue, offset);
            DenseStrokes ds;
            ds.BeginFrame(200, 200, QTransform());
            ds.Add(points.data(), int(points.size()), dashed);
            if (twoPens) {
                DenseStrokes::Pen other;
                other.colour = red;
                const QPointF corner[] = {{195, 195}, {199, 195}};
                ds.Add(corner, 2, other);
            }
            QImage img;
            ASSERT_NO_FATAL_FAILURE(DrawOnWhite(ds, img));
            double along = 0.0;
            int wrong = 0, seen = 0;
            for (size_t i = 1; i < points.size(); ++i) {
                const QPointF a = points[i - 1], b = points[i];
                const double length = std::max(std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y()));
                if (a.y() == b.y()) {
                    const int dir = b.x() > a.x() ? 1 : -1;
                    // The ends, where the row meets the step down, are left out.
                    for (int k = 1; k < int(length); ++k) {
                        double phase = std::fmod(offset + along + k, 15.0);
                        if (phase < 0.0)
                            phase += 15.0;
                        const bool on = phase < 7.5 || (phase >= 10.0 && phase < 12.5);
                        const QPoint at(int(a.x()) + dir * k, int(a.y()));
                        wrong += (img.pixel(at) == blue) != on;
                        ++seen;
                    }
                }
                along += length;
            }
            EXPECT_GT(along, 7000.0);
            EXPECT_EQ(seen, 40 * 179);
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A block crowded with strokes of one pen beside open ground, then lines
// that leave the block for the open ground, or come from it, along rows
// and along columns, smoothed or not, solid or dashed. The lines lie on the
// open ground exactly as they would without the block (their pixels right
// at its edge included), and inside the block no pixel is more than 7
// levels in 255 lighter than the lines alone would make it.
TEST(DenseStrokesCrowded, LinesLeavingACrowdedBlockLieAsTheyWouldAlone)
{
    constexpr int kWidth = 320, kHeight = 200, kBlock = 96;
    struct Line {
        QPointF a, b;
    };
    const Line lines[] = {
        {{20.3, 30.7}, {300.2, 41.9}},   {{310.6, 60.2}, {15.1, 170.4}}, {{50.5, 5.5}, {130.5, 195.5}},
        {{140.8, 190.1}, {80.2, 12.6}},  {{94.6, 100.3}, {97.9, 180.8}}, {{99.4, 20.2}, {93.1, 150.7}},
        {{90.0, 60.0}, {250.0, 60.0}},   {{111.5, 3.0}, {88.5, 197.0}},  {{60.2, 120.6}, {318.0, 119.1}},
        {{95.2, 2.0}, {96.8, 198.0}},    {{96.1, 10.0}, {94.9, 190.0}}};
    auto draw = [&](const DenseStrokes::Pen& pen, bool crowded) {
        DenseStrokes ds;
        ds.BeginFrame(kWidth, kHeight, QTransform());
        if (crowded) {
            quint32 seed = 7u;
            auto next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return double(seed >> 8) / double(1u << 24);
            };
            std::vector<QPointF> scribble;
            for (int outline = 0; outline < 80; ++outline) {
                scribble.clear();
                for (int v = 0; v < 1000; ++v)
                    scribble.emplace_back(2.0 + next() * (kBlock - 4), 2.0 + next() * (kHeight - 4));
                ds.Add(scribble.data(), int(scribble.size()), pen);
            }
            // Then every column of the block inked whole by the line through
            // its pixels' centres (an aliased line takes the pixel its point
            // rounds into), and nothing beside it, many times over (a dashed
            // line's pattern started at four places, so that each pixel
            // falls on a dash).
            const double centre = pen.antialiased ? 0.5 : 0.0;
            for (int pass = 0; pass < 8; ++pass) {
                for (int x = 0; x < kBlock; ++x) {
                    const QPointF column[] = {{x + centre, -2.0 * (pass % 4)}, {x + centre, kHeight + 0.5}};
                    ds.Add(column, 2, pen);
                }
            }
        }
        for (const Line& l : lines) {
            const QPointF pts[] = {l.a, l.b};
            ds.Add(pts, 2, pen);
        }
        return DrawGathered(ds, kWidth, kHeight, Qt::transparent);
    };
    for (const bool smooth : {true, false}) {
        for (const bool dashed : {false, true}) {
            SCOPED_TRACE(QStringLiteral("smooth %1 dashed %2").arg(smooth).arg(dashed).toStdString());
            DenseStrokes::Pen pen;
            pen.colour = qRgb(0, 0, 0);
            pen.antialiased = smooth;
            if (dashed)
                pen.dashes = {6.0, 2.0};
            const QImage alone = draw(pen, false);
            const QImage crowded = draw(pen, true);
            int openWrong = 0, blockLight = 0;
            QPoint firstWrong(-1, -1);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const int a = qAlpha(crowded.pixel(x, y)), b = qAlpha(alone.pixel(x, y));
                    if (x >= kBlock) {
                        if (a != b && openWrong++ == 0)
                            firstWrong = QPoint(x, y);
                    } else {
                        blockLight += a + 7 < b || a < 248;
                    }
                }
            }
            EXPECT_EQ(openWrong, 0) << "first at " << firstWrong.x() << "," << firstWrong.y();
            EXPECT_EQ(blockLight, 0);
        }
    }
}

// A picture of several pens lays each run of one pen over the runs before
// it: pixel for pixel, to the byte, it is the pictures of its runs drawn
// alone (one pen each, a road of its own) laid over one another in the
// design's order by the painter. Outlines cross each other and the picture's edges, over
// bands drawn by different workers; pens solid and dashed (from the
// pattern's table, a pattern too fine for one, and one of no whole length),
// smoothed or not, and a pen coming back after others.
TEST(DenseStrokesPens, PictureOfSeveralPensIsItsRunsLaidOverOneAnother)
{
    constexpr int kWidth = 230, kHeight = 170;
    std::vector<DenseStrokes::Pen> pens(4);
    pens[0].colour = qRgb(0, 0, 220);
    pens[1].colour = qRgb(220, 0, 0);
    pens[1].dashes = {6.0, 2.0};
    pens[1].dashOffset = 0.5;
    pens[2].colour = qRgb(0, 160, 40);
    pens[2].dashes = {7.5, 2.5, 2.5, 2.5};
    pens[3].colour = qRgb(90, 60, 10);
    pens[3].dashes = {2.2, 1.3};
    pens[3].dashOffset = 3.1;
    // Consecutive outlines of one pen are one run.
    const int penOfOutline[] = {0, 0, 1, 2, 2, 0, 3, 1, 1, 2, 0, 3, 3, 1};
    std::vector<std::vector<QPointF>> outlines;
    quint32 seed = 11u;
    auto next = [&seed](double low, double high) {
        seed = seed * 1664525u + 1013904223u;
        return low + double(seed >> 8) / double(1u << 24) * (high - low);
    };
    for (size_t o = 0; o < std::size(penOfOutline); ++o) {
        std::vector<QPointF> outline;
        for (int v = 0; v < 30; ++v)
            outline.emplace_back(next(-25.0, kWidth + 25.0), next(-25.0, kHeight + 25.0));
        outlines.push_back(outline);
    }
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "smoothed" : "aliased");
        for (size_t k = 0; k < pens.size(); ++k)
            pens[k].antialiased = smooth != (k == 2);
        DenseStrokes all;
        all.BeginFrame(kWidth, kHeight, QTransform());
        for (size_t o = 0; o < outlines.size(); ++o)
            all.Add(outlines[o].data(), int(outlines[o].size()), pens[size_t(penOfOutline[o])]);
        const QImage picture = DrawGathered(all, kWidth, kHeight, Qt::transparent);

        QImage laid(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        laid.fill(Qt::transparent);
        int runs = 0;
        for (size_t o = 0; o < outlines.size();) {
            DenseStrokes run;
            run.BeginFrame(kWidth, kHeight, QTransform());
            const int pen = penOfOutline[o];
            for (; o < outlines.size() && penOfOutline[o] == pen; ++o)
                run.Add(outlines[o].data(), int(outlines[o].size()), pens[size_t(pen)]);
            const QImage alone = DrawGathered(run, kWidth, kHeight, Qt::transparent);
            QPainter p(&laid);
            p.drawImage(0, 0, alone);
            ++runs;
        }
        ASSERT_EQ(runs, 10);
        int differ = 0, inked = 0;
        QPoint firstDiffer(-1, -1);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                inked += qAlpha(laid.pixel(x, y)) != 0 ? 1 : 0;
                if (picture.pixel(x, y) != laid.pixel(x, y) && differ++ == 0)
                    firstDiffer = QPoint(x, y);
            }
        }
        EXPECT_GT(inked, kWidth * kHeight / 4);
        EXPECT_EQ(differ, 0) << "first at " << firstDiffer.x() << "," << firstDiffer.y();
    }
}

// The outlines of each run (consecutive outlines of one pen) drawn alone,
// a picture of one pen each, and laid over one another in the design's
// order by the painter: what a picture of several pens must be.
QImage LaidRunByRun(const std::vector<std::vector<QPointF>>& outlines, const std::vector<int>& penOf,
                    const std::vector<DenseStrokes::Pen>& pens, int width, int height, int& runs)
{
    QImage laid(width, height, QImage::Format_ARGB32_Premultiplied);
    laid.fill(Qt::transparent);
    runs = 0;
    for (size_t o = 0; o < outlines.size();) {
        DenseStrokes run;
        run.BeginFrame(width, height, QTransform());
        const int pen = penOf[o];
        for (; o < outlines.size() && penOf[o] == pen; ++o)
            run.Add(outlines[o].data(), int(outlines[o].size()), pens[size_t(pen)]);
        const QImage alone = DrawGathered(run, width, height, Qt::transparent);
        QPainter p(&laid);
        p.drawImage(0, 0, alone);
        ++runs;
    }
    return laid;
}

// Runs that ink every pixel of every band, most of them more than once
// within the run (lines along every row, along every column, corner to
// corner), pens taking turns and coming back, a long line in each run
// through the picture's first and last pixels: the picture of several pens
// is still its runs laid over one another, to the bit, smoothed and
// aliased. No pixel is left out of a run's ink however many of the band's
// pixels the run reaches, and none is laid twice.
TEST(DenseStrokesPens, RunsInkingEveryPixelOfTheirBandsLieOverOneAnotherToTheBit)
{
    constexpr int kWidth = 190, kHeight = 150;
    std::vector<DenseStrokes::Pen> pens(3);
    pens[0].colour = qRgb(0, 0, 220);
    pens[1].colour = qRgb(220, 0, 0);
    pens[1].dashes = {7.5, 2.5};
    pens[1].dashOffset = 1.25;
    pens[2].colour = qRgb(0, 160, 40);
    std::vector<std::vector<QPointF>> outlines;
    std::vector<int> penOf;
    auto line = [&](int pen, QPointF a, QPointF b) {
        outlines.push_back({a, b});
        penOf.push_back(pen);
    };
    auto corners = [&](int pen) {
        line(pen, QPointF(0.5, 0.5), QPointF(kWidth - 0.5, kHeight - 0.5));
        line(pen, QPointF(kWidth - 0.5, 0.5), QPointF(0.5, kHeight - 0.5));
    };
    // Every row five times over, the middle of the pixels in the third
    // pass: the first run's ink is full strength everywhere (every tile of
    // it full) long before it ends, and the next run must still lie over
    // all of it.
    for (const double at : {0.3, 0.7, 0.5, 0.5, 0.4}) {
        for (int j = 0; j < kHeight; ++j) {
            if (j % 2 == 0)
                line(0, QPointF(-3.0, j + at), QPointF(kWidth + 3.0, j + at));
            else
                line(0, QPointF(kWidth + 3.0, j + at), QPointF(-3.0, j + at));
        }
    }
    corners(0);
    for (int i = 0; i < kWidth; ++i)
        line(1, QPointF(i + 0.6, -3.0), QPointF(i + 0.6, kHeight + 3.0));
    corners(1);
    for (int d = -kHeight; d < kWidth; d += 3)
        line(2, QPointF(d, 0.0), QPointF(d + kHeight, kHeight));
    corners(2);
    quint32 seed = 5u;
    auto next = [&seed](double low, double high) {
        seed = seed * 1664525u + 1013904223u;
        return low + double(seed >> 8) / double(1u << 24) * (high - low);
    };
    for (int k = 0; k < 60; ++k)
        line(0, QPointF(next(-20.0, kWidth + 20.0), next(-20.0, kHeight + 20.0)),
             QPointF(next(-20.0, kWidth + 20.0), next(-20.0, kHeight + 20.0)));
    for (int j = 0; j < kHeight; ++j)
        line(1, QPointF(-3.0, j + 0.55), QPointF(kWidth + 3.0, j + 0.55));
    corners(1);
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "smoothed" : "aliased");
        for (DenseStrokes::Pen& pen : pens)
            pen.antialiased = smooth;
        DenseStrokes all;
        all.BeginFrame(kWidth, kHeight, QTransform());
        for (size_t o = 0; o < outlines.size(); ++o)
            all.Add(outlines[o].data(), int(outlines[o].size()), pens[size_t(penOf[o])]);
        const QImage picture = DrawGathered(all, kWidth, kHeight, Qt::transparent);
        int runs = 0;
        const QImage laid = LaidRunByRun(outlines, penOf, pens, kWidth, kHeight, runs);
        ASSERT_EQ(runs, 5);
        int differ = 0, bare = 0;
        QPoint firstDiffer(-1, -1);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                bare += qAlpha(laid.pixel(x, y)) == 0 ? 1 : 0;
                if (picture.pixel(x, y) != laid.pixel(x, y) && differ++ == 0)
                    firstDiffer = QPoint(x, y);
            }
        }
        EXPECT_EQ(bare, 0);
        EXPECT_EQ(differ, 0) << "first at " << firstDiffer.x() << "," << firstDiffer.y();
    }
}

}  // namespace

// A large design's points move to a large block once they pass a few
// megabytes: the outlines gathered before and after the move, and in the
// next frame that reuses the arrays, are drawn as they would be alone.
TEST(DenseStrokesLarge, OutlinesOnBothSidesOfTheMoveToALargeBlockAreDrawn)
{
    constexpr int kWidth = 200, kHeight = 120;
    const QPointF first[] = {{40.5, 30.2}, {190.4, 110.7}, {60.3, 100.1}};
    const QPointF last[] = {{190.2, 20.6}, {45.7, 115.3}};
    // 400,000 points (6 MB) in the corner, apart from the two lines.
    std::vector<QPointF> crowd;
    for (int i = 0; i < 400000; ++i)
        crowd.emplace_back(2.0 + (i % 7), 2.0 + (i % 11));
    DenseStrokes kept;  // gathers every crowded frame, in the last one's arrays
    auto draw = [&](DenseStrokes& ds, const DenseStrokes::Pen& pen, bool crowded) {
        ds.BeginFrame(kWidth, kHeight, QTransform());
        ds.Add(first, 3, pen);
        if (crowded) {
            for (size_t at = 0; at < crowd.size(); at += 1000)
                ds.Add(crowd.data() + at, 1000, pen);
        }
        ds.Add(last, 2, pen);
        return DrawGathered(ds, kWidth, kHeight, Qt::transparent);
    };
    for (const QRgb colour : {qRgb(0, 0, 0), qRgb(0, 0, 160)}) {
        SCOPED_TRACE(colour);
        DenseStrokes::Pen pen;
        pen.colour = colour;
        pen.antialiased = true;
        DenseStrokes fresh;
        const QImage alone = draw(fresh, pen, false);
        const QImage crowded = draw(kept, pen, true);
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 16; x < kWidth; ++x)
                differ += crowded.pixel(x, y) != alone.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differ, 0);
        EXPECT_NE(qAlpha(crowded.pixel(4, 4)), 0);
    }
}
