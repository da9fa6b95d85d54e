#include <gtest/gtest.h>

#include <random>

#include "shaperecordfixture.h"
#include "undo/undochangedraworder.h"

namespace {

using UndoDrawOrderTest = ShapeRecordFixture;

TEST_F(UndoDrawOrderTest, SelectionMovesAsOneBlockAndUndoRestoresTheExactOrder)
{
    struct Case
    {
        QString chosen;  // in selection order
        bool forward;
        bool toEnd;
        QString after;
        int moved;
    };
    const Case cases[] = {
        // The shapes keep their own drawing order, not the selection order.
        {"B,A,D", true, true, "C,E,A,B,D", 3},
        {"D,B", false, true, "B,D,A,C,E", 2},
        {"E,C", true, true, "A,B,D,C,E", 1},   // E is in front already
        {"C,A", false, true, "A,C,B,D,E", 1},  // A is at the back already
        // One step: each run of neighbours passes the one shape beyond it.
        {"A,C", true, false, "B,A,D,C,E", 2},
        {"C,E", false, false, "A,C,B,E,D", 2},
        {"B,A", true, false, "C,A,B,D,E", 2},
        {"A,B", true, false, "C,A,B,D,E", 2},
        {"D,B", false, false, "B,A,D,C,E", 2},
        {"B,C,D", false, false, "B,C,D,A,E", 3},
        // Nowhere to go: no move.
        {"E", true, false, "A,B,C,D,E", 0},
        {"D,E", true, true, "A,B,C,D,E", 0},
        {"B,A", false, false, "A,B,C,D,E", 0},
        {"E,D,C,B,A", false, true, "A,B,C,D,E", 0},
        {"A,B,C,D,E", true, false, "A,B,C,D,E", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString() + (c.forward ? " forward" : " back")
                     + (c.toEnd ? " to end" : " one step"));
        ResetDocument();
        std::map<QString, Shape*> byName;
        for (const char* n : {"A", "B", "C", "D", "E"})
            byName[n] = Add(n);
        QVector<Shape*> chosen;
        for (const QString& n : c.chosen.split(','))
            chosen.append(byName[n]);
        doc().modified = false;
        TakeEvents();

        auto record = std::make_unique<UndoChangeDrawOrder>(chosen, c.forward, c.toEnd);
        EXPECT_EQ(record->GetShapeCount(), c.moved);
        EXPECT_EQ(record->GetName(), c.forward ? "Move selection forward" : "Move selection back");
        EXPECT_EQ(Order(), c.after);
        if (c.moved == 0) {
            // Nothing changed, and nothing says it did.
            EXPECT_FALSE(doc().modified);
            EXPECT_EQ(TakeEvents(), "");
            continue;
        }
        list().Push(std::move(record));
        list().Undo();
        EXPECT_EQ(Order(), "A,B,C,D,E");
        list().Redo();
        EXPECT_EQ(Order(), c.after);
    }
}

TEST_F(UndoDrawOrderTest, ThreeShapesToTheFrontThenUndo)
{
    Shape* a = Add("A");
    Shape* b = Add("B");
    Shape* c = Add("C");
    Add("D");
    Add("E");
    TakeEvents();
    list().Push(std::make_unique<UndoChangeDrawOrder>(QVector<Shape*>{c, a, b}, true, true));
    EXPECT_EQ(Order(), "D,E,A,B,C");
    EXPECT_EQ(TakeEvents(), "1012,1001,1007");
    list().Undo();
    EXPECT_EQ(Order(), "A,B,C,D,E");
    EXPECT_EQ(TakeEvents(), "1012,1001,1008");
}

// The order each command must give, worked out on a plain list of names.
QStringList ExpectedDrawOrder(const QStringList& order, const QSet<QString>& chosen, bool forward, bool toEnd)
{
    QStringList in, out;
    for (const QString& n : order)
        (chosen.contains(n) ? in : out).append(n);
    if (toEnd)
        return forward ? out + in : in + out;
    // One step: every run of chosen names trades places with the name on its
    // far side (the list read back to front for forward).
    QStringList list = order;
    if (forward)
        std::reverse(list.begin(), list.end());
    QStringList result;
    for (int i = 0; i < list.size();) {
        if (!chosen.contains(list[i])) {
            result.append(list[i++]);
            continue;
        }
        int end = i;
        while (end < list.size() && chosen.contains(list[end]))
            ++end;
        const QStringList run = list.mid(i, end - i);
        const QString passed = result.isEmpty() ? QString() : result.takeLast();
        result += run;
        if (!passed.isEmpty())
            result.append(passed);
        i = end;
    }
    if (forward)
        std::reverse(result.begin(), result.end());
    return result;
}

TEST_F(UndoDrawOrderTest, ManyShapesAnySelectionMatchTheBlockRuleAndUndoExactly)
{
    std::mt19937 random(151);
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        names.append(QStringLiteral("s%1").arg(i));
        Add(names.last());
    }
    const QString original = Order();
    for (int round = 0; round < 40; ++round) {
        const bool forward = round % 2 == 0;
        const bool toEnd = round % 4 >= 2;
        // Sparse, dense and clustered selections in a random order.
        const int percent = 5 + int(random() % 90);
        QVector<Shape*> chosen;
        QSet<QString> chosenNames;
        for (const QString& n : names)
            if (int(random() % 100) < percent) {
                chosen.append(Named(n));
                chosenNames.insert(n);
            }
        std::shuffle(chosen.begin(), chosen.end(), random);
        const QStringList before = Order().split(',');
        const QStringList expected = ExpectedDrawOrder(before, chosenNames, forward, toEnd);
        SCOPED_TRACE(testing::Message() << "round " << round);

        auto record = std::make_unique<UndoChangeDrawOrder>(chosen, forward, toEnd);
        ASSERT_EQ(Order(), expected.join(','));
        if (record->GetShapeCount() == 0) {
            EXPECT_EQ(before, expected);
            continue;
        }
        list().Push(std::move(record));
        list().Undo();
        ASSERT_EQ(Order(), before.join(','));
        list().Redo();
        ASSERT_EQ(Order(), expected.join(','));
    }
    // Every step undone, newest first, gives the first order back.
    while (list().CanUndo())
        list().Undo();
    EXPECT_EQ(Order(), original);
}

} // namespace
