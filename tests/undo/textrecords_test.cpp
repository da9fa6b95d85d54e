/*
 * Checks the undo records that change texts, polygon sides, corner radii and bar codes. A property
 * record writes its value as soon as it is constructed, so it is built at the moment the change
 * should happen and then handed to the list, which may fold it into the record before it. Undo and
 * redo then run through the list, or undo on the record itself, and the shape's fields are
 * compared. TakeEvents empties the event log, so an expected string covers what was sent since the
 * last call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "document/barcodeshape.h"
#include "document/polygonshape.h"
#include "foundation/recentfontservice.h"
#include "shaperecordfixture.h"
#include "undo/undobakevariabletext.h"
#include "undo/undochangebarcodesettings.h"
#include "undo/undochangepolygonsides.h"
#include "undo/undochangerectcornerradius.h"
#include "undo/undochangetextbend.h"
#include "undo/undochangetextproperty.h"
#include "undo/undochangetextstring.h"
#include "undo/undoedittextshape.h"

namespace {

using UndoTextRecordTest = ShapeRecordFixture;
using P = UndoChangeTextProperty;

// The second push folds into the first, so the surviving record has to undo to the heights from
// before the first one: 1, 2 and 3, not 5. Former values are kept per text, because one shared
// value could not bring back three heights.
TEST_F(UndoTextRecordTest, HeightChangesOfTheSameTextsFoldAndUndoGivesEachItsOwnHeight)
{
    TextShape* a = Add<TextShape>("A");
    TextShape* b = Add<TextShape>("B");
    TextShape* c = Add<TextShape>("C");
    a->height = 1.0f;
    b->height = 2.0f;
    c->height = 3.0f;
    const QVector<TextShape*> texts{a, b, c};
    list().Push(std::make_unique<P>(texts, 5.0f, P::Height));
    EXPECT_EQ(TakeEvents(), "1012,1006,1001,1007");
    list().Push(std::make_unique<P>(texts, 7.0f, P::Height));
    EXPECT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(list().GetUndoName(), "Set text height");
    EXPECT_EQ(c->height, 7.0f);
    list().Undo();
    EXPECT_EQ(a->height, 1.0f);
    EXPECT_EQ(b->height, 2.0f);
    EXPECT_EQ(c->height, 3.0f);
    list().Redo();
    EXPECT_EQ(a->height, 7.0f);
}

// Which successive handle and text records fold into one step.
TEST_F(UndoTextRecordTest, MergeTable)
{
    TextShape* a = Add<TextShape>("A");
    TextShape* b = Add<TextShape>("B");
    PolygonShape* poly = Add<PolygonShape>("P", 5.0f, 5.0f, 4);
    PolygonShape* poly2 = Add<PolygonShape>("Q", 5.0f, 5.0f, 4);
    RectShape* rect = Add<RectShape>("R", 5.0f, 5.0f, 0.0f);
    using Push = std::function<void()>;
    auto push = [this](std::unique_ptr<UndoNode> r) { list().Push(std::move(r)); };
    // These helpers return a closure and build nothing yet: a record must be made when its case
    // runs, after the list is cleared and after the case's first record. The arguments are
    // captured by copy because the helper's parameters are gone when the closure is called; push
    // is a local that lives until the test ends.
    auto height = [&](QVector<TextShape*> l, float v) { return [&, l, v] { push(std::make_unique<P>(l, v, int(P::Height))); }; };
    auto spacing = [&](QVector<TextShape*> l) { return [&, l] { push(std::make_unique<P>(l, 2.0f, int(P::LetterSpacing))); }; };
    auto font = [&](QVector<TextShape*> l, QString f) { return [&, l, f] { push(std::make_unique<P>(l, KXFont(0, f))); }; };
    auto bold = [&](QVector<TextShape*> l, bool v) { return [&, l, v] { push(std::make_unique<P>(l, v, int(P::Bold))); }; };
    auto align = [&](QVector<TextShape*> l, qint32 v) { return [&, l, v] { push(std::make_unique<P>(l, v, int(P::AlignH))); }; };
    auto bend = [&](TextShape* t, float v) { return [&, t, v] { push(std::make_unique<UndoChangeTextBend>(t, true, v, 0.0f)); }; };
    auto sides = [&](PolygonShape* p, int n) { return [&, p, n] { push(std::make_unique<UndoChangePolygonSides>(p, n)); }; };
    auto radius = [&](float r) { return [&, r] { push(std::make_unique<UndoChangeRectCornerRadius>(rect, r)); }; };
    struct Case
    {
        const char* what;
        Push first;
        Push second;
        int steps;
    };
    // Folding needs the same property and the same texts in the same order: A,B followed by B,A
    // stays two steps. Height, font, bend, sides and radius fold here, while bold and horizontal
    // alignment stay apart even for the same text.
    const Case cases[] = {
        {"height, same texts", height({a, b}, 4), height({a, b}, 5), 1},
        {"font, same texts", font({a}, "X"), font({a}, "Y"), 1},
        {"height then spacing", height({a, b}, 4), spacing({a, b}), 2},
        {"height of A,B then A", height({a, b}, 4), height({a}, 5), 2},
        {"height of A,B then B,A", height({a, b}, 4), height({b, a}, 5), 2},
        {"bold twice", bold({a}, true), bold({a}, false), 2},
        {"H-align twice", align({a}, 1), align({a}, 2), 2},
        {"bend, same text", bend(a, 10), bend(a, 20), 1},
        {"bend, another text", bend(a, 10), bend(b, 20), 2},
        {"sides, same polygon", sides(poly, 5), sides(poly, 6), 1},
        {"sides, another polygon", sides(poly, 5), sides(poly2, 6), 2},
        {"radius, same rectangle", radius(1), radius(2), 1},
        {"sides then radius", sides(poly, 5), radius(2), 2},
        {"radius then bend", radius(1), bend(a, 3), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the records without undoing them, so shapes carry values over from earlier cases;
        // that does not matter here because only the step count is compared.
        list().Clear();
        c.first();
        c.second();
        EXPECT_EQ(list().GetUndoCount(), c.steps);
    }
}

// The bend record names one text, so folding the two pushes would lose the former bend of A or B.
TEST_F(UndoTextRecordTest, BendingTwoTextsKeepsTwoStepsEachWithItsOwnFormerBend)
{
    TextShape* a = Add<TextShape>("A");
    TextShape* b = Add<TextShape>("B");
    a->bendX = 11.0f;
    b->bendX = 22.0f;
    list().Push(std::make_unique<UndoChangeTextBend>(a, true, 50.0f, 1.0f));
    list().Push(std::make_unique<UndoChangeTextBend>(b, true, 60.0f, 2.0f));
    ASSERT_EQ(list().GetUndoCount(), 2);
    list().Undo();
    EXPECT_EQ(b->bendX, 22.0f);
    EXPECT_FALSE(b->bend);
    EXPECT_EQ(a->bendX, 50.0f);
    list().Undo();
    EXPECT_EQ(a->bendX, 11.0f);
}

// 4 becomes 5, 6 and 7 in three pushes, and each newer record takes over the former value of the
// one it folds with, so one undo goes from 7 straight to 4.
TEST_F(UndoTextRecordTest, DraggedSidesMakeOneStepAndUndoReturnsToTheSidesBeforeTheDrag)
{
    PolygonShape* poly = Add<PolygonShape>("P", 5.0f, 5.0f, 4);
    for (int n : {5, 6, 7})
        list().Push(std::make_unique<UndoChangePolygonSides>(poly, n));
    EXPECT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(list().GetUndoName(), "Set polygon sides");
    // The five ids repeat three times: a push that folds still sends its full set, although only
    // one step remains.
    EXPECT_EQ(TakeEvents(), "1012,1014,1006,1001,1007,1012,1014,1006,1001,1007,1012,1014,1006,1001,1007");
    EXPECT_EQ(poly->sides, 7);
    list().Undo();
    EXPECT_EQ(poly->sides, 4);
}

// The name is chosen from the value being set, not from the former one: radius 0 gives "Clear"
// although the rectangle starts at 2, and a false bend flag gives "Clear" even with amounts of 1.
// The records are temporaries that are never pushed.
TEST_F(UndoTextRecordTest, NamesFollowTheNewValue)
{
    RectShape* rect = Add("R", 5.0f, 5.0f, 2.0f);
    TextShape* t = Add<TextShape>("T");
    EXPECT_EQ(UndoChangeRectCornerRadius(rect, 0.0f).GetName(), "Clear corner radius");
    EXPECT_EQ(UndoChangeRectCornerRadius(rect, 1.0f).GetName(), "Set corner radius");
    EXPECT_EQ(UndoChangeTextBend(t, true, 1, 1).GetName(), "Set text bend");
    EXPECT_EQ(UndoChangeTextBend(t, false, 1, 1).GetName(), "Clear text bend");
    EXPECT_EQ(UndoChangeTextString(t, "x").GetName(), "Edit Text");
    EXPECT_EQ(UndoEditTextShape(t, t).GetName(), "Edit Text Shape");
}

// Every property kind through its constructor: the name, the field written,
// and undo; a kind its constructor does not take changes nothing.
TEST_F(UndoTextRecordTest, PropertyKindTable)
{
    TextShape* t = Add<TextShape>("T");
    struct Case
    {
        // Only labels the trace; the number a constructor receives is the literal in make, so the
        // two have to be changed together.
        int kind;
        const char* name;
        // Deferred, because constructing the record already changes the text and each row first
        // needs a reset one.
        std::function<std::unique_ptr<P>()> make;
        std::function<bool()> written;
    };
    const QVector<TextShape*> l{t};
    const Case cases[] = {
        {0, "Set text font", [&] { return std::make_unique<P>(l, KXFont(0, "Serif X")); }, [&] { return t->font.FamilyName == "Serif X"; }},
        {1, "Set text height", [&] { return std::make_unique<P>(l, 9.5f, 1); }, [&] { return t->height == 9.5f; }},
        {2, "Set text spacing", [&] { return std::make_unique<P>(l, 9.5f, 2); }, [&] { return t->letterSpacing == 9.5f; }},
        {3, "Set line spacing", [&] { return std::make_unique<P>(l, 9.5f, 3); }, [&] { return t->lineSpacing == 9.5f; }},
        {4, "Set text H-align", [&] { return std::make_unique<P>(l, qint32(2), 4); }, [&] { return t->alignH == 2; }},
        {5, "Set text V-align", [&] { return std::make_unique<P>(l, qint32(2), 5); }, [&] { return t->alignV == 2; }},
        {6, "Set text bold", [&] { return std::make_unique<P>(l, true, 6); }, [&] { return t->bold; }},
        {7, "Set text italic", [&] { return std::make_unique<P>(l, true, 7); }, [&] { return t->italic; }},
        {8, "Set text auto-weld", [&] { return std::make_unique<P>(l, false, 8); }, [&] { return !t->weld; }},
        {9, "Set text bend distort", [&] { return std::make_unique<P>(l, true, 9); }, [&] { return t->bendDistort; }},
        {10, "Set text force upper case", [&] { return std::make_unique<P>(l, true, 10); }, [&] { return t->forceCase; }},
        {11, "Set text evaluation type", [&] { return std::make_unique<P>(l, qint32(2), 11); }, [&] { return t->variableMode == 2; }},
        {12, "Set text variable offset", [&] { return std::make_unique<P>(l, qint32(2), 12); }, [&] { return t->variableOffset == 2; }},
        {13, "Set text Right-to-Left", [&] { return std::make_unique<P>(l, true, 13); }, [&] { return t->rightToLeft; }},
        {14, "", [&] { return std::make_unique<P>(l, true, 14); }, [&] { return false; }},
        // Kinds given to a constructor of another value kind.
        {1, "Set text height", [&] { return std::make_unique<P>(l, true, 1); }, [&] { return false; }},
        {6, "Set text bold", [&] { return std::make_unique<P>(l, 9.5f, 6); }, [&] { return false; }},
        {4, "Set text H-align", [&] { return std::make_unique<P>(l, true, 4); }, [&] { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto fresh = std::make_unique<TextShape>();
        // Every row starts from default values, so a value written by an earlier row cannot make
        // this one pass. The new values differ from the defaults, which is why weld is set to
        // false.
        t->CopyFrom(*fresh);
        auto record = c.make();
        EXPECT_EQ(record->GetName(), c.name);
        // A record given a kind its constructor does not take holds no shapes, so an empty list
        // means no change is expected: a bool with kind 1 is still named "Set text height" but
        // writes nothing. Kind 14 has no name and counts as no change whatever its shapes.
        const bool changes = QString(c.name).isEmpty() ? false : !record->GetShapes().isEmpty();
        EXPECT_EQ(c.written(), changes);
        record->Undo();
        EXPECT_FALSE(c.written());
        EXPECT_EQ(t->height, fresh->height);
        EXPECT_EQ(t->bold, fresh->bold);
        EXPECT_EQ(t->weld, fresh->weld);
    }
}

class RecordingFonts : public RecentFontService
{
public:
    void QueueRecentFont(const KXFont& font) override { queued.append(font.FamilyName); }
    QStringList queued;
};

// Constructing the record is what queues the font, so no push is needed. What decides is whether
// state.recentFonts is set at that moment: "Mono A" comes before the service is installed, "Mono
// B" after.
TEST_F(UndoTextRecordTest, AFontChangeQueuesTheFontOnlyWithAMainWindow)
{
    TextShape* t = Add<TextShape>("T");
    UndoChangeTextProperty withoutWindow({t}, KXFont(0, "Mono A"));
    RecordingFonts fonts;
    state.recentFonts = &fonts;
    UndoChangeTextProperty withWindow({t}, KXFont(0, "Mono B"));
    // The service is a local, so the pointer in the state is cleared before it goes out of scope.
    state.recentFonts = nullptr;
    EXPECT_EQ(fonts.queued, QStringList{"Mono B"});
}

TEST_F(UndoTextRecordTest, EditTextShapeSwapsTheWholeState)
{
    TextShape* t = Add<TextShape>("T");
    t->SetText("old");
    t->height = 4.0f;
    TextShape edited;
    edited.CopyFrom(*t);
    edited.SetText("new");
    edited.height = 8.0f;
    edited.bold = true;
    list().Push(std::make_unique<UndoEditTextShape>(t, &edited));
    // 1001 comes twice: once from the edit itself and once from the push, which ends with 1007.
    EXPECT_EQ(TakeEvents(), "1013,1010,1001,1001,1007");
    EXPECT_EQ(t->text, "new");
    EXPECT_TRUE(t->bold);
    list().Undo();
    EXPECT_EQ(t->text, "old");
    EXPECT_EQ(t->height, 4.0f);
    EXPECT_FALSE(t->bold);
    list().Redo();
    EXPECT_EQ(t->height, 8.0f);
}

TEST_F(UndoTextRecordTest, TextStringAndBarCodeSettingsRoundTrip)
{
    TextShape* t = Add<TextShape>("T");
    t->SetText("before");
    // The tab in the new string becomes a space when the text is set.
    list().Push(std::make_unique<UndoChangeTextString>(t, "after\tx"));
    EXPECT_EQ(t->text, "after x");
    list().Undo();
    EXPECT_EQ(t->text, "before");

    BarCodeShape* code = Add<BarCodeShape>("B", 10.0f, 10.0f);
    code->data = "123";
    BarCodeSettingsBlock settings;
    settings.barcodeType = 20;
    settings.option1 = 3;
    settings.showText = false;
    // Discards what the steps above sent, so that the next string holds the bar code change alone.
    TakeEvents();
    list().Push(std::make_unique<UndoChangeBarCodeSettings>(code, "ABC", 2, 5, settings));
    EXPECT_EQ(TakeEvents(), "1012,1001,1007");
    EXPECT_EQ(list().GetUndoName(), "Edit BarCode Settings");
    EXPECT_EQ(code->data, "ABC");
    EXPECT_EQ(code->variableMode, 2);
    EXPECT_EQ(code->variableOffset, 5);
    EXPECT_EQ(code->barcodeType, 20);
    EXPECT_FALSE(code->showText);
    list().Undo();
    EXPECT_EQ(code->data, "123");
    EXPECT_EQ(code->variableMode, 0);
    // 58 and -1 were not set in this test: they are the values the shape was created with, which
    // undo must bring back.
    EXPECT_EQ(code->barcodeType, 58);
    EXPECT_EQ(code->option1, -1);
    EXPECT_TRUE(code->showText);
}

// Of the three shapes only the bar code has a variable mode set. Baking replaces its data with the
// evaluated result, here "dd" with offset 41 giving "41", and sets the mode to 0; the fixed text
// keeps its string.
TEST_F(UndoTextRecordTest, BakingChangesOnlyWhatEvaluatesSomething)
{
    TextShape* plain = Add<TextShape>("T");
    plain->SetText("fixed");
    BarCodeShape* serial = Add<BarCodeShape>("S", 5.0f, 5.0f);
    serial->variableMode = 3;
    serial->variableOffset = 41;
    serial->data = "dd";
    RectShape* other = Add("R", 1.0f, 1.0f);
    list().Push(std::make_unique<UndoBakeVariableText>(QVector<Shape*>{plain, serial, other}));
    EXPECT_EQ(list().GetUndoName(), "Bake Variable Text");
    EXPECT_EQ(plain->text, "fixed");
    EXPECT_EQ(serial->data, "41");
    EXPECT_EQ(serial->variableMode, 0);
    EXPECT_FALSE(state.VariableTextEnabled);
    list().Undo();
    EXPECT_EQ(serial->data, "dd");
    EXPECT_EQ(serial->variableMode, 3);
}

// Compares the bytes, because == would accept 0.0 for -0.0 and reject a NaN that was restored
// exactly.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The handle records are undone and redone on every drag update: twenty
// cycles leave exactly the values of the first.
TEST_F(UndoTextRecordTest, HandleRecordsUndoAndRedoExactly)
{
    // The fractions used here have no exact float form, so a record that undid by subtracting a
    // difference could drift from cycle to cycle; the former and new values must be stored and put
    // back as they were.
    PolygonShape* poly = Add<PolygonShape>("P", 5.0f, 5.0f, 4);
    RectShape* rect = Add("R", 5.0f, 5.0f, 0.3f);
    TextShape* text = Add<TextShape>("T");
    text->bendX = 0.1f;
    text->bendY = -0.7f;
    // The group makes the three records one step, so each Undo and Redo in the loop covers all of
    // them.
    list().BeginGroup();
    list().Push(std::make_unique<UndoChangePolygonSides>(poly, 9));
    list().Push(std::make_unique<UndoChangeRectCornerRadius>(rect, 1.0f / 3.0f));
    list().Push(std::make_unique<UndoChangeTextBend>(text, true, 1.0f / 7.0f, 3.3f));
    list().EndGroup();
    for (int i = 0; i < 20; ++i) {
        list().Undo();
        ASSERT_EQ(poly->sides, 4);
        ASSERT_TRUE(SameBits(rect->cornerRadius, 0.3f));
        ASSERT_TRUE(SameBits(text->bendX, 0.1f));
        ASSERT_TRUE(SameBits(text->bendY, -0.7f));
        ASSERT_FALSE(text->bend);
        list().Redo();
        ASSERT_EQ(poly->sides, 9);
        ASSERT_TRUE(SameBits(rect->cornerRadius, 1.0f / 3.0f));
        ASSERT_TRUE(SameBits(text->bendX, 1.0f / 7.0f));
        ASSERT_TRUE(SameBits(text->bendY, 3.3f));
        ASSERT_TRUE(text->bend);
    }
}

} // namespace
