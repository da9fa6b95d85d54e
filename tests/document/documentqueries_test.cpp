/*
 * Checks what a Document answers about its shapes: which ones a point or rectangle catches,
 * whether variable text reaches the output, and what a refresh rebuilds. The hit tests share one
 * scene of named shapes at known places; each table row runs its queries, and the resulting
 * pointers are turned into a string such as "R2,R1", so order is tested along with content. The
 * variable text tests build their own documents, and the refresh test compares refreshed shapes
 * with newly made ones.
 */
#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "shapetestsupport.h"
#include "text/fontregistry.h"
#include "text/variabletextsettings.h"

namespace {

void Place(Shape* shape, float cx, float cy, CutSetting* layer)
{
    shape->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)));
    shape->layer = layer;
}

// A pointer missing from the map prints as "?", so a group member returned in place of its group
// would show up in the comparison. An empty list gives an empty string, the tables' way of writing
// no hits.
std::string QueryNames(const QVector<Shape*>& shapes, const QMap<Shape*, QString>& names)
{
    QStringList out;
    for (Shape* s : shapes)
        out << names.value(s, "?");
    return out.join(',').toStdString();
}

// Bottom to top: R1 (-10..10 square), R2 (-5..15 across R1), an image over
// both, a group of a visible and a hidden member, a shape on a hidden layer
// and a locked one.
struct HitScene {
    // The layers are declared ahead of doc and so are destroyed after it; the shapes hold only
    // their addresses, which stay valid as long as the document exists.
    CutSetting visible;
    CutSetting hidden;
    Document doc;
    QMap<Shape*, QString> names;

    HitScene()
    {
        hidden.hide = true;
        Add("R1", std::make_unique<RectShape>(10, 10), 0, 0, &visible);
        Add("R2", std::make_unique<RectShape>(10, 10), 5, 0, &visible);
        Add("Img", std::make_unique<BitmapShape>(2, 2), 8, -5, &visible);
        auto group = std::make_unique<GroupShape>();
        // The visible member spans x 48 to 52, the hidden one 58 to 62. Neither is entered in
        // names, since the queries are expected to report the group.
        group->AddChild(MakeRect(50, 0, &visible), false);
        group->AddChild(MakeRect(60, 0, &hidden), false);
        names[group.get()] = "G";
        doc.AddShape(std::move(group), false);
        Add("H", std::make_unique<RectShape>(2, 2), 100, 0, &hidden);
        Shape* locked = Add("L", std::make_unique<RectShape>(2, 2), 0, 50, &visible);
        locked->locked = 1;
    }
    static std::unique_ptr<RectShape> MakeRect(float cx, float cy, CutSetting* layer)
    {
        auto r = std::make_unique<RectShape>(2, 2);
        Place(r.get(), cx, cy, layer);
        return r;
    }
    template <class T>
    Shape* Add(const char* name, std::unique_ptr<T> s, float cx, float cy, CutSetting* layer)
    {
        Shape* raw = s.get();
        Place(raw, cx, cy, layer);
        names[raw] = name;
        doc.AddShape(std::move(s), false);
        return raw;
    }
};

} // namespace

// ---- point and rectangle hits ---------------------------------------------------

TEST(DocumentQueries, ShapesAtPointTopmostFirstThroughGroupsAndLayers)
{
    HitScene scene;
    struct Case {
        Point2 p;
        float tolerance;
        bool includeHidden;
        bool stopAtFirst;
        const char* expected;
        const char* why;
    };
    // R1's left edge is at x = -10: the point at -10.4 is 0.4 away and hits with tolerance 0.5,
    // the one at -10.6 is 0.6 away and misses. The image's centre (8, -5) lies 2 away from the
    // nearest rectangle edge, so only the image can answer there.
    const Case cases[] = {
        {{-5, 10}, 0.5f, false, false, "R2,R1", "on both top edges: topmost first"},
        {{-5, 10}, 0.5f, false, true, "R2", "stop at first: the upper one only"},
        {{8, -5}, 0.5f, false, false, "Img", "images are solid; the rectangles' insides are not"},
        {{0, 0}, 0.5f, false, false, "", "deep inside both rectangles"},
        {{-10.4f, 0}, 0.5f, false, false, "R1", "within the tolerance of an edge"},
        {{-10.6f, 0}, 0.5f, false, false, "", "beyond the tolerance"},
        {{52, 0}, 0.5f, false, false, "G", "a group answers for its member"},
        {{62, 0}, 0.5f, false, false, "", "a member on a hidden layer"},
        {{62, 0}, 0.5f, true, false, "G", "hidden member when asked"},
        {{102, 0}, 0.5f, false, false, "", "a shape on a hidden layer"},
        {{102, 0}, 0.5f, true, true, "H", "hidden shape when asked"},
        {{2, 50}, 0.5f, false, true, "L", "locked shapes are hit; the tools decide about them"},
    };
    for (const Case& c : cases) {
        QVector<Shape*> out;
        const bool any = scene.doc.GetShapesAtPoint(c.p, c.tolerance, out, c.includeHidden, c.stopAtFirst);
        EXPECT_EQ(QueryNames(out, scene.names), c.expected) << c.why;
        EXPECT_EQ(any, !out.isEmpty()) << c.why;
    }

    // The list is appended to, never cleared: a filled list answers true.
    QVector<Shape*> out{scene.doc.GetFirstShape()};
    // The table shows that nothing is hit at (0, 0), so the true answer comes from the entry
    // already in the list, and the size stays 1.
    EXPECT_TRUE(scene.doc.GetShapesAtPoint(Point2(0, 0), 0.5f, out, false, false));
    EXPECT_EQ(out.size(), 1);
}

// Results come bottom to top here, as in "R1,R2,Img", the reverse of the point query. In each row
// the crossing and touching lists agree and also contain whatever lies inside.
TEST(DocumentQueries, RectangleQueriesSeparateInsideCrossingAndTouching)
{
    HitScene scene;
    struct Case {
        Rect2 r;
        bool includeHidden;
        const char* inside;
        const char* crossing;
        const char* touching;
        const char* why;
    };
    // Rect2 takes a corner and a size: Rect2(-12, -12, 24, 24) reaches from -12 to 12 and holds R1
    // but not R2, which runs on to 15. Rect2(57, -1, 2, 2) cuts the hidden member's left edge at x
    // = 58. In the last row the rectangle starts at x = 2, exactly where L ends, and that already
    // counts as crossing.
    const Case cases[] = {
        {Rect2(-12, -12, 24, 24), false, "R1,Img", "R1,R2,Img", "R1,R2,Img", "R1 inside, R2 crossing"},
        {Rect2(-2, -2, 4, 4), false, "", "", "", "within both outlines, touching no edge"},
        {Rect2(40, -10, 30, 20), false, "G", "G", "G", "the group inside, through its visible member"},
        {Rect2(57, -1, 2, 2), false, "", "", "", "across the hidden member's edge"},
        {Rect2(57, -1, 2, 2), true, "", "G", "G", "the same, hidden included"},
        {Rect2(95, -5, 10, 10), false, "", "", "", "around the hidden shape"},
        {Rect2(95, -5, 10, 10), true, "H", "H", "H", "the same, hidden included"},
        {Rect2(2, 49, 3, 2), false, "", "L", "L", "meeting the right edge of L's bounds"},
    };
    for (const Case& c : cases) {
        QVector<Shape*> inside, crossing, touching;
        scene.doc.GetShapesInsideRect(c.r, inside, c.includeHidden);
        const bool anyCrossing = scene.doc.GetShapesCrossingRect(c.r, crossing, c.includeHidden);
        const bool anyTouching = scene.doc.GetShapesTouchingRect(c.r, touching, c.includeHidden);
        EXPECT_EQ(QueryNames(inside, scene.names), c.inside) << c.why;
        EXPECT_EQ(QueryNames(crossing, scene.names), c.crossing) << c.why;
        EXPECT_EQ(QueryNames(touching, scene.names), c.touching) << c.why;
        EXPECT_EQ(anyCrossing, !crossing.isEmpty()) << c.why;
        EXPECT_EQ(anyTouching, !touching.isEmpty()) << c.why;
    }
}

// ---- variable text ---------------------------------------------------------------------

TEST(DocumentQueries, OutputVariableTextIsFoundAtAnyDepthOnOutputLayersOnly)
{
    struct Case {
        int textMode;
        int barcodeMode;
        bool textLayerOutputs;
        bool barcodeLayerOutputs;
        bool expected;
        const char* why;
    };
    // The text sits at the top level, the barcode two groups deep. In the third row the barcode's
    // layer outputs but its mode is 0, so only the text could make the answer true, and its layer
    // is off.
    const Case cases[] = {
        {0, 0, true, true, false, "nothing variable"},
        {1, 0, true, true, true, "a variable text on an output layer"},
        {1, 0, false, true, false, "a variable text on a layer that does not output"},
        {0, 2, true, true, true, "a variable barcode inside nested groups"},
        {0, 2, true, false, false, "that barcode on a layer that does not output"},
    };
    for (const Case& c : cases) {
        CutSetting textLayer, barcodeLayer;
        textLayer.doOutput = c.textLayerOutputs;
        barcodeLayer.doOutput = c.barcodeLayerOutputs;
        Document doc;
        auto text = std::make_unique<TextShape>();
        text->variableMode = c.textMode;
        text->layer = &textLayer;
        doc.AddShape(std::move(text), false);
        auto outer = std::make_unique<GroupShape>();
        auto* inner = AddTo<GroupShape>(*outer);
        auto* barcode = AddTo<BarCodeShape>(*inner, 5.0f, 5.0f);
        barcode->variableMode = c.barcodeMode;
        barcode->layer = &barcodeLayer;
        doc.AddShape(std::move(outer), false);
        EXPECT_EQ(doc.HasOutputVariableText(), c.expected) << c.why;
    }
}

// Changes the text and the serial number behind the shapes' backs, refreshes once, and compares
// each variable shape with an oracle newly built from the same values. The plain text gets the
// same new string and serves as the control.
TEST(DocumentQueries, RefreshRebuildsOnlyVariableTextAndBarcodesAtOnce)
{
    AppState state;
    state.variableText = MakeOwned<VariableTextSettings>();
    state.variableText->Current = 7;
    CutSetting layer;
    Document doc;

    auto makeText = [&](int mode) {
        auto t = std::make_unique<TextShape>();
        t->font = FontRegistry::GetTTFFont("DejaVu Sans");
        t->height = 10.0f;
        t->SetText("AB");
        t->variableMode = mode;
        t->layer = &layer;
        return t;
    };
    auto makeSerial = [&] {
        auto b = std::make_unique<BarCodeShape>(30.0f, 30.0f);
        b->barcodeType = 20; // a linear symbol: its height follows its length
        b->variableMode = 2;
        b->layer = &layer;
        return b;
    };
    TextShape* variable = makeText(1).release();
    doc.AddShape(std::unique_ptr<Shape>(variable), false);
    TextShape* plain = makeText(0).release();
    doc.AddShape(std::unique_ptr<Shape>(plain), false);
    auto group = std::make_unique<GroupShape>();
    auto serial = makeSerial();
    BarCodeShape* barcode = serial.get();
    group->AddChild(std::move(serial), false);
    doc.AddShape(std::move(group), false);

    // Builds the outlines from the old values and clears the change marks, so that a mark found on
    // the texts later can be credited to the refresh.
    for (Shape* s : doc.CollectShapes(false)) {
        s->GetPath();
        s->ClearChanged();
    }
    const Rect2 before = plain->GetPath()->GetPathBounds();

    // The values change underneath (a longer text, the next serial) without
    // anyone marking the shapes.
    variable->text = plain->text = "ABCDEF";
    state.variableText->Current = 123456789;
    doc.RefreshVariableText();

    auto oracleText = makeText(1);
    oracleText->SetText("ABCDEF");
    // Asked before any further GetPath call on this shape, because that call could build the
    // outline itself and hide a missing rebuild.
    EXPECT_FALSE(variable->HasCacheBits(Shape::OutlineStale)) << "rebuilt at once, while the values hold";
    EXPECT_TRUE(variable->changed);
    EXPECT_EQ(variable->GetPath()->prims.Size(), oracleText->GetPath()->prims.Size());
    EXPECT_NEAR(variable->GetBounds().w, oracleText->GetBounds().w, 1e-3);

    auto oracleCode = makeSerial();
    EXPECT_TRUE(barcode->changed) << "a variable barcode inside a group";
    EXPECT_EQ(barcode->GetPath()->prims.Size(), oracleCode->GetPath()->prims.Size());
    EXPECT_FLOAT_EQ(barcode->halfHeight, oracleCode->halfHeight);

    EXPECT_FALSE(plain->changed) << "a text without variables is left alone";
    // plain now holds "ABCDEF", yet its outline must still have the width measured for "AB".
    EXPECT_NEAR(plain->GetPath()->GetPathBounds().w, before.w, 1e-6);
}
