#include <gtest/gtest.h>

#include "shaperecordfixture.h"
#include "undo/undochangedraworder.h"

namespace {

using UndoDrawOrderTest = ShapeRecordFixture;

TEST_F(UndoDrawOrderTest, MovesAndUndoRestoresTheExactOrder)
{
    struct Case
    {
        QString chosen;  // in selection order
        bool forward;
        bool toEnd;
        QString after;
        int recorded;
    };
    const Case cases[] = {
        {"B,A,D", true, true, "C,E,B,A,D", 3},
        {"D,B", false, true, "B,D,A,C,E", 2},
        {"A,C", true, false, "B,A,D,C,E", 2},
        {"C,E", false, false, "A,C,B,E,D", 2},
        {"B,A", true, false, "C,A,B,D,E", 2},
        {"A,B", true, false, "A,B,C,D,E", 2},
        {"E,C", true, true, "A,B,D,E,C", 1},   // E is in front already
        {"A,C", false, true, "C,A,B,D,E", 1},  // A is at the back already
        {"E", true, false, "A,B,C,D,E", 0},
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

        auto record = std::make_unique<UndoChangeDrawOrder>(chosen, c.forward, c.toEnd);
        EXPECT_EQ(record->GetShapeCount(), c.recorded);
        EXPECT_EQ(record->GetName(), c.forward ? "Move selection forward" : "Move selection back");
        list().Push(std::move(record));
        EXPECT_EQ(Order(), c.after);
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
    EXPECT_EQ(Order(), "D,E,C,A,B");
    EXPECT_EQ(TakeEvents(), "1012,1001,1007");
    list().Undo();
    EXPECT_EQ(Order(), "A,B,C,D,E");
    EXPECT_EQ(TakeEvents(), "1012,1001,1008");
}

} // namespace
