/*
 * Tests deletion as an undo step: what leaves the document, what has to leave with it, and what
 * Undo puts back. Shapes are added to the fixture's document, a delete record is pushed, and the
 * drawing order, selection, links or a whole snapshot are compared with the state before. Deleted
 * shapes are still read through their pointers, so the records must keep them alive. Two tests
 * push a text change first, because a deletion can absorb the step before it.
 */
#include <gtest/gtest.h>

#include "shaperecordfixture.h"
#include "undo/undodeleteshapes.h"
#include "undo/undotextstringedit.h"

namespace {

using UndoDeleteShapesTest = ShapeRecordFixture;

// A text-string change as the text records make it: the constructor sets
// the new string, Undo the old one.
class FakeTextString : public UndoTextStringEdit
{
public:
    // The old string is copied in the initializer list, before Redo in the body overwrites it. The
    // change is therefore already made when the record is pushed.
    FakeTextString(TextShape* t, const QString& newText) : text(t), oldText(t->text), setText(newText)
    {
        Redo();
    }
    QString GetName() const override { return QStringLiteral("Set text"); }
    void Undo() override { text->SetText(oldText); }
    void Redo() override { text->SetText(setText); }
    // Together with GetNewText this tells which text was changed and to what; the tests of joined
    // and separate steps vary just these two.
    Shape* GetEditedText() const override { return text; }
    QString GetNewText() const override { return setText; }

private:
    // Not owned: the record leaves the shape to the document or to the record that deletes it.
    TextShape* text;
    QString oldText;
    QString setText;
};

TEST_F(UndoDeleteShapesTest, LockedShapeStaysAndUndoRestoresPlacesAndSelection)
{
    Shape* a = Add("A");
    Shape* b = Add("B");
    Shape* c = Add("C");
    Shape* d = Add("D");
    b->locked = 1;
    // The selection order differs from the drawing order on purpose. Undo must bring back D,A,B,C,
    // not A,B,C,D.
    selection.SetSelection({d, a, b, c});
    TakeEvents();

    auto record = std::make_unique<UndoDeleteShapes>(QVector<Shape*>{d, a, b}, false);
    EXPECT_EQ(record->GetName(), "Delete selection");
    list().Push(std::move(record));
    // B was in the deleted set but is locked, so it stays in the document and stays selected.
    EXPECT_EQ(Order(), "B,C");
    EXPECT_EQ(Selected(), "B,C");
    EXPECT_FALSE(a->selected);
    EXPECT_EQ(TakeEvents(), "1013,1010,1015,1001,1007");

    list().Undo();
    EXPECT_EQ(Order(), "A,B,C,D");
    EXPECT_EQ(Selected(), "D,A,B,C");
    EXPECT_TRUE(a->selected && d->selected);

    EXPECT_EQ(UndoDeleteShapes({c}, true).GetName(), "Cut selection");
}

TEST_F(UndoDeleteShapesTest, LastSourceTakesItsArrayAlongAndUndoPutsBothBack)
{
    // The array before and after its source in the drawing order.
    for (bool arrayFirst : {true, false}) {
        SCOPED_TRACE(arrayFirst);
        ResetDocument();
        ArrayShape* array = nullptr;
        if (arrayFirst)
            array = Add<ArrayShape>("V");
        Shape* a = Add("A");
        Shape* s = Add("S");
        Add("Z");
        if (!arrayFirst)
            array = Add<ArrayShape>("V");
        // Two sources, so that deleting S leaves the array with A to repeat. Deleting A then takes
        // its last source, and the array goes as well.
        array->AddSources({s, a});
        const QString order = Order();
        const std::string before = TakeSnapshot();

        list().Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{s}, false));
        EXPECT_EQ(Order(), arrayFirst ? "V,A,Z" : "A,Z,V");
        list().Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{a}, false));
        EXPECT_EQ(Order(), "Z");
        EXPECT_EQ(a->arrayOwner, nullptr);

        list().Undo();
        // The first Undo brings back A and the array together, at their old places in the drawing
        // order; the second brings back S as a source.
        EXPECT_EQ(Order(), arrayFirst ? "V,A,Z" : "A,Z,V");
        list().Undo();
        EXPECT_EQ(Order(), order);
        EXPECT_EQ(TakeSnapshot(), before);
        EXPECT_EQ(s->arrayOwner, array);
    }
}

TEST_F(UndoDeleteShapesTest, DeletingTheArrayAndItsSourceTogetherRestoresBoth)
{
    for (bool arrayListedFirst : {true, false}) {
        SCOPED_TRACE(arrayListedFirst);
        ResetDocument();
        Shape* s = Add("S");
        auto* array = Add<ArrayShape>("V");
        array->AddSources({s});
        const std::string before = TakeSnapshot();
        // The array is listed before or after its source, as neither order may make the record
        // take out or restore the array twice.
        const QVector<Shape*> shapes = arrayListedFirst ? QVector<Shape*>{array, s} : QVector<Shape*>{s, array};
        list().Push(std::make_unique<UndoDeleteShapes>(shapes, false));
        EXPECT_EQ(Order(), "");
        list().Undo();
        EXPECT_EQ(TakeSnapshot(), before);
        list().Redo();
        EXPECT_EQ(Order(), "");
    }
}

TEST_F(UndoDeleteShapesTest, DeletingTheFollowedPathUnlinksTheTextAndUndoLinksIt)
{
    Scene sc = BuildScene();
    list().Push(std::make_unique<UndoDeleteShapes>(sc.path));
    // The link is held by the text, the path and the document. Deletion has to clear it on the
    // text and in the document, and Undo has to set every part again, or the two shapes would
    // disagree.
    EXPECT_EQ(sc.text->followPath, nullptr);
    EXPECT_FALSE(sc.text->usesOther);
    EXPECT_EQ(doc().GetLinkedShape(sc.text), nullptr);

    list().Undo();
    EXPECT_EQ(sc.text->followPath, sc.path);
    EXPECT_TRUE(sc.text->usesOther && sc.path->usedByOther);
    EXPECT_EQ(sc.path->usedBy, sc.text);
    EXPECT_EQ(doc().GetLinkedShape(sc.text), sc.path);
}

TEST_F(UndoDeleteShapesTest, DeletingATextJustClearedIsOneStepThatBringsBackItsString)
{
    auto* text = Add<TextShape>("T");
    text->SetText(QStringLiteral("Hello"));
    // Blanks count as cleared. Deleting the same text right afterwards joins both into one step,
    // so Undo goes straight to "Hello" and not to the blanks in between.
    list().Push(std::make_unique<FakeTextString>(text, QStringLiteral("  ")));
    EXPECT_EQ(text->text, "  ");
    list().Push(std::make_unique<UndoDeleteShapes>(text));
    EXPECT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(list().GetUndoName(), "Delete selection");

    list().Undo();
    EXPECT_EQ(Order(), "T");
    EXPECT_EQ(text->text, "Hello");
    EXPECT_FALSE(list().CanUndo());
}

TEST_F(UndoDeleteShapesTest, OtherStringChangesStayTheirOwnStep)
{
    auto* text = Add<TextShape>("T");
    auto* other = Add<TextShape>("U");
    text->SetText(QStringLiteral("Hello"));
    struct Case
    {
        TextShape* edited;
        QString newText;
    };
    // A string that is not empty, and the clearing of a text not deleted.
    for (const Case& c : {Case{text, QStringLiteral("x")}, Case{other, QString()}}) {
        list().Push(std::make_unique<FakeTextString>(c.edited, c.newText));
        list().Push(std::make_unique<UndoDeleteShapes>(text));
        EXPECT_EQ(list().GetUndoCount(), 2);
        list().Undo();
        list().Undo();
        // Empties the list, so that the next case counts its two steps from zero.
        list().Clear();
    }
    EXPECT_EQ(text->text, "Hello");
}

TEST_F(UndoDeleteShapesTest, ListDestroyedAfterApplyOrUndoFreesEverything)
{
    // The array that loses its last source goes out with it and must be
    // freed with the record.
    ExpectCleanTeardown([this] { BuildScene(); },
                        [this] {
                            // Looked up by name when the lambda runs, since the shapes do not
                            // exist until the scene has been built.
                            return std::make_unique<UndoDeleteShapes>(
                                QVector<Shape*>{Named("S"), Named("P"), Named("C")}, false);
                        });
}

} // namespace
