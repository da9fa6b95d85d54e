/*
 * Checks how UndoMoveShapes applies an offset, which shapes it passes over, when two moves fold
 * into one record and how exactly a move is taken back. The tests push records onto the fixture's
 * list(), steer the clock through now and read the sent events with TakeEvents(). Two pushes fold
 * when they hold the same shapes and lie 0 to 300 ms apart. The last two tests use random floats,
 * since rounding errors in undo would not show with round numbers.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "shaperecordfixture.h"
#include "undo/undomoveshapes.h"

namespace {

using UndoMoveShapesTest = ShapeRecordFixture;

TEST_F(UndoMoveShapesTest, PushedMoveSendsItsEventsAndSkipsLockedAndPlacedTexts)
{
    Scene sc = BuildScene();
    // Drops the events sent while the scene was built, so that the list below holds those of the
    // push alone.
    TakeEvents();
    // The null entry must be tolerated, and of the other three only sc.a may take the offset.
    list().Push(std::make_unique<UndoMoveShapes>(QVector<Shape*>{sc.a, sc.locked, sc.text, nullptr}, Point2(2, 3)));
    EXPECT_EQ(TakeEvents(), "1006,1012,1001,1007");
    EXPECT_EQ(list().GetUndoName(), "Move selection");
    EXPECT_EQ(sc.a->transform.dx, 5.0f);
    EXPECT_EQ(sc.locked->transform, Matrix2x3());
    EXPECT_EQ(sc.text->transform, Matrix2x3());

    // The single-shape form.
    list().Push(std::make_unique<UndoMoveShapes>(sc.locked, Point2(1, 1)));
    EXPECT_EQ(sc.locked->transform, Matrix2x3());
}

TEST_F(UndoMoveShapesTest, MergeWindow)
{
    struct Case
    {
        qint64 gap;      // ms between the two moves
        const char* set; // the second move's shapes: "same", "other" or "subset"
        bool merges;
    };
    // Both ends of the window count: 0 and 300 ms merge, 301 ms does not, and neither does a clock
    // that has gone back by 1 ms. Different shapes stay apart even at 0 ms.
    const Case cases[] = {
        {0, "same", true},      {300, "same", true},     {301, "same", false},
        {-1, "same", false},    {0, "other", false},     {300, "other", false},
        {0, "subset", false},   {300, "subset", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 ms, %2").arg(c.gap).arg(c.set).toStdString());
        ResetDocument();
        Shape* a = Add("A");
        Shape* b = Add("B");
        Shape* x = Add("X");
        const QVector<Shape*> first{a, b};
        const QString set = c.set;
        // "same" lists the shapes in reverse, so order must not matter. "other" has the same count
        // as the first move but swaps b for x, so comparing sizes is not enough.
        const QVector<Shape*> second = set == "same" ? QVector<Shape*>{b, a}
                                       : set == "other" ? QVector<Shape*>{a, x}
                                                        : QVector<Shape*>{a};
        now = 5000;
        list().Push(std::make_unique<UndoMoveShapes>(first, Point2(1, 0)));
        now += c.gap;
        list().Push(std::make_unique<UndoMoveShapes>(second, Point2(0.5f, 2)));
        EXPECT_EQ(list().GetUndoCount(), c.merges ? 1 : 2);
        if (c.merges) {
            auto* merged = static_cast<UndoMoveShapes*>(list().GetNewest());
            // The offsets add up: 1 + 0.5 in x and 0 + 2 in y.
            EXPECT_EQ(merged->GetOffset().x, 1.5f);
            EXPECT_EQ(merged->GetOffset().y, 2.0f);
        }
        // One undo takes back both moves of a merged record. Without a merge it takes back the
        // second alone, which leaves a at the first offset of 1.
        list().Undo();
        if (c.merges) {
            EXPECT_EQ(a->transform, Matrix2x3());
            EXPECT_EQ(b->transform, Matrix2x3());
        } else {
            EXPECT_EQ(a->transform.dx, 1.0f);
        }
    }
}

TEST_F(UndoMoveShapesTest, AStreamOfStepsFoldsAndUndoesTheSumExactly)
{
    // Random placements and offsets: undoing by the negated offset would miss
    // the start about one time in eight in single precision.
    QRandomGenerator random(7);
    QVector<Shape*> shapes;
    QVector<Matrix2x3> start;
    for (int i = 0; i < 40; ++i) {
        Shape* s = Add("R" + QString::number(i));
        s->SetTransform(Placement(float(random.bounded(6.0)), float(random.bounded(500.0)),
                                  float(random.bounded(300.0))));
        shapes.append(s);
        start.append(s->transform);
    }
    for (int step = 0; step < 25; ++step) {
        // The first and last steps lie 24 * 16 = 384 ms apart, more than the window, so a single
        // record results only if the window is counted from the latest step.
        now += 16;
        list().Push(std::make_unique<UndoMoveShapes>(
            shapes, Point2(float(random.bounded(2.0) - 1.0), float(random.bounded(2.0) - 1.0))));
    }
    EXPECT_EQ(list().GetUndoCount(), 1);
    QVector<Matrix2x3> moved;
    for (Shape* s : shapes)
        moved.append(s->transform);
    for (int round = 0; round < 3; ++round) {
        list().Undo();
        for (int i = 0; i < shapes.size(); ++i)
            ASSERT_EQ(shapes[i]->transform, start[i]) << i;
        list().Redo();
        // One addition of the summed offset could round differently from 25 small ones, yet redo
        // has to land where the steps did.
        for (int i = 0; i < shapes.size(); ++i)
            ASSERT_EQ(shapes[i]->transform, moved[i]) << i;
    }
}

TEST_F(UndoMoveShapesTest, APendingMoveTakenBackOnEveryMouseMoveLeavesNoResidue)
{
    // The selection tool undoes its pending record and builds a new one.
    QRandomGenerator random(11);
    Shape* s = Add("A");
    s->SetTransform(Placement(0.3f, 123.456f, 78.9f));
    const Matrix2x3 start = s->transform;
    for (int i = 0; i < 200; ++i) {
        // The record never enters the list. Each pass starts from the transform the last one left,
        // so a small error would be caught at once and could not build up.
        UndoMoveShapes pending(s, Point2(float(random.bounded(40.0)), float(random.bounded(40.0))));
        pending.Undo();
        ASSERT_EQ(s->transform, start) << i;
    }
}

} // namespace
