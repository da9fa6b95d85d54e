/*
 * Checks what scaling shapes does to their sizes, transforms, tabs and array grids, and that undo
 * gives the old values back. Building an UndoScaleShapes record already applies the scale, so some
 * tests check the shapes without pushing the record and others push it to drive undo and redo
 * through the list. The scale goes into a shape's own size fields where the angle allows it and
 * into its transform otherwise. Outlines are therefore compared by world corners, and exactness by
 * raw bytes of the changed fields.
 */
#include <gtest/gtest.h>

#include <QtMath>
#include <algorithm>
#include <cstring>

#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "shaperecordfixture.h"
#include "undo/undoscaleshapes.h"

namespace {

using UndoScaleShapesTest = ShapeRecordFixture;

// The four world corners of a rectangle, sorted, for comparing outlines
// independently of how size and transform share the scale.
std::vector<std::pair<float, float>> Corners(const RectShape* r)
{
    std::vector<std::pair<float, float>> out;
    for (const Point2 c : {Point2(r->halfWidth, r->halfHeight), Point2(-r->halfWidth, r->halfHeight),
                           Point2(-r->halfWidth, -r->halfHeight), Point2(r->halfWidth, -r->halfHeight)}) {
        const Point2 p = r->transform.Map(c);
        // Rounding to three decimals absorbs float noise, since the same outline reached through
        // sizes or through a transform can differ in its last bits. The sort that follows is
        // needed because a flip sends the corners to each other's places.
        out.emplace_back(std::round(p.x * 1000.0f) / 1000.0f, std::round(p.y * 1000.0f) / 1000.0f);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The scale acts along the world axes. At 0 or 90 degrees these match the sides of the rectangle,
// so the half sizes can take it. At 45 degrees an uneven scale would skew the shape, which half
// sizes cannot express, so the transform takes it whole.
TEST_F(UndoScaleShapesTest, RectanglesAtRightAnglesKeepTheirParametersOthersTakeTheScale)
{
    struct Case
    {
        float degrees;
        Point2 scale;
        bool resized;
        float halfWidth;
        float halfHeight;
    };
    // At 90 degrees a scale of (2, 1) stretches the side that lies along world x, which is the
    // height: 2 becomes 4 and the half width stays 4. Flips leave the sizes positive, so the
    // mirroring has to sit in the transform. A uniform (2, 2) gives 8 and 4 even at 45 degrees.
    const Case cases[] = {
        {0, {2, 1}, true, 8, 2},     {0, {-1, 1}, true, 4, 2},  {0, {1, -1}, true, 4, 2},
        {0, {2, 2}, true, 8, 4},     {90, {2, 1}, true, 4, 4},  {90, {-1, 1}, true, 4, 2},
        {90, {1, -1}, true, 4, 2},   {90, {2, 2}, true, 8, 4},  {45, {2, 1}, false, 4, 2},
        {45, {-1, 1}, false, 4, 2},  {45, {1, -1}, false, 4, 2}, {45, {2, 2}, true, 8, 4},
    };
    const Point2 centre(1.0f, -3.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 deg, (%2, %3)").arg(c.degrees).arg(c.scale.x).arg(c.scale.y).toStdString());
        ResetDocument();
        RectShape* r = Add("R", 4.0f, 2.0f, 0.5f);
        r->SetTransform(Placement(qDegreesToRadians(c.degrees), 10.0f, 5.0f));
        const Matrix2x3 before = r->transform;
        // Where the corners must end up: the old corners scaled about the centre.
        RectShape expected(4.0f, 2.0f);
        // The centre is moved to the origin, the scale applied and the centre moved back; another
        // order would scale about the wrong point. With (2, 1) the placement x of 10 goes to 9, 18
        // and then 19, while y stays 5.
        Matrix2x3 m = before;
        m.Translate(-centre);
        m.ScaleXY(c.scale.x, c.scale.y);
        m.Translate(centre);
        expected.transform = m;

        list().Push(std::make_unique<UndoScaleShapes>(QVector<Shape*>{r}, c.scale, centre));
        EXPECT_EQ(r->halfWidth, c.halfWidth);
        EXPECT_EQ(r->halfHeight, c.halfHeight);
        // The corner radius is a parameter the scale leaves alone, even when both sides double.
        EXPECT_EQ(r->cornerRadius, 0.5f);
        EXPECT_EQ(Corners(r), Corners(&expected));
        // The transform equals the full matrix just where the sizes took nothing. For resized
        // shapes part of the scale sits in the sizes, so the corner comparison above has to stand
        // in for this check.
        if (!c.resized) {
            EXPECT_EQ(r->transform, m);
        }
        list().Undo();
        EXPECT_EQ(r->halfWidth, 4.0f);
        EXPECT_EQ(r->halfHeight, 2.0f);
        EXPECT_EQ(r->transform, before);
    }
}

// The record is never pushed: its constructor alone has to flip the shape. Mirroring about x = 0
// turns m11 from 1 to -1 and dx from 10 to -10, and leaves m22 at 1.
TEST_F(UndoScaleShapesTest, AFlipAtRightAnglesNegatesOneColumn)
{
    RectShape* r = Add("R", 4.0f, 2.0f);
    r->SetTransform(Placement(0.0f, 10.0f, 5.0f));
    UndoScaleShapes flip(QVector<Shape*>{r}, Point2(-1, 1), Point2(0, 0));
    EXPECT_EQ(r->transform.m11, -1.0f);
    EXPECT_EQ(r->transform.m22, 1.0f);
    EXPECT_EQ(r->transform.dx, -10.0f);
    EXPECT_EQ(flip.GetName(), "Scale Selection");
}

TEST_F(UndoScaleShapesTest, ABentTextScaledTwiceAsLargeAndBack)
{
    TextShape* t = Add<TextShape>("T");
    t->height = 3.3f;
    t->bend = true;
    t->bendX = 40.0f;
    t->bendY = -1.5f;
    t->SetTransform(Placement(0.3f, 2.0f, 2.0f));
    list().Push(std::make_unique<UndoScaleShapes>(QVector<Shape*>{t}, Point2(2, 2), Point2(0, 0)));
    EXPECT_EQ(TakeEvents(), "1014,1006,1001,1007");
    // Height and both bend offsets double along with the text: 3.3 to 6.6, 40 to 80 and -1.5 to
    // -3. After undo the old numbers are compared exactly, with no tolerance.
    EXPECT_FLOAT_EQ(t->height, 6.6f);
    EXPECT_EQ(t->bendX, 80.0f);
    EXPECT_EQ(t->bendY, -3.0f);
    list().Undo();
    EXPECT_EQ(t->height, 3.3f);
    EXPECT_EQ(t->bendX, 40.0f);
    EXPECT_EQ(t->bendY, -1.5f);
}

// Undo cannot work by dividing by the scale: the height is 0 after the scale, and 0 / 0 is NaN,
// which equals nothing. The old height and bend have to come back from stored values.
TEST_F(UndoScaleShapesTest, AScaleOfZeroIsUndoneWithoutNaN)
{
    TextShape* t = Add<TextShape>("T");
    t->height = 3.0f;
    t->bend = true;
    t->bendX = 40.0f;
    UndoScaleShapes record(QVector<Shape*>{t}, Point2(0, 0), Point2(0, 0));
    EXPECT_EQ(t->height, 0.0f);
    record.Undo();
    EXPECT_EQ(t->height, 3.0f);
    EXPECT_EQ(t->bendX, 40.0f);
}

// A flip about (5, 5) leaves the transform and height of a text on a path as they were, while a
// uniform scale of 2 takes its height from 2 to 4. Both records apply on construction and neither
// is undone, so the second starts from what the first left.
TEST_F(UndoScaleShapesTest, ATextOnAPathMovesOnlyWithAUniformScale)
{
    PathShape* path = Add<PathShape>("P");
    TextShape* t = Add<TextShape>("T");
    t->followPath = path;
    t->usesOther = 1;
    t->height = 2.0f;
    const Matrix2x3 before = t->transform;
    UndoScaleShapes flip(QVector<Shape*>{t}, Point2(-1, 1), Point2(5, 5));
    EXPECT_EQ(t->transform, before);
    EXPECT_EQ(t->height, 2.0f);
    UndoScaleShapes grow(QVector<Shape*>{t}, Point2(2, 2), Point2(5, 5));
    EXPECT_EQ(t->height, 4.0f);
}

TEST_F(UndoScaleShapesTest, FlippingEverySourceOfAnArrayMirrorsItsGrid)
{
    struct Case
    {
        const char* what;
        Point2 scale;
        bool allSources;
        bool colReverse;
        float rowShift;
        bool rowReverse;
        float colShift;
    };
    // A horizontal flip of all sources reverses the column direction and negates rowShift, 2 to
    // -2; a vertical one reverses the rows and negates colShift, 3 to -3. Flipping one source of
    // two, or scaling evenly, leaves the grid alone.
    const Case cases[] = {
        {"horizontal, all", {-1, 1}, true, true, -2.0f, false, 3.0f},
        {"vertical, all", {1, -1}, true, false, 2.0f, true, -3.0f},
        {"horizontal, some", {-1, 1}, false, false, 2.0f, false, 3.0f},
        {"uniform, all", {2, 2}, true, false, 2.0f, false, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetDocument();
        ArrayShape* array = Add<ArrayShape>("Arr");
        Shape* a = Add("A", 1.0f, 1.0f);
        Shape* b = Add("B", 1.0f, 1.0f);
        array->AddSources({a, b});
        array->grid.rowShift = 2.0f;
        array->grid.colShift = 3.0f;
        // The array itself is not passed to the record, which has to find its grid through the
        // sources.
        QVector<Shape*> flipped{a};
        if (c.allSources)
            flipped.append(b);
        list().Push(std::make_unique<UndoScaleShapes>(flipped, c.scale, Point2(0, 0)));
        EXPECT_EQ(array->grid.colReverseDir, c.colReverse);
        EXPECT_EQ(array->grid.rowShift, c.rowShift);
        EXPECT_EQ(array->grid.rowReverseDir, c.rowReverse);
        EXPECT_EQ(array->grid.colShift, c.colShift);
        list().Undo();
        EXPECT_FALSE(array->grid.colReverseDir);
        EXPECT_FALSE(array->grid.rowReverseDir);
        EXPECT_EQ(array->grid.rowShift, 2.0f);
        EXPECT_EQ(array->grid.colShift, 3.0f);
    }
}

TEST_F(UndoScaleShapesTest, UndoGivesManualTabsTheListRecordedRightAfterTheScale)
{
    RectShape* r = Add("R", 4.0f, 2.0f);
    r->SetTabs({Point2(4, 0)}, true);
    list().Push(std::make_unique<UndoScaleShapes>(QVector<Shape*>{r}, Point2(2, 1), Point2(0, 0)));
    // This edit bypasses the undo list, so the record knows nothing of it. Undo must put back the
    // whole stored list of one tab; scaling the present two tabs back would keep the wrong ones.
    r->SetTabs({Point2(1, 2), Point2(-1, 2)}, true);  // edited after the scale
    list().Undo();
    EXPECT_EQ(r->tabs, QVector<Point2>{Point2(4, 0)});
    EXPECT_EQ(r->halfWidth, 4.0f);
}

TEST_F(UndoScaleShapesTest, LockedShapesStay)
{
    RectShape* r = Add("R", 4.0f, 2.0f);
    r->locked = 1;
    // Unlocked, this rectangle would grow to a half width of 12 and its origin would move to (-2,
    // -2), so both checks below would notice a lock that is ignored.
    UndoScaleShapes record(QVector<Shape*>{r}, Point2(3, 3), Point2(1, 1));
    EXPECT_EQ(r->halfWidth, 4.0f);
    EXPECT_TRUE(r->transform.IsIdentity());
}

// Everything a scale changes, as raw bytes.
QByteArray Snapshot(const QVector<Shape*>& shapes, ArrayShape* array)
{
    QByteArray out;
    // Comparing bytes is stricter than comparing floats: even 0 and -0 differ here. A field that a
    // scale starts to change must be added below, or the exactness test will not see it.
    auto put = [&out](const void* p, int n) { out.append(static_cast<const char*>(p), n); };
    for (Shape* s : shapes) {
        put(&s->transform, sizeof s->transform);
        for (const Point2& t : s->tabs)
            put(&t, sizeof t);
        switch (s->GetType()) {
        case ShapeType::Rect:
            put(&static_cast<RectShape*>(s)->halfWidth, 4);
            put(&static_cast<RectShape*>(s)->halfHeight, 4);
            break;
        case ShapeType::Ellipse:
            put(&static_cast<EllipseShape*>(s)->rx, 4);
            put(&static_cast<EllipseShape*>(s)->ry, 4);
            break;
        case ShapeType::Polygon:
            put(&static_cast<PolygonShape*>(s)->rx, 4);
            put(&static_cast<PolygonShape*>(s)->ry, 4);
            break;
        case ShapeType::Text: {
            auto* t = static_cast<TextShape*>(s);
            put(&t->height, 4);
            put(&t->bendX, 4);
            put(&t->bendY, 4);
            break;
        }
        // Other types, such as the path, add just their transform and tabs from above.
        default:
            break;
        }
    }
    const GridArray& g = array->grid;
    put(&g.colShift, 4);
    put(&g.rowShift, 4);
    out.append(char(g.colReverseDir));
    out.append(char(g.rowReverseDir));
    return out;
}

TEST_F(UndoScaleShapesTest, RepeatedUndoRedoIsExact)
{
    // Uneven, mirrored and uniform scales are covered, because they take different routes through
    // sizes, transforms and the grid.
    const Point2 scales[] = {{1.37f, 0.71f}, {-1, 1}, {1, -1}, {1.1f, 1.1f}, {0.3f, 0.3f}};
    for (const Point2 scale : scales) {
        SCOPED_TRACE(QString("(%1, %2)").arg(scale.x).arg(scale.y).toStdString());
        ResetDocument();
        ArrayShape* array = Add<ArrayShape>("Arr");
        RectShape* level = Add("R0", 4.1f, 2.3f, 0.7f);
        level->SetTransform(Placement(0.0f, 10.3f, -5.7f));
        level->SetTabs({Point2(4.1f, 0.3f)}, true);
        RectShape* tilted = Add("R45", 4.1f, 2.3f);
        tilted->SetTransform(Placement(qDegreesToRadians(45.0f), 1.9f, 2.2f));
        auto* ellipse = Add<EllipseShape>("E", 3.3f, 1.7f);
        ellipse->SetTransform(Placement(qDegreesToRadians(90.0f), -7.1f, 0.1f));
        auto* polygon = Add<PolygonShape>("Pg", 2.9f, 2.9f, 7);
        polygon->SetTransform(Placement(0.0f, 0.37f, 0.11f));
        auto* text = Add<TextShape>("T");
        text->height = 3.7f;
        text->bend = true;
        text->bendX = 33.3f;
        text->bendY = -0.9f;
        auto* path = Add<PathShape>("P");
        path->SetTransform(Placement(0.2f, 1.0f, 1.0f));
        // Both sources are also in the scaled list, so the two flips reach the grid fields of the
        // snapshot as well.
        array->AddSources({level, tilted});
        array->grid.rowShift = 0.3f;
        array->grid.colShift = -1.7f;
        const QVector<Shape*> shapes{level, tilted, ellipse, polygon, text, path};

        const QByteArray before = Snapshot(shapes, array);
        list().Push(std::make_unique<UndoScaleShapes>(shapes, scale, Point2(0.77f, -2.31f)));
        const QByteArray after = Snapshot(shapes, array);
        // Without this check a scale that did nothing would pass every cycle below.
        ASSERT_NE(before, after);
        // Undo and redo that multiply and divide could drift by a rounding error per cycle; twenty
        // exact matches rule that out for these values. ASSERT ends the test at the first
        // mismatch, so the cycle number shown is where the drift began.
        for (int i = 0; i < 20; ++i) {
            list().Undo();
            ASSERT_EQ(Snapshot(shapes, array), before) << "cycle " << i;
            list().Redo();
            ASSERT_EQ(Snapshot(shapes, array), after) << "cycle " << i;
        }
    }
}

} // namespace
