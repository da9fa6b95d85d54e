// The tab tool (adding, moving, removing tabs, the selection clicks) and the
// start-point tool (start vertex and direction as undo steps, open paths,
// the arrow, and the fields through a save and reload).
#include "canvastoolsfixture.h"

#include "canvas/addtabstool.h"
#include "canvas/startpointstool.h"
#include "document/document.h"

#include <QImage>

class TabsToolTest : public CanvasToolsFixture
{
protected:
    PathShape* Square(float x) { return AddPath({{x, 50}, {x + 40, 50}, {x + 40, 90}, {x, 90}}, true); }
    static QString Tabs(Shape* s)
    {
        QStringList out;
        for (const Point2& t : s->GetTabs(true, true))
            // Whole millimetres: a click lands within half a pixel of its aim.
            out << QStringLiteral("(%1 %2)").arg(double(t.x), 0, 'f', 0).arg(double(t.y), 0, 'f', 0);
        return out.join(' ');
    }
};

TEST_F(TabsToolTest, ClicksAddMoveAndRemoveTabs)
{
    PathShape* a = Square(50);
    SelectOnly({a});
    host.SetToolMode(19);

    ClickAt(70, 50);  // on the bottom edge
    EXPECT_EQ(UndoNames(), QStringList{"Add tab"});
    EXPECT_EQ(Tabs(a), "(70 50)");
    EXPECT_TRUE(a->manualTabs);

    // A drag from the tab along the outline moves it in one step.
    DragMm(70, 50, 80, 50);
    EXPECT_EQ(UndoNames().last(), "Move tab");
    EXPECT_EQ(Tabs(a), "(80 50)");
    state.undoList->Undo();
    EXPECT_EQ(Tabs(a), "(70 50)");
    state.undoList->Redo();

    // Shift-click and double click remove a tab; undo brings it back.
    ClickAt(80, 50, Qt::ShiftModifier);
    EXPECT_EQ(UndoNames().last(), "Remove tab");
    EXPECT_EQ(Tabs(a), "");
    state.undoList->Undo();
    EXPECT_EQ(Tabs(a), "(80 50)");
    driver.DoubleClick(At(80, 50));
    driver.Release(At(80, 50));
    EXPECT_EQ(UndoNames().last(), "Remove tab");
    EXPECT_EQ(Tabs(a), "");
    state.undoList->Undo();

    // Ctrl-click removes every tab of the shape.
    ClickAt(90, 70);
    EXPECT_EQ(Tabs(a), "(80 50) (90 70)");
    ClickAt(50, 70, Qt::ControlModifier);
    EXPECT_EQ(UndoNames().last(), "Remove all tabs");
    EXPECT_EQ(Tabs(a), "");

    // Empty canvas keeps the selection.
    const int steps = state.undoList->GetUndoCount();
    ClickAt(300, 250);
    EXPECT_EQ(host.selection.Shapes(), QVector<Shape*>{a});
    EXPECT_EQ(state.undoList->GetUndoCount(), steps);
}

TEST_F(TabsToolTest, TabDroppedOnAnotherShapeLeavesItsOwnThroughTheUndoStep)
{
    PathShape* a = Square(50);
    PathShape* b = Square(100);  // its left edge at x 100, 10 mm right of a
    SelectOnly({a, b});
    host.SetToolMode(19);
    ClickAt(90, 70);
    ASSERT_EQ(Tabs(a), "(90 70)");
    DragMm(90, 70, 100, 70);
    EXPECT_EQ(UndoNames(), (QStringList{"Add tab", "Move tab"}));
    EXPECT_EQ(Tabs(a), "");
    EXPECT_EQ(Tabs(b), "(100 70)");
    state.undoList->Undo();
    EXPECT_EQ(Tabs(a), "(90 70)");
    EXPECT_EQ(Tabs(b), "");
    state.undoList->Redo();
    EXPECT_EQ(Tabs(a), "");
    EXPECT_EQ(Tabs(b), "(100 70)");
}

class StartPointsTest : public CanvasToolsFixture
{
protected:
    QColor PixelNear(const Point2& p, const std::function<bool(const QColor&)>& want)
    {
        QImage image(canvas->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        canvas->render(&image);
        const QPoint c = At(p.x, p.y);
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = -10; dx <= 10; ++dx) {
                const QColor q = image.pixelColor(c + QPoint(dx, dy));
                if (want(q))
                    return q;
            }
        return QColor();
    }
};

TEST_F(StartPointsTest, VertexClicksSetStartAndDirectionAsUndoSteps)
{
    PathShape* p = AddPath({{50, 50}, {90, 50}, {90, 90}, {50, 90}}, true);
    SelectOnly({p});
    host.SetToolMode(13);
    host.events.clear();
    struct Step {
        Point2 at;
        Qt::KeyboardModifiers mods;
        int start, direction;
    };
    const Step steps[] = {
        {{90, 90}, Qt::NoModifier, 2, 0},
        {{90, 90}, Qt::ShiftModifier, 2, 1},
        {{90, 90}, Qt::ControlModifier, -1, 1},
    };
    int count = 0;
    for (const Step& s : steps) {
        ClickAt(s.at.x, s.at.y, s.mods);
        EXPECT_EQ(p->startVertex, s.start);
        EXPECT_EQ(p->cutDirection, s.direction);
        EXPECT_EQ(state.undoList->GetUndoCount(), ++count);
        EXPECT_EQ(state.undoList->GetUndoName(), "Set start point");
    }
    // Each change tells the window the document changed.
    EXPECT_GE(std::count(host.events.begin(), host.events.end(), int(LaserEventId::ShapesModified - QEvent::User + 1000)),
              3);
    state.undoList->Undo();
    EXPECT_EQ(p->startVertex, 2);
    EXPECT_EQ(p->cutDirection, 1);
}

TEST_F(StartPointsTest, OpenPathsReactOnlyAtTheirEnds)
{
    PathShape* p = AddPath({{50, 50}, {90, 50}, {90, 90}});
    SelectOnly({p});
    host.SetToolMode(13);
    ClickAt(90, 50);  // interior vertex
    EXPECT_EQ(p->startVertex, -1);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    ClickAt(90, 90, Qt::ShiftModifier);  // the last vertex; Shift does not reverse
    EXPECT_EQ(p->startVertex, 2);
    EXPECT_EQ(p->cutDirection, 0);
    Point2 from, to;
    ASSERT_TRUE(StartPointsTool::DirectionTarget(p, from, to));
    EXPECT_EQ(to.x, 90.0f);  // back along the last segment
    EXPECT_EQ(to.y, 50.0f);
    // Away from every vertex: a selection click; empty canvas keeps it.
    ClickAt(300, 250);
    EXPECT_EQ(host.selection.Shapes(), QVector<Shape*>{p});
}

TEST_F(StartPointsTest, ArrowShowsTheStartAndFieldsSurviveSaveAndReload)
{
    PathShape* p = AddPath({{50, 50}, {90, 50}, {90, 90}, {50, 90}}, true);
    SelectOnly({p});
    host.SetToolMode(13);
    // The arrow pictures: grey (128, 128, 128) and blue (0, 90, 230), drawn
    // smoothly, so a pixel may blend a little with its halo.
    auto grey = [](const QColor& c) {
        return std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8 && c.red() > 90 &&
               c.red() < 170;
    };
    auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100 && c.blue() - c.red() > 100; };
    EXPECT_TRUE(PixelNear({50, 50}, grey).isValid());
    ClickAt(90, 90, Qt::ShiftModifier);
    EXPECT_TRUE(PixelNear({90, 90}, blue).isValid());
    EXPECT_FALSE(PixelNear({50, 50}, blue).isValid());

    const QByteArray bytes = DocumentBytes();
    EXPECT_TRUE(bytes.contains("StartV=\"2\"")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("Direction=\"1\""));
    Document reread;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(reread.ReadShapes(&in, false));
    Shape* back = reread.GetFirstShape();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetPath(), nullptr);
    EXPECT_EQ(back->GetPath()->startVertex, 2);
    EXPECT_EQ(back->GetPath()->cutDirection, 1);
}
