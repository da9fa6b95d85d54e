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

namespace {

TEST(ShapeProperties, CommonPropertiesStoreAndAnswerByType)
{
    RectShape shape(1, 1);
    qint32 i = 99;
    float f = 99.0f;
    EXPECT_TRUE(shape.SetIntProperty(0, -5));
    EXPECT_TRUE(shape.GetIntProperty(0, i));
    EXPECT_EQ(i, -5);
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
    EXPECT_FALSE(shape.SetIntProperty(3, 1));
    EXPECT_FALSE(shape.GetFloatProperty(-1, f));
}

} // namespace

namespace {

struct Kind {
    const char* name;
    std::function<std::unique_ptr<Shape>()> make;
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
};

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
            EXPECT_EQ(info.name, k.own.value(i - 3)) << i;
        }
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
    EXPECT_EQ(model.powerScale, 1.0f);
    EXPECT_FALSE(model.locked);
}

TEST(ShapeProperties, ToolLayerWithholdsCutOrderAndPower)
{
    auto tool = LayerOfType(CutType::Tool);
    auto line = LayerOfType(CutType::Line);
    RectShape rect(5, 3);
    ShapePropertyInfo info;
    rect.layer = tool.get();
    EXPECT_FALSE(rect.GetPropertyInfo(0, info));
    EXPECT_FALSE(rect.GetPropertyInfo(1, info));
    EXPECT_TRUE(rect.GetPropertyInfo(2, info));
    EXPECT_TRUE(rect.GetPropertyInfo(3, info));
    rect.layer = line.get();
    EXPECT_TRUE(rect.GetPropertyInfo(0, info));
    EXPECT_TRUE(rect.GetPropertyInfo(1, info));
}

TEST(ShapeProperties, RectangleSizesAndCornerRadius)
{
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
    EXPECT_TRUE(rect.SetFloatProperty(3, 10.0f));
    EXPECT_EQ(rect.cornerRadius, 4.0f);
    EXPECT_EQ(rect.halfWidth, 5.0f);
    const Rect2 b = rect.GetBounds();
    EXPECT_FLOAT_EQ(b.w, 10.0f);
    EXPECT_FLOAT_EQ(b.h, 4.0f);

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
    EXPECT_TRUE(ellipse.SetFloatProperty(3, 30.0f));
    EXPECT_TRUE(ellipse.SetFloatProperty(4, 12.0f));
    EXPECT_EQ(ellipse.rx, 15.0f);
    EXPECT_EQ(ellipse.ry, 6.0f);
    EXPECT_NEAR(ellipse.GetBounds().w, 30.0f, 1e-3f);
    EXPECT_NEAR(ellipse.GetBounds().h, 12.0f, 1e-3f);

    PolygonShape polygon(5, 5, 6);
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
    EXPECT_EQ(rect.GetPath()->GetBounds().w, 10.0f);
    rect.SetFloatProperty(3, 20.0f);
    EXPECT_FLOAT_EQ(rect.GetPath()->GetBounds().w, 20.0f);
}

TEST(ShapeProperties, AllShapesHaveValue)
{
    auto a = std::make_unique<RectShape>(5, 3);
    auto b = std::make_unique<RectShape>(5, 3);
    auto e = std::make_unique<EllipseShape>(5, 3);
    EXPECT_TRUE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {}));
    a->powerScale = 0.5f;
    b->powerScale = 0.5f;
    EXPECT_TRUE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {a.get(), b.get()}));
    b->powerScale = 0.6f;
    EXPECT_FALSE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {a.get(), b.get()}));

    // Own properties: same kind and value on every shape.
    const auto width10 = ShapePropertyValue::FromFloat(10.0f, PropertyKind::Length);
    EXPECT_TRUE(AllShapesHavePropertyValue(3, width10, {a.get(), b.get(), e.get()}));
    EXPECT_FALSE(AllShapesHavePropertyValue(3, ShapePropertyValue::FromFloat(10.0f), {a.get()})) << "kind differs";
    EXPECT_FALSE(AllShapesHavePropertyValue(5, ShapePropertyValue::FromFloat(0.0f, PropertyKind::Length),
                                            {a.get(), e.get()}))
        << "the ellipse has no index 5";
    EXPECT_FALSE(AllShapesHavePropertyValue(3, ShapePropertyValue::FromFloat(NAN, PropertyKind::Length), {a.get()}));

    a->locked = true;
    EXPECT_TRUE(AllShapesHavePropertyValue(2, ShapePropertyValue::FromInt(7, PropertyKind::Bool), {a.get()}));
    EXPECT_FALSE(AllShapesHavePropertyValue(2, ShapePropertyValue::FromInt(7, PropertyKind::Bool), {a.get(), b.get()}));

    // A group answers for its members too.
    GroupShape group;
    group.powerScale = 0.5f;
    for (float scale : {0.5f, 0.5f, 0.6f}) {
        auto child = std::make_unique<RectShape>(1, 1);
        child->powerScale = scale;
        group.AddChild(std::move(child), false);
    }
    EXPECT_FALSE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {&group}));
    static_cast<Shape*>(group.LastChild())->powerScale = 0.5f;
    EXPECT_TRUE(AllShapesHavePropertyValue(1, ShapePropertyValue::FromFloat(50.0f), {&group}));
}
