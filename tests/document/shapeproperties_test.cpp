/*
 * Exercises the numbered property interface of shapes, where an index selects a value and typed
 * getters and setters report success as a bool. Indexes 0 to 2 are shared by the kinds in the
 * first table, and a kind's own properties start at 3. Two tables drive the broad checks: a row
 * builds a new shape and states what its descriptors, setters and fields must show. Other tests
 * cover layers that withhold properties, the stale flags a setter raises, and the comparison of
 * one value across several shapes and group members.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>

#include "document/arrayshape.h"
#include "document/barcodeshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/modelshape.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "document/shapepropertyinfo.h"
#include "document/shapepropertyvalue.h"
#include "document/sublayer.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "text/fontregistry.h"

namespace {

TEST(ShapeProperties, CommonPropertiesStoreAndAnswerByType)
{
    RectShape shape(1, 1);
    qint32 i = 99;
    float f = 99.0f;
    EXPECT_TRUE(shape.SetIntProperty(0, -5));
    EXPECT_TRUE(shape.GetIntProperty(0, i));
    EXPECT_EQ(i, -5);
    // The property is in percent while the field is a factor: 150 is stored as 1.5 and read back
    // as 150. The setter accepts it although the descriptor's maximum is 100.
    EXPECT_TRUE(shape.SetFloatProperty(1, 150.0f));
    EXPECT_FLOAT_EQ(shape.powerScale, 1.5f);
    EXPECT_TRUE(shape.GetIntProperty(1, i)) << "common index: true through either getter";
    EXPECT_EQ(i, -5) << "but only the getter of the property's type writes";
    EXPECT_TRUE(shape.GetFloatProperty(1, f));
    EXPECT_FLOAT_EQ(f, 150.0f);
    EXPECT_TRUE(shape.SetIntProperty(2, 7));
    EXPECT_TRUE(shape.locked);
    EXPECT_TRUE(shape.SetFloatProperty(2, 0.0f)) << "the float setter does not store a bool";
    EXPECT_TRUE(shape.locked);
    // Index 3 does exist on a rectangle, as its width. The call fails because own properties
    // refuse the wrong type, whereas the common ones above answer true. Index -1 below fails for
    // being out of range.
    EXPECT_FALSE(shape.SetIntProperty(3, 1));
    EXPECT_FALSE(shape.GetFloatProperty(-1, f));
}

} // namespace

namespace {

// One row per shape kind. The factory returns a new shape on every call, so a test can alter its
// shape without affecting later tests that walk the same table.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<Shape>()> make;
    // Includes the three common properties, so it must equal 3 plus the length of own; the bitmap
    // row has 3 + 6 = 9.
    int count;
    // Names of the descriptors from index 3 on, in order.
    QStringList own;
};

const Kind kKinds[] = {
    {"path", [] { return std::make_unique<PathShape>(); }, 3, {}},
    {"ellipse", [] { return std::make_unique<EllipseShape>(5, 3); }, 5, {"Width", "Height"}},
    {"rectangle", [] { return std::make_unique<RectShape>(5, 3); }, 6, {"Width", "Height", "Corner Radius"}},
    {"polygon", [] { return std::make_unique<PolygonShape>(5, 3, 6); }, 6, {"Width", "Height", "Sides"}},
    {"barcode", [] { return std::make_unique<BarCodeShape>(5, 3); }, 3, {}},
    {"group", [] { return std::make_unique<GroupShape>(); }, 3, {}},
    {"array", [] { return std::make_unique<ArrayShape>(); }, 3, {}},
    {"text", [] { return std::make_unique<TextShape>(); }, 6, {"Max Width", "Squeeze", "Ignore Empty Vars"}},
    {"bitmap", [] { return std::make_unique<BitmapShape>(5, 3); }, 9,
     {"Gamma", "Contrast", "Brightness", "Enhance Radius", "Enhance Amount", "Enhance denoise"}},
};

// Builds a layer with exactly one sub layer. The list is cleared first so that no sub layer from
// construction can influence the type the shape sees.
std::unique_ptr<CutSetting> LayerOfType(int type)
{
    auto s = std::make_unique<CutSetting>();
    s->subLayers.clear();
    SubLayer sub;
    sub.type = type;
    s->subLayers.append(sub);
    return s;
}

} // namespace

TEST(ShapeProperties, DescriptorsOfEveryKind)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        auto shape = k.make();
        EXPECT_EQ(shape->GetPropertyCount(), k.count);
        ShapePropertyInfo info;
        ASSERT_TRUE(shape->GetPropertyInfo(0, info));
        EXPECT_EQ(info.name, "Cut Order Priority");
        EXPECT_EQ(info.kind, PropertyKind::Int);
        // The range is not symmetric: the minimum lies one step further from zero than the
        // maximum.
        EXPECT_EQ(info.minimum.i, -2000000001);
        EXPECT_EQ(info.maximum.i, 2000000000);
        ASSERT_TRUE(shape->GetPropertyInfo(1, info));
        EXPECT_EQ(info.name, "Power Scale");
        EXPECT_EQ(info.kind, PropertyKind::Float);
        EXPECT_EQ(info.minimum.f, -1.0f);
        EXPECT_EQ(info.maximum.f, 100.0f);
        ASSERT_TRUE(shape->GetPropertyInfo(2, info));
        EXPECT_EQ(info.name, "Locked");
        EXPECT_EQ(info.kind, PropertyKind::Bool);
        for (int i = 3; i < k.count; ++i) {
            ASSERT_TRUE(shape->GetPropertyInfo(i, info)) << i;
            EXPECT_EQ(info.index, i);
            // QStringList::value returns an empty string for a position past the end, so a row
            // with too few names fails as a mismatch instead of reading out of bounds.
            EXPECT_EQ(info.name, k.own.value(i - 3)) << i;
        }
        // The count is the first invalid index. For kinds with a count of 3 this also proves that
        // index 3 is not answered.
        EXPECT_FALSE(shape->GetPropertyInfo(k.count, info));
        EXPECT_FALSE(shape->GetPropertyInfo(-1, info));
        float f = 0;
        qint32 n = 0;
        EXPECT_FALSE(shape->GetFloatProperty(k.count, f));
        EXPECT_FALSE(shape->GetIntProperty(k.count, n));
        EXPECT_FALSE(shape->SetFloatProperty(k.count, 1.0f));
        EXPECT_FALSE(shape->SetIntProperty(k.count, 1));
    }
}

TEST(ShapeProperties, CommonValuesOnEveryKind)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        auto shape = k.make();
        EXPECT_TRUE(shape->SetFloatProperty(1, 55.0f));
        EXPECT_FLOAT_EQ(shape->powerScale, 0.55f);
        float f = 0;
        EXPECT_TRUE(shape->GetFloatProperty(1, f));
        EXPECT_FLOAT_EQ(f, 55.0f);

        EXPECT_TRUE(shape->SetIntProperty(0, -7));
        qint32 n = 0;
        EXPECT_TRUE(shape->GetIntProperty(0, n));
        EXPECT_EQ(n, -7);

        // The value is reduced to a bool on storing, so 5 reads back as 1.
        EXPECT_TRUE(shape->SetIntProperty(2, 5));
        EXPECT_TRUE(shape->locked);
        EXPECT_TRUE(shape->GetIntProperty(2, n));
        EXPECT_EQ(n, 1);

        // The setter of the other type answers true but stores nothing.
        EXPECT_TRUE(shape->SetIntProperty(1, 10));
        EXPECT_FLOAT_EQ(shape->powerScale, 0.55f);
        EXPECT_TRUE(shape->SetFloatProperty(2, 0.0f));
        EXPECT_TRUE(shape->locked);
        // And the getter of the other type answers true but writes nothing.
        f = -123.0f;
        EXPECT_TRUE(shape->GetFloatProperty(0, f));
        EXPECT_EQ(f, -123.0f);
    }
}

// A model reports a count of 3 but refuses each of those indexes in every call. Callers therefore
// have to check the result of GetPropertyInfo and cannot take the count as the number of usable
// properties.
TEST(ShapeProperties, ModelShowsNone)
{
    ModelShape model;
    EXPECT_EQ(model.GetPropertyCount(), 3);
    ShapePropertyInfo info;
    float f = 0;
    qint32 n = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(model.GetPropertyInfo(i, info));
        EXPECT_FALSE(model.GetFloatProperty(i, f));
        EXPECT_FALSE(model.GetIntProperty(i, n));
        EXPECT_FALSE(model.SetFloatProperty(i, 50.0f));
        EXPECT_FALSE(model.SetIntProperty(i, 1));
    }
    // The refused setters must leave the fields at their initial values.
    EXPECT_EQ(model.powerScale, 1.0f);
    EXPECT_FALSE(model.locked);
}

TEST(ShapeProperties, ToolLayerWithholdsCutOrderAndPower)
{
    // The shapes below hold plain pointers to these layers. Both are declared outside the loop, so
    // they outlive each shape that points to them.
    auto tool = LayerOfType(CutType::Tool);
    auto line = LayerOfType(CutType::Line);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        auto shape = k.make();
        ShapePropertyInfo info;
        shape->layer = tool.get();
        // Withheld properties leave gaps and the rest are not renumbered: Locked stays at index 2
        // and own properties still begin at 3. Code that lists properties must skip a failed index
        // rather than stop there.
        EXPECT_FALSE(shape->GetPropertyInfo(0, info));
        EXPECT_FALSE(shape->GetPropertyInfo(1, info));
        EXPECT_TRUE(shape->GetPropertyInfo(2, info));
        EXPECT_EQ(shape->GetPropertyInfo(3, info), k.count > 3);
        shape->layer = line.get();
        EXPECT_TRUE(shape->GetPropertyInfo(0, info));
        EXPECT_TRUE(shape->GetPropertyInfo(1, info));
        shape->layer = nullptr;
    }
}

TEST(ShapeProperties, RectangleSizesAndCornerRadius)
{
    // The radius is limited by the shorter half side, and its sign survives. With half sides 5 and
    // 3, 20 becomes 3 and -20 becomes -3, while 2 and -1.5 are within the limit and stay as given.
    struct Case {
        float radius;
        float stored;
    } cases[] = {{20, 3}, {-20, -3}, {2, 2}, {-1.5f, -1.5f}, {0, 0}};
    for (const Case& c : cases) {
        RectShape rect(5, 3); // 10 x 6
        EXPECT_TRUE(rect.SetFloatProperty(5, c.radius));
        EXPECT_EQ(rect.cornerRadius, c.stored) << c.radius;
        float back = 0;
        EXPECT_TRUE(rect.GetFloatProperty(5, back));
        EXPECT_EQ(back, c.stored);
    }

    // A size change keeps the stored radius; the outline draws what fits.
    RectShape rect(5, 2, 4);
    // The radius of 4 given at construction is already above the shorter half side of 2. Writing
    // the width does not limit it again; that happens when the radius itself is set.
    EXPECT_TRUE(rect.SetFloatProperty(3, 10.0f));
    EXPECT_EQ(rect.cornerRadius, 4.0f);
    EXPECT_EQ(rect.halfWidth, 5.0f);
    const Rect2 b = rect.GetBounds();
    EXPECT_FLOAT_EQ(b.w, 10.0f);
    EXPECT_FLOAT_EQ(b.h, 4.0f);

    // The bounds were read above at height 4, so getting 8 afterwards shows that the setter makes
    // cached bounds stale.
    EXPECT_TRUE(rect.SetFloatProperty(4, 8.0f));
    float h = 0;
    EXPECT_TRUE(rect.GetFloatProperty(4, h));
    EXPECT_EQ(h, 8.0f);
    EXPECT_FLOAT_EQ(rect.GetBounds().h, 8.0f) << "the bounds follow the new size";
    qint32 n = 0;
    EXPECT_FALSE(rect.GetIntProperty(3, n));
    EXPECT_FALSE(rect.SetIntProperty(3, 1));
}

TEST(ShapeProperties, EllipseAndPolygonSizes)
{
    EllipseShape ellipse(5, 3);
    // Sizes are full extents while the fields are radii: 30 is stored as rx 15 and 12 as ry 6.
    EXPECT_TRUE(ellipse.SetFloatProperty(3, 30.0f));
    EXPECT_TRUE(ellipse.SetFloatProperty(4, 12.0f));
    EXPECT_EQ(ellipse.rx, 15.0f);
    EXPECT_EQ(ellipse.ry, 6.0f);
    EXPECT_NEAR(ellipse.GetBounds().w, 30.0f, 1e-3f);
    EXPECT_NEAR(ellipse.GetBounds().h, 12.0f, 1e-3f);

    PolygonShape polygon(5, 5, 6);
    // The value is beyond the descriptor's range of 3 to 40 and is stored unchanged. The outline
    // follows it with one primitive per side, 100 in all.
    EXPECT_TRUE(polygon.SetIntProperty(5, 100));
    EXPECT_EQ(polygon.sides, 100) << "the range is the editor's";
    qint32 n = 0;
    EXPECT_TRUE(polygon.GetIntProperty(5, n));
    EXPECT_EQ(n, 100);
    EXPECT_EQ(polygon.GetPath()->prims.Size(), 100);
    EXPECT_TRUE(polygon.SetFloatProperty(3, 4.0f));
    EXPECT_EQ(polygon.rx, 2.0f);
    float f = 0;
    EXPECT_FALSE(polygon.GetFloatProperty(5, f)) << "sides are an integer property";
    ShapePropertyInfo info;
    ASSERT_TRUE(polygon.GetPropertyInfo(5, info));
    EXPECT_EQ(info.minimum.i, 3);
    EXPECT_EQ(info.maximum.i, 40);
    ASSERT_TRUE(polygon.GetPropertyInfo(3, info));
    EXPECT_EQ(info.kind, PropertyKind::Length);
    EXPECT_EQ(info.maximum.f, FLT_MAX);
}

TEST(ShapeProperties, StoringMarksTheShapeChanged)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        auto shape = k.make();
        // Reading the bounds first lets the shape do its pending work; the flags are cleared after
        // that. Whatever is set later must then come from the setter, even for the power scale,
        // which has no effect on geometry here.
        shape->GetBounds();
        shape->ClearChanged();
        shape->ClearCacheBits(0xFF);
        EXPECT_TRUE(shape->SetFloatProperty(1, 40.0f));
        EXPECT_TRUE(shape->changed);
        EXPECT_TRUE(shape->HasCacheBits(Shape::OutlineStale));
        EXPECT_TRUE(shape->HasCacheBits(Shape::ClosedStale));
        EXPECT_TRUE(shape->HasCacheBits(Shape::BoundsStale));
    }
    // A size change reaches the outline a caller reads next.
    RectShape rect(5, 3);
    // This first read matters: it builds the outline at width 10, so the second read can return 20
    // only if the setter caused a rebuild.
    EXPECT_EQ(rect.GetPath()->GetBounds().w, 10.0f);
    rect.SetFloatProperty(3, 20.0f);
    EXPECT_FLOAT_EQ(rect.GetPath()->GetBounds().w, 20.0f);
}

TEST(ShapeProperties, AllShapesHaveValue)
{
    auto a = std::make_unique<RectShape>(5, 3);
    auto b = std::make_unique<RectShape>(5, 3);
    auto e = std::make_unique<EllipseShape>(5, 3);
    // With no shapes there is nothing to contradict the value, so the answer is true. A caller
    // that needs at least one shape has to check for that itself.
    EXPECT_TRUE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {}));
    a->powerScale = 0.5f;
    b->powerScale = 0.5f;
    EXPECT_TRUE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {a.get(), b.get()}));
    b->powerScale = 0.6f;
    EXPECT_FALSE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {a.get(), b.get()}));

    // Own properties: same kind and value on every shape.
    const auto width10 = ShapePropertyValue::FromFloat(10.0f, PropertyKind::Length);
    // Rectangle and ellipse both have Width at index 3, and a half width or radius of 5 gives 10
    // on each, so mixed kinds can agree.
    EXPECT_TRUE(AllShapesHavePropertyValue(3, width10, {a.get(), b.get(), e.get()}));
    EXPECT_FALSE(AllShapesHavePropertyValue(3, ShapePropertyValue::FromFloat(10.0f), {a.get()})) << "kind differs";
    EXPECT_FALSE(AllShapesHavePropertyValue(5, ShapePropertyValue::FromFloat(0.0f, PropertyKind::Length),
                                            {a.get(), e.get()}))
        << "the ellipse has no index 5";
    // NaN equals nothing, so the comparison comes out false.
    EXPECT_FALSE(AllShapesHavePropertyValue(3, ShapePropertyValue::FromFloat(NAN, PropertyKind::Length), {a.get()}));

    a->locked = true;
    // A Bool compares by truth and not by number: 7 matches a locked shape, which itself reads as
    // 1.
    EXPECT_TRUE(AllShapesHavePropertyValue(2, ShapePropertyValue::FromInt(7, PropertyKind::Bool), {a.get()}));
    EXPECT_FALSE(AllShapesHavePropertyValue(2, ShapePropertyValue::FromInt(7, PropertyKind::Bool), {a.get(), b.get()}));

    // A group answers for its members too.
    GroupShape group;
    group.powerScale = 0.5f;
    // The group and its first two children match, and only the last child differs at 60 percent.
    // The false result shows that the comparison goes through to the end of the children;
    // correcting that one child turns it true.
    for (float scale : {0.5f, 0.5f, 0.6f}) {
        auto child = std::make_unique<RectShape>(1, 1);
        child->powerScale = scale;
        group.AddChild(std::move(child), false);
    }
    EXPECT_FALSE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {&group}));
    static_cast<Shape*>(group.LastChild())->powerScale = 0.5f;
    EXPECT_TRUE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {&group}));
}

namespace {

// One own property of the text and image shapes: its descriptor, a value
// written through the setter of its kind, and the field that must hold it.
struct OwnProperty {
    const char* name;
    std::function<std::unique_ptr<Shape>()> make;
    int index;
    qint32 kind;
    float minimum, maximum, step; // the descriptor range as floats (Int rows: converted)
    // This is in the units the setter takes, while stored is in the units of the field. Contrast
    // 55 is held as 0.55, Enhance Amount 250 as 2.5, and Ignore Empty Vars 7 as 1.
    double set;
    // Reads the member directly, so a setter and getter that make the same mistake cannot hide it
    // from each other.
    std::function<double(const Shape&)> field;
    double stored;
};

// These casts are unchecked. They hold only while a row's field function uses the same shape type
// as its factory.
const TextShape& AsText(const Shape& s) { return static_cast<const TextShape&>(s); }
const BitmapShape& AsBitmap(const Shape& s) { return static_cast<const BitmapShape&>(s); }

std::unique_ptr<Shape> NewText() { return std::make_unique<TextShape>(); }
std::unique_ptr<Shape> NewBitmap() { return std::make_unique<BitmapShape>(5, 3); }

// Enhance denoise is written as 300, above its maximum of 255, to show that the setter leaves the
// range to the descriptor.
const OwnProperty kOwn[] = {
    {"Max Width", NewText, 3, PropertyKind::Length, 0, FLT_MAX, 1, 42.5,
     [](const Shape& s) { return double(AsText(s).maxWidth); }, 42.5},
    {"Squeeze", NewText, 4, PropertyKind::Bool, 0, FLT_MAX, 1, 0,
     [](const Shape& s) { return double(AsText(s).squeeze); }, 0},
    {"Ignore Empty Vars", NewText, 5, PropertyKind::Bool, 0, FLT_MAX, 1, 7,
     [](const Shape& s) { return double(AsText(s).ignoreEmptyVars); }, 1},
    {"Gamma", NewBitmap, 3, PropertyKind::Float, 0, FLT_MAX, 0.05f, 1.8,
     [](const Shape& s) { return double(AsBitmap(s).gamma); }, 1.8},
    {"Contrast", NewBitmap, 4, PropertyKind::Float, -100, 100, 1, 55,
     [](const Shape& s) { return double(AsBitmap(s).contrast); }, 0.55},
    {"Brightness", NewBitmap, 5, PropertyKind::Float, -100, 100, 1, -30,
     [](const Shape& s) { return double(AsBitmap(s).brightness); }, -0.3},
    {"Enhance Radius", NewBitmap, 6, PropertyKind::Int, 0, 100, 1, 12,
     [](const Shape& s) { return double(AsBitmap(s).enhanceRadius); }, 12},
    {"Enhance Amount", NewBitmap, 7, PropertyKind::Float, 0, 1500, 25, 250,
     [](const Shape& s) { return double(AsBitmap(s).enhanceAmount); }, 2.5},
    {"Enhance denoise", NewBitmap, 8, PropertyKind::Int, 0, 255, 1, 300,
     [](const Shape& s) { return double(AsBitmap(s).enhanceDenoise); }, 300},
};

} // namespace

TEST(ShapeProperties, TextAndImageValuesStoreAndReadBack)
{
    for (const OwnProperty& p : kOwn) {
        SCOPED_TRACE(p.name);
        auto shape = p.make();
        ShapePropertyInfo info;
        ASSERT_TRUE(shape->GetPropertyInfo(p.index, info));
        EXPECT_EQ(info.name, p.name);
        EXPECT_FALSE(info.toolTip.isEmpty());
        EXPECT_EQ(info.kind, p.kind);
        const bool isInt = p.kind == PropertyKind::Int;
        // Int ranges are integers; Float, Length and (for the text's check
        // boxes) Bool ranges carry float bit patterns.
        EXPECT_EQ(isInt ? float(info.minimum.i) : info.minimum.f, p.minimum);
        EXPECT_EQ(isInt ? float(info.maximum.i) : info.maximum.f, p.maximum);
        EXPECT_EQ(isInt ? float(info.step.i) : info.step.f, p.step);

        // Both start with a value no row produces, so a getter that refuses but still writes is
        // noticed.
        qint32 n = -99;
        float f = -99.0f;
        // The temporary value exists only to ask whether the kind is carried as a float. Length
        // and Float take the float path; Int and Bool take the other.
        if (ShapePropertyValue::FromInt(0, p.kind).IsFloat()) {
            ASSERT_TRUE(shape->SetFloatProperty(p.index, float(p.set)));
            EXPECT_NEAR(p.field(*shape), p.stored, 1e-6);
            ASSERT_TRUE(shape->GetFloatProperty(p.index, f));
            // Compared with a tolerance because values such as 1.8 have no exact float form and
            // percentages are scaled on the way in and out.
            EXPECT_NEAR(f, p.set, 1e-4);
            EXPECT_FALSE(shape->GetIntProperty(p.index, n));
            EXPECT_FALSE(shape->SetIntProperty(p.index, 1));
            EXPECT_EQ(n, -99) << "the other type neither reads nor writes";
        } else {
            ASSERT_TRUE(shape->SetIntProperty(p.index, qint32(p.set)));
            EXPECT_EQ(p.field(*shape), p.stored);
            ASSERT_TRUE(shape->GetIntProperty(p.index, n));
            EXPECT_EQ(n, qint32(p.stored));
            EXPECT_FALSE(shape->GetFloatProperty(p.index, f));
            EXPECT_FALSE(shape->SetFloatProperty(p.index, 1.0f));
            EXPECT_EQ(f, -99.0f) << "the other type neither reads nor writes";
        }
        EXPECT_NEAR(p.field(*shape), p.stored, 1e-6) << "a refused setter stores nothing";
    }
}

TEST(ShapeProperties, TextLayoutPropertiesRelayTheOutline)
{
    AppState state;
    TextShape t;
    t.font = FontRegistry::GetTTFFont("DejaVu Sans");
    t.height = 10.0f;
    t.SetText("WIDE TEXT");
    // Measured before a limit is set, as the reference for both width checks. The assertion below
    // makes sure the text is wide enough for halving it to be a clear change.
    const float natural = t.GetPath()->GetBounds().w;
    ASSERT_GT(natural, 20.0f);

    // Laying out the text above may have touched these flags, so they are cleared right before the
    // setter under test.
    t.ClearChanged();
    t.positionStale = false;
    t.ClearCacheBits(0xFF);
    ASSERT_TRUE(t.SetFloatProperty(3, natural / 2));
    EXPECT_TRUE(t.changed);
    EXPECT_TRUE(t.positionStale);
    for (quint8 bit : {Shape::OutlineStale, Shape::ClosedStale, Shape::BoundsStale, Shape::InverseStale})
        EXPECT_TRUE(t.HasCacheBits(bit)) << int(bit);
    EXPECT_NEAR(t.GetPath()->GetBounds().w, natural / 2, natural * 0.02f) << "the text squeezes into the limit";

    ASSERT_TRUE(t.SetFloatProperty(3, 0.0f));
    EXPECT_NEAR(t.GetPath()->GetBounds().w, natural, 1e-3f) << "zero is no limit";

    // Cleared again, since the Max Width changes already marked the outline stale and would hide a
    // squeeze setter that does nothing.
    t.ClearCacheBits(0xFF);
    t.ClearChanged();
    ASSERT_TRUE(t.SetIntProperty(4, 0));
    EXPECT_TRUE(t.HasCacheBits(Shape::OutlineStale));
    EXPECT_TRUE(t.changed);
}

TEST(ShapeProperties, ImagePropertiesMakeEveryProcessingStepStale)
{
    for (int index = 3; index < 9; ++index) {
        SCOPED_TRACE(index);
        BitmapShape b(5, 3);
        // The three processing flags are lowered by hand and lastBrightness gets a marker value,
        // so each change after the setter can be told apart.
        b.toneStale = b.enhanceStale = b.displayStale = false;
        b.lastBrightness = 0.25f;
        b.ClearChanged();
        b.ClearCacheBits(0xFF);
        ShapePropertyInfo info;
        ASSERT_TRUE(b.GetPropertyInfo(index, info));
        const bool isInt = info.kind == PropertyKind::Int;
        // The descriptor's kind selects the setter, because the wrong one would refuse. Indexes 6
        // and 8 are integers and reset lastBrightness to -1; 3, 4, 5 and 7 are floats and keep
        // 0.25.
        ASSERT_TRUE(isInt ? b.SetIntProperty(index, 4) : b.SetFloatProperty(index, 4.0f));
        EXPECT_TRUE(b.toneStale);
        EXPECT_TRUE(b.enhanceStale);
        EXPECT_TRUE(b.displayStale);
        EXPECT_TRUE(b.changed);
        EXPECT_TRUE(b.HasCacheBits(Shape::OutlineStale));
        EXPECT_TRUE(b.HasCacheBits(Shape::BoundsStale));
        // Only the enhancement's integer settings forget the last run's brightness.
        EXPECT_EQ(b.lastBrightness, isInt ? -1.0f : 0.25f);
    }
}

TEST(ShapeProperties, TextAndImageValuesCompareByKind)
{
    BitmapShape a(5, 3), b(5, 3);
    TextShape t;
    a.enhanceRadius = b.enhanceRadius = 3;
    EXPECT_TRUE(AllShapesHavePropertyValue(6, ShapePropertyValue::FromInt(3), {&a, &b}));
    b.enhanceRadius = 4;
    EXPECT_FALSE(AllShapesHavePropertyValue(6, ShapePropertyValue::FromInt(3), {&a, &b}));
    EXPECT_FALSE(AllShapesHavePropertyValue(6, ShapePropertyValue::FromInt(3, PropertyKind::Bool), {&a}))
        << "kind differs";

    // 0.55 times 100 need not be exactly 55 in float, so the test compares with the percentage the
    // getter returns instead of a literal.
    a.contrast = 0.55f;
    float percent = 0;
    ASSERT_TRUE(a.GetFloatProperty(4, percent));
    EXPECT_TRUE(AllShapesHavePropertyValue(4, ShapePropertyValue::FromFloat(percent), {&a}));

    t.squeeze = true;
    EXPECT_TRUE(AllShapesHavePropertyValue(4, ShapePropertyValue::FromInt(1, PropertyKind::Bool), {&t}));
    // Own indexes have a meaning only within one kind: 4 is Squeeze on a text but Contrast on an
    // image, so a mixed selection fails on the kind before values matter.
    EXPECT_FALSE(AllShapesHavePropertyValue(4, ShapePropertyValue::FromInt(1, PropertyKind::Bool), {&t, &a}))
        << "index 4 is the image's contrast, a float";
    EXPECT_FALSE(AllShapesHavePropertyValue(7, ShapePropertyValue::FromFloat(0.0f), {&a, &t}))
        << "the text has no index 7";
}
