// The selection's dashes move over a kept picture of the rest of the design:
// the 100 ms tick draws the selected outlines alone, a selection too large
// for that keeps its dashes still, and a frame that changes nothing draws
// nothing again; the finished picture of many outlines completes its frame
// without the outlines being walked again. Counted through the canvas's own
// tally of design pictures while its real timer runs.
#include "inputfixture.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QTest>

namespace {

// Paint events and ticks of the 100 ms timer that reach the canvas.
class CanvasEvents : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted |= static_cast<QPaintEvent*>(e)->rect();
        } else if (e->type() == QEvent::Timer) {
            ++ticks;
        }
        return false;
    }
    void Reset()
    {
        paints = 0;
        ticks = 0;
        painted = QRect();
    }
    int paints = 0;
    int ticks = 0;
    QRect painted;
};

class CanvasMarks : public InputFixture
{
protected:
    CanvasMarks() { canvas->installEventFilter(&events); }
    ~CanvasMarks() override { canvas->removeEventFilter(&events); }

    // Shown, every picture drawn and on the screen: nothing pending and no
    // frame left to come.
    void ShowAndSettle()
    {
        canvas->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (events.paints == 0 || canvas->DesignPicturePending())
                    return false;
                const int before = events.paints;
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                return events.paints == before;
            },
            20000));
    }

    // The window's own frame as last put on the screen (a grab would draw
    // the canvas anew).
    QImage ShownFrame() const
    {
        QBackingStore* store = canvas->backingStore();
        if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
            return QImage();
        return static_cast<const QImage*>(store->paintDevice())->copy();
    }

    bool WaitForTicks(int n)
    {
        const int until = events.ticks + n;
        return QTest::qWaitFor([&] { return events.ticks >= until; }, 20000);
    }

    // A closed scribble of `count` pseudo-random vertices over the work area.
    PathShape* AddScribble(int count, quint32 seed)
    {
        auto path = std::make_unique<PathShape>();
        for (int v = 0; v < count; ++v) {
            seed = seed * 1664525u + 1013904223u;
            const float x = 10.0f + float(seed >> 8) / float(1u << 24) * 380.0f;
            seed = seed * 1664525u + 1013904223u;
            const float y = 10.0f + float(seed >> 8) / float(1u << 24) * 280.0f;
            path->AddVertex(PathVertex::Line(x, y));
        }
        for (int v = 0; v < count; ++v)
            path->AddPrim(0, v, (v + 1) % count);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }

    CanvasEvents events;
};

TEST_F(CanvasMarks, MovingDashesRedrawTheSelectionAloneOverTheKeptDesign)
{
    for (int i = 0; i < 30; ++i)
        AddSquare(10.0f + 12.0f * (i % 10), 10.0f + 12.0f * (i / 10), 8.0f);
    PathShape* picked = AddSquare(200.0f, 150.0f, 20.0f);
    host.selection.Add(picked);
    ShowAndSettle();
    const int renders = canvas->DesignRenders();
    const float offset = canvas->MarchingAntsOffset();
    events.Reset();

    ASSERT_TRUE(WaitForTicks(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.paints >= 2; }, 20000));
    EXPECT_FALSE(canvas->MarchingAntsStill());
    EXPECT_NE(canvas->MarchingAntsOffset(), offset);
    // The dashes moved, the rest of the design was not drawn again, and
    // only the selection's corner of the window was asked for.
    EXPECT_EQ(canvas->DesignRenders(), renders);
    const QRect square(canvas->WorldToWidget(QPointF(200, 170)).toPoint(),
                       canvas->WorldToWidget(QPointF(220, 150)).toPoint());
    EXPECT_TRUE(square.adjusted(-10, -10, 10, 10).contains(events.painted))
        << events.painted.x() << "," << events.painted.y() << " " << events.painted.width() << "x"
        << events.painted.height();

    // Told that the design may have changed, the canvas draws it again, once.
    canvas->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->DesignRenders() > renders; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->DesignRenders(), renders + 1);
}

TEST_F(CanvasMarks, LargeSelectionKeepsItsDashesStillAndTheWindowIdle)
{
    for (int i = 0; i < 8; ++i)
        host.selection.Add(AddScribble(3000, 17u + quint32(i)));
    AddSquare(20.0f, 20.0f, 30.0f);
    ShowAndSettle();
    EXPECT_TRUE(canvas->MarchingAntsStill());
    const int renders = canvas->DesignRenders();
    const int pictures = canvas->DesignPicturesStarted();
    const float offset = canvas->MarchingAntsOffset();
    events.Reset();

    // Ticks come and go without a frame.
    ASSERT_TRUE(WaitForTicks(5));
    EXPECT_EQ(events.paints, 0);
    EXPECT_EQ(canvas->MarchingAntsOffset(), offset);

    // A frame of an unchanged view (another window uncovered it) lays the
    // kept pictures again: nothing is drawn, no picture started.
    canvas->repaint();
    EXPECT_EQ(events.paints, 1);
    EXPECT_EQ(canvas->DesignRenders(), renders);
    EXPECT_EQ(canvas->DesignPicturesStarted(), pictures);

    // Told that the design may have changed, the canvas walks it again but
    // finds the same outlines: their pictures are reused, none is drawn.
    canvas->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->DesignRenders() > renders; }, 20000));
    EXPECT_EQ(canvas->DesignPicturesStarted(), pictures);
    EXPECT_FALSE(canvas->DesignPicturePending());

    // Unselected, the scribbles join the kept picture and the ticks stay idle.
    host.selection.Clear();
    canvas->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->DesignRenders() > renders + 1; }, 20000));
    ShowAndSettle();
    const int unselected = canvas->DesignPicturesStarted();
    events.Reset();
    ASSERT_TRUE(WaitForTicks(3));
    EXPECT_EQ(events.paints, 0);
    EXPECT_EQ(canvas->DesignPicturesStarted(), unselected);
}

// The shown frame's pixels over a world rectangle, with a few around it for
// the pen.
QImage FramePart(const QImage& frame, const EditWindow& canvas, const QRectF& world)
{
    const QRect area = QRectF(canvas.WorldToWidget(world.topLeft()), canvas.WorldToWidget(world.bottomRight()))
                           .normalized()
                           .toAlignedRect()
                           .adjusted(-3, -3, 3, 3);
    return frame.copy(area);
}

TEST_F(CanvasMarks, ChangedDesignUnderTheSelectionIsShownAsItNowIs)
{
    // The selection's picture is laid again over every new picture of the
    // rest, in the memory it had while the window keeps its size: a frame
    // after a change shows the change, nothing of the picture before.
    PathShape* removed = AddSquare(60.0f, 60.0f, 40.0f);
    PathShape* picked = AddSquare(200.0f, 150.0f, 20.0f);
    host.selection.Add(picked);
    ShowAndSettle();
    const QRectF removedArea(60.0, 60.0, 40.0, 40.0);
    const QImage before = ShownFrame();
    ASSERT_FALSE(before.isNull());
    const QImage removedBefore = FramePart(before, *canvas, removedArea);

    QImage removedWithout;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int marks = canvas->MarksRenders();
        std::unique_ptr<Shape> taken = state.document->RemoveShape(removed, false);
        canvas->update();
        ShowAndSettle();
        EXPECT_GT(canvas->MarksRenders(), marks);
        const QImage without = ShownFrame();
        ASSERT_EQ(without.size(), before.size());
        // The square is gone, the same way each time.
        const QImage part = FramePart(without, *canvas, removedArea);
        EXPECT_FALSE(part == removedBefore);
        if (round == 0) {
            removedWithout = part;
        } else {
            EXPECT_TRUE(part == removedWithout);
        }

        // Back in the design, it is drawn again as it was.
        removed = static_cast<PathShape*>(taken.get());
        state.document->AddShape(std::move(taken), false);
        canvas->update();
        ShowAndSettle();
        const QImage with = ShownFrame();
        EXPECT_TRUE(FramePart(with, *canvas, removedArea) == removedBefore);
    }
}

TEST_F(CanvasMarks, FinishedPictureOfManyOutlinesCompletesTheFrameWithoutWalkingThemAgain)
{
    // 6,000 small squares: past the painter's share of a frame, so their
    // outlines are drawn on the workers. Selected, they are the marks'
    // picture; unselected, the kept picture's.
    QVector<PathShape*> squares;
    for (int i = 0; i < 6000; ++i)
        squares.append(AddSquare(5.0f + 4.0f * float(i % 95), 5.0f + 4.5f * float(i / 95), 3.0f));
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        host.selection.Clear();
        if (selected)
            for (PathShape* s : squares)
                host.selection.Add(s);
        canvas->update();
        ShowAndSettle();
        const int pictures = canvas->DesignPicturesStarted();

        // A changed design (the last square moved back and forth changes
        // the outlines' order): one walk, a new picture drawn away from the
        // window's thread, and its frame completed once it is ready.
        state.document->InsertShapeAfter(state.document->RemoveShape(squares.first(), false), false,
                                         state.document->GetLastShape());
        const int renders = canvas->DesignRenders();
        const int marks = canvas->MarksRenders();
        canvas->update();
        ShowAndSettle();
        EXPECT_GT(canvas->DesignPicturesStarted(), pictures);
        EXPECT_EQ(canvas->DesignRenders(), renders + 1);
        if (selected) {
            EXPECT_EQ(canvas->MarksRenders(), marks + 1);
        }
        const QImage composed = ShownFrame();

        // The same frame walked and drawn whole reuses the picture and
        // shows the same pixels.
        canvas->update();
        ShowAndSettle();
        EXPECT_EQ(canvas->DesignRenders(), renders + 2);
        const QImage walked = ShownFrame();
        ASSERT_FALSE(walked.isNull());
        EXPECT_TRUE(walked == composed);
        squares.append(squares.takeFirst());
    }
}

}  // namespace
