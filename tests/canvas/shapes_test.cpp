/*
 * Pixel tests of how the canvas draws the shapes of a document. The fixture puts layers in the
 * shared state and shapes in its document; a test then sets view preferences or layer flags, takes
 * a frame and counts colours at places worked out from world millimetres. Flags may change between
 * frames, since the next frame shows them. The selection, blink and dash tests also drive the
 * animation by hand, one tick at a time, so the expected offsets and counts are exact.
 */
#include "canvasframe.h"

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>

namespace {

// A selection that only holds a list, as the main window's does.
class ListSelection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    // Replaces the old selection instead of adding to it: the list is emptied before the given
    // shapes go in.
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            list.Add(s);
    }
    ShapeList list;
};

// A canvas over a document; shapes are drawn without smoothing so that
// probes can ask for exact colours.
class CanvasShapes : public CanvasFrameTest
{
protected:
    CanvasShapes()
    {
        state.document = MakeOwned<Document>();
        prefs().Antialiasing = false;
    }

    // The state holds bare pointers to the selection member and to the canvas. They are cleared
    // here because the selection dies with this class, before the base fixture is torn down.
    ~CanvasShapes() override
    {
        state.selection = nullptr;
        state.MainWidget = nullptr;
    }

    // Adds a layer at the end of the vector layers and returns a pointer that the state still
    // owns. It stays usable until that list is cleared, so shapes that refer to it must not be
    // drawn after that.
    CutSetting* AddLayer(QColor colour, int cutType = CutType::Line, int priority = 0)
    {
        auto setting = MakeOwned<CutSetting>();
        LayerEntry entry;
        // Read before the push below, so the index equals the position the layer is about to take:
        // 0 for the first one, 1 for the second.
        entry.index = int(state.vectorLayers.size());
        entry.color = colour;
        entry.kind = 1;
        entry.isPrivate = true;
        setting->SetLayerEntry(&entry);
        setting->GetSubLayer().type = cutType;
        setting->priority = priority;
        CutSetting* raw = setting.get();
        state.vectorLayers.push_back(std::move(setting));
        return raw;
    }

    // A rectangle with its lower-left corner at (x, y), world mm.
    Shape* AddRect(CutSetting* layer, float x, float y, float w, float h)
    {
        // The shape is built from half sizes around the origin and then moved to its centre. For
        // (100, 100, 50, 50) that is 25 by 25 moved to (125, 125), which puts the edges at 100 and
        // 150.
        auto rect = std::make_unique<RectShape>(w / 2.0f, h / 2.0f);
        rect->layer = layer;
        rect->Translate(Point2(x + w / 2.0f, y + h / 2.0f));
        Shape* raw = rect.get();
        // The document owns the shape from here on; the returned pointer lasts only as long as
        // that document does.
        state.document->AddShape(std::move(rect), false);
        return raw;
    }

    // Rounds to the nearest whole pixel. At the start zoom a millimetre is about 1.96 pixels and
    // rows run against world y: y 150 is row 300, y 100 is row 398.
    QPoint Px(float x, float y) const { return canvas->WorldToWidget(QPointF(x, y)).toPoint(); }

    // A window of the frame around the widget image of a world point.
    QRect Around(float x, float y, int radius) const
    {
        const QPoint c = Px(x, y);
        // The side is odd so that the point's own pixel is the middle one: radius 1 gives 3 x 3
        // pixels, radius 4 gives 9 x 9.
        return QRect(c.x() - radius, c.y() - radius, 2 * radius + 1, 2 * radius + 1);
    }

    // Adds to the list without clearing it. The main widget is set as well because the dashes
    // stand still without one, even when a shape is selected.
    void Select(Shape* shape)
    {
        selection.list.Add(shape);
        state.selection = &selection;
        state.MainWidget = canvas.get();
    }

    ListSelection selection;
};

const QColor Red(200, 0, 0);
// (c + 2 x 248) / 3 for each of 200, 0, 0.
const QRgb FadedRed = qRgb(232, 165, 165);

TEST_F(CanvasShapes, LayerStateDecidesColourInBothViews)
{
    struct Case {
        const char* name;
        bool filled;
        bool output;
        bool hidden;
        // Zero can stand for "nothing" because qRgb sets full alpha, so no colour it makes, black
        // included, equals 0.
        QRgb want;  // on the left edge; 0 for "nothing drawn"
    };
    const Case cases[] = {
        {"outline, output", false, true, false, qRgb(200, 0, 0)},
        {"outline, not output: faded", false, false, false, FadedRed},
        {"outline, hidden", false, true, true, 0},
        {"filled view, output", true, true, false, qRgb(200, 0, 0)},
        {"filled view, not output: faded", true, false, false, FadedRed},
        {"filled view, hidden", true, false, true, 0},
    };
    // Taken before any shape exists. A hidden layer must leave the whole frame equal to this one,
    // in both views.
    const QImage empty = Frame();
    CutSetting* layer = AddLayer(Red);
    AddRect(layer, 100, 100, 50, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().FilledView = c.filled;
        layer->doOutput = c.output;
        layer->hide = c.hidden;
        const QImage img = Frame();
        // In the other cases 60 rows of the edge are searched, well clear of both corners. A
        // one-pixel line gives 60 hits, and 55 leaves a little slack.
        if (c.want == 0) {
            EXPECT_EQ(img, empty);
            continue;
        }
        // The left edge runs at widget x 204 from y 300 to 398.
        EXPECT_GE(CountColour(img, QRect(202, 320, 5, 60), c.want), 55);
        // A line layer is never filled.
        EXPECT_EQ(img.pixel(Px(125, 125)), empty.pixel(Px(125, 125)));
    }
}

TEST_F(CanvasShapes, ShapeUnderOnePixelIsOneDotAtItsCentre)
{
    CutSetting* layer = AddLayer(QColor(0, 0, 255));
    // 0.3 mm is 0.59 pixels at the start zoom.
    AddRect(layer, 120.0f, 80.0f, 0.3f, 0.3f);
    const QImage img = Frame();
    // The centre is the corner plus half the size, 120 + 0.15 and 80 + 0.15. One hit in the wide
    // window rules out an outline or a second dot; one in the narrow window shows that the dot is
    // in place.
    const QRect window = Around(120.15f, 80.15f, 4);
    EXPECT_EQ(CountColour(img, window, qRgb(0, 0, 255)), 1);
    EXPECT_EQ(CountColour(img, Around(120.15f, 80.15f, 1), qRgb(0, 0, 255)), 1);
    EXPECT_GE(canvas->PointsDrawn(), 1);
    EXPECT_EQ(canvas->ShapesDrawn(), 1);
}

// A flatness test that looks only at the midpoint would take this curve for a straight line. At a
// quarter of the way the height is 30 x 27/64 - 30 x 9/64 = 8.4 mm, and at three quarters it is as
// far below the chord.
TEST_F(CanvasShapes, CurveWithItsMidpointOnTheChordIsStillBent)
{
    // An S from (100, 150) to (200, 150): its midpoint lies on the chord,
    // its quarter point 8.4 mm above it.
    CutSetting* layer = AddLayer(QColor(0, 0, 255));
    auto path = std::make_unique<PathShape>();
    path->layer = layer;
    PathVertex a = PathVertex::Line(100, 150);
    PathVertex b = PathVertex::Line(200, 150);
    a.SetC0(Point2(130, 180));
    b.SetC1(Point2(170, 120));
    path->AddVertex(a);
    path->AddVertex(b);
    path->AddPrim(PathPrim::BezierType, 0, 1);
    state.document->AddShape(std::move(path), false);
    const QImage img = Frame();
    EXPECT_GT(CountColour(img, Around(125, 158.4f, 2), qRgb(0, 0, 255)), 0);
    EXPECT_GT(CountColour(img, Around(175, 141.6f, 2), qRgb(0, 0, 255)), 0);
    // A straight chord would leave ink here, directly below the first bend.
    EXPECT_EQ(CountColour(img, Around(125, 150, 2), qRgb(0, 0, 255)), 0);
    EXPECT_GT(canvas->PointsDrawn(), 4);
}

// Higher priorities are painted later and so end on top; among equals the layer met last wins.
// With 3, 3, 1 green covers red by order and blue by priority. With 5, 1, 1 red covers green, and
// blue covers green by order.
TEST_F(CanvasShapes, FilledViewPaintsEveryLayerByPriorityTiesInOrderMet)
{
    prefs().FilledView = true;
    const QRgb red = qRgb(200, 0, 0), green = qRgb(0, 160, 0), blue = qRgb(0, 0, 220);
    struct Case {
        const char* name;
        int priorityRed, priorityGreen, priorityBlue;
        QRgb overlapRedGreen;  // (110, 110): red and green meet
        QRgb overlapGreenBlue; // (210, 110): green and blue meet
    };
    const Case cases[] = {
        // Unused layers all carry -1; equal priorities keep the order met.
        {"all equal", -1, -1, -1, green, blue},
        {"duplicates of one priority", 3, 3, 1, green, green},
        {"priority beats order", 5, 1, 1, red, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts afresh. The document is replaced before the layers are cleared, because
        // the old shapes still point to those layers.
        state.document = MakeOwned<Document>();
        state.vectorLayers.clear();
        CutSetting* r = AddLayer(QColor(red), CutType::Fill, c.priorityRed);
        CutSetting* g = AddLayer(QColor(green), CutType::Fill, c.priorityGreen);
        CutSetting* b = AddLayer(QColor(blue), CutType::Fill, c.priorityBlue);
        AddRect(r, 50, 50, 80, 80);
        AddRect(g, 100, 80, 130, 80);
        AddRect(b, 200, 50, 80, 80);
        const QImage img = Frame();
        // Every layer shows its own fill where nothing covers it.
        EXPECT_EQ(img.pixel(Px(70, 70)), red);
        EXPECT_EQ(img.pixel(Px(160, 150)), green);
        EXPECT_EQ(img.pixel(Px(260, 70)), blue);
        EXPECT_EQ(img.pixel(Px(110, 110)), c.overlapRedGreen);
        EXPECT_EQ(img.pixel(Px(210, 110)), c.overlapGreenBlue);
    }
}

TEST_F(CanvasShapes, FilledViewFillsClosedShapesOfFillLayersOnly)
{
    prefs().FilledView = true;
    CutSetting* fill = AddLayer(QColor(0, 0, 220), CutType::Fill);
    CutSetting* line = AddLayer(QColor(0, 160, 0), CutType::Line);
    AddRect(fill, 50, 50, 60, 60);
    AddRect(line, 200, 50, 60, 60);
    fill->doOutput = false;
    const QImage img = Frame();
    // A layer that does not output fills in its faded colour:
    // (0 + 496) / 3 = 165, (220 + 496) / 3 = 238.
    EXPECT_EQ(img.pixel(Px(85, 85)), qRgb(165, 165, 238));
    // The line layer has only its outline drawn, so the middle keeps the background grey.
    EXPECT_EQ(img.pixel(Px(235, 85)), Grey(248));
}

// A point is filled when an odd number of the layer's shapes contain it. (65, 65) lies in one,
// (105, 105) in two and (88, 88) in three, giving fill, hole, fill. The overlapping pair follows
// the same rule, with (235, 85) inside both.
TEST_F(CanvasShapes, FilledViewLeavesHolesWhereShapesOfOneLayerNest)
{
    prefs().FilledView = true;
    const QRgb blue = qRgb(0, 0, 220);
    CutSetting* fill = AddLayer(QColor(blue), CutType::Fill);
    AddRect(fill, 50, 50, 100, 100);
    AddRect(fill, 75, 75, 50, 50);     // inside the first: a hole
    AddRect(fill, 85, 85, 10, 10);     // inside the hole: filled again
    AddRect(fill, 200, 50, 40, 40);    // apart from the others
    AddRect(fill, 230, 80, 40, 40);    // overlapping the one before
    const QImage img = Frame();
    EXPECT_EQ(img.pixel(Px(65, 65)), blue);
    EXPECT_EQ(img.pixel(Px(105, 105)), Grey(248));
    EXPECT_EQ(img.pixel(Px(88, 88)), blue);
    EXPECT_EQ(img.pixel(Px(215, 65)), blue);
    EXPECT_EQ(img.pixel(Px(235, 85)), Grey(248));  // where the two overlap
    EXPECT_EQ(img.pixel(Px(255, 105)), blue);
}

TEST_F(CanvasShapes, SelectedOutlineIsDashedAndTheDashesMove)
{
    CutSetting* layer = AddLayer(Red);
    Shape* rect = AddRect(layer, 100, 100, 100, 50);
    // The bottom edge, world y 100: widget row 398 (or its neighbour).
    const QRect edge(220, 397, 160, 3);
    const QImage plain = Frame();
    // Unselected, the line is solid: close to all 160 columns of the window carry ink.
    EXPECT_GE(CountColour(plain, edge, qRgb(200, 0, 0)), 155);

    Select(rect);
    const QImage dashed = Frame();
    const int ink = CountColour(dashed, edge, qRgb(200, 0, 0));
    // 7.5 on, 2.5 off: about three quarters of the edge.
    EXPECT_GT(ink, 100);
    // Three quarters of 160 is 120, and the bounds leave 20 either way.
    EXPECT_LT(ink, 140);

    for (int i = 0; i < 3; ++i)
        canvas->AnimationTick();
    // One tick moves the dashes by one. Three is not a multiple of the 10-pixel pattern, so the
    // picture must change, while the window holds 16 whole patterns and the amount of ink stays
    // nearly the same.
    EXPECT_EQ(canvas->MarchingAntsOffset(), 3.0f);
    const QImage moved = Frame();
    EXPECT_NE(moved.copy(edge), dashed.copy(edge));
    EXPECT_NEAR(CountColour(moved, edge, qRgb(200, 0, 0)), ink, 4);

    // The offset runs 0..100 and starts again.
    for (int i = 0; i < 98; ++i)
        canvas->AnimationTick();
    // From 3, the 97th tick reaches 100, which is still a valid offset, and the 98th wraps to 0.
    EXPECT_EQ(canvas->MarchingAntsOffset(), 0.0f);
}

TEST_F(CanvasShapes, NothingMovesWithoutASelectionOrAMainWindow)
{
    CutSetting* layer = AddLayer(Red);
    Shape* rect = AddRect(layer, 100, 100, 100, 50);
    canvas->AnimationTick();
    EXPECT_EQ(canvas->MarchingAntsOffset(), 0.0f);
    Select(rect);
    // Select set both pointers; taking one away shows that a selection alone does not start the
    // dashes.
    state.MainWidget = nullptr;
    canvas->AnimationTick();
    EXPECT_EQ(canvas->MarchingAntsOffset(), 0.0f);
}

TEST_F(CanvasShapes, DashesWaitWhileAModalBoxIsUp)
{
    CutSetting* layer = AddLayer(Red);
    Select(AddRect(layer, 100, 100, 100, 50));
    QDialog box;
    box.setModal(true);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    canvas->AnimationTick();
    canvas->AnimationTick();
    EXPECT_EQ(canvas->MarchingAntsOffset(), 0.0f);
    box.hide();
    canvas->AnimationTick();
    // The two ticks during the dialog are dropped, not saved up: the first one after it gives 1,
    // not 3.
    EXPECT_EQ(canvas->MarchingAntsOffset(), 1.0f);
}

// The count falls by one a tick and its parity picks the colour: white at 10, black at 9. At 0 the
// highlight is dropped and the line has its layer colour again. Nothing is selected here, so
// blinking does not depend on a selection.
TEST_F(CanvasShapes, HighlightedLayerBlinksForTenTicks)
{
    CutSetting* layer = AddLayer(Red);
    AddRect(layer, 100, 100, 100, 50);
    state.MainWidget = canvas.get();
    const QRect edge(220, 397, 160, 3);
    canvas->SetHighlightedLayer(layer);
    ASSERT_EQ(canvas->BlinkCount(), 10);
    EXPECT_GE(CountColour(Frame(), edge, qRgb(255, 255, 255)), 155);  // even: white
    canvas->AnimationTick();
    EXPECT_GE(CountColour(Frame(), edge, qRgb(0, 0, 0)), 155);  // odd: black
    for (int i = 0; i < 9; ++i)
        canvas->AnimationTick();
    EXPECT_EQ(canvas->HighlightedLayer(), nullptr);
    EXPECT_GE(CountColour(Frame(), edge, qRgb(200, 0, 0)), 155);
}

TEST_F(CanvasShapes, ArrayCopiesGetTheOverlayDashInBothViews)
{
    // A light layer colour gets the black overlay.
    CutSetting* layer = AddLayer(QColor(255, 200, 0));
    Shape* source = AddRect(layer, 50, 100, 40, 40);
    auto array = std::make_unique<ArrayShape>();
    array->grid.numCols = 2;
    array->grid.colSpace = 20.0f;
    array->AddSource(source, true, false);
    // Done before the cell transforms are asked for, as the array works on the sources bound here.
    array->BindSources();
    ArrayShape* raw = array.get();
    state.document->AddShape(std::move(array), false);
    const QVector<QVector<Matrix2x3>> cells = raw->GetCellTransforms();
    ASSERT_EQ(cells.size(), 1);
    ASSERT_EQ(cells[0].size(), 2);
    // The second cell is the copy. Mapping the middle of the source's left edge through its
    // transform finds the same spot on the copy without working out the spacing by hand.
    const Point2 copyLeft = cells[0][1].Map(Point2(50, 120));

    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "filled view" : "outline view");
        prefs().FilledView = filled;
        const QImage img = Frame();
        // The source's left edge: its pen only.
        const QRect sourceEdge = Around(50, 120, 1).adjusted(0, -25, 0, 25);
        EXPECT_GT(CountColour(img, sourceEdge, qRgb(255, 200, 0)), 40);
        EXPECT_EQ(CountColour(img, sourceEdge, qRgb(0, 0, 0)), 0);
        // The copy's left edge: the pen, overlaid by 20-pixel black dashes.
        const QRect copyEdge = Around(copyLeft.x, copyLeft.y, 1).adjusted(0, -25, 0, 25);
        EXPECT_GT(CountColour(img, copyEdge, qRgb(0, 0, 0)), 15);
        // Both colours must show among the 53 rows: the black dashes have gaps that let the
        // layer's own pen through.
        EXPECT_GT(CountColour(img, copyEdge, qRgb(255, 200, 0)), 10);
    }
}

TEST_F(CanvasShapes, BitmapsShowByLayerState)
{
    CutSetting* layer = AddLayer(Red, CutType::Image);
    auto bitmap = std::make_unique<BitmapShape>(20.0f, 20.0f);
    QImage black(16, 16, QImage::Format_Grayscale8);
    black.fill(0);
    ASSERT_TRUE(bitmap->SetImage(black, false, false, true));
    bitmap->layer = layer;
    // The image sits at the middle of the work area, (200, 150).
    state.document->AddShape(std::move(bitmap), false);
    struct Case {
        const char* name;
        bool filled, output, hidden;
        QRgb want;
    };
    const Case cases[] = {
        {"outline, output", false, true, false, qRgb(0, 0, 0)},
        {"outline, not output: 0.2 opacity", false, false, false, Grey(198)},
        {"filled, output", true, true, false, qRgb(0, 0, 0)},
        {"hidden", false, true, true, Grey(248)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().FilledView = c.filled;
        layer->doOutput = c.output;
        layer->hide = c.hidden;
        const QImage img = Frame();
        // A point inside the image, off its centre. At 0.2 opacity black over the 248 background
        // gives 0.8 x 248 = 198.4, hence 198 with a tolerance of 1 for rounding.
        const QRgb got = img.pixel(Px(205, 155));
        EXPECT_NEAR(qRed(got), qRed(c.want), 1);
        EXPECT_NEAR(qGreen(got), qGreen(c.want), 1);
        EXPECT_NEAR(qBlue(got), qBlue(c.want), 1);
    }
}

}  // namespace
