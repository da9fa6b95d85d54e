/*
 * Covers the basic duties of a document: an ordered list of top-level shapes that it owns, layer
 * use counts, links between two shapes, and properties reached by index. Shapes go in and come out
 * as unique pointers, so the tests keep raw pointers to recognise them afterwards.
 */
#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "shapetestsupport.h"

namespace {

// The raw pointer is taken before the move, since the document owns the shape afterwards.
template <class T, class... Args>
T* AddTo(Document& doc, Args&&... args)
{
    auto shape = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = shape.get();
    doc.AddShape(std::move(shape), false);
    return raw;
}

TEST(Document, ShapeListKeepsDrawingOrderAndCountsNestedShapes)
{
    Document doc;
    EXPECT_EQ(doc.CountShapes(), 0);
    EXPECT_EQ(doc.GetFirstShape(), nullptr);
    EXPECT_EQ(doc.GetLastShape(), nullptr);
    EXPECT_FALSE(doc.modified);

    Shape* a = AddTo<RectShape>(doc, 1, 1);
    auto* group = AddTo<GroupShape>(doc);
    AddTo<RectShape>(*group, 1, 1);
    auto* inner = AddTo<GroupShape>(*group);
    AddTo<PathShape>(*inner);
    AddTo<PathShape>(*inner);
    AddTo<EllipseShape>(*group, 1, 1);
    // Two shapes at the top, three in the outer group and two in the inner one make 7. Groups
    // count as shapes themselves.
    EXPECT_EQ(doc.CountShapes(), 1 + 1 + 3 + 2);
    EXPECT_TRUE(doc.modified);

    auto taken = std::make_unique<RectShape>(2, 2);
    Shape* b = taken.get();
    // A null insertion point means the very bottom, so the new shape comes before the first one.
    doc.InsertShapeAfter(std::move(taken), false, nullptr);
    EXPECT_EQ(doc.GetFirstShape(), b);
    EXPECT_EQ(b->Next(), a);
    EXPECT_EQ(doc.GetLastShape(), group);

    EXPECT_TRUE(doc.ContainsShape(a));
    EXPECT_FALSE(doc.ContainsShape(inner));
    EXPECT_FALSE(doc.ContainsShape(nullptr));
    EXPECT_EQ(doc.RemoveShape(inner, false), nullptr) << "not a top-level shape";

    // The caller owns the removed shape. Keeping it in this variable leaves the pointer a valid
    // for the checks that follow.
    std::unique_ptr<Shape> out = doc.RemoveShape(a, false);
    EXPECT_EQ(out.get(), a);
    EXPECT_FALSE(doc.ContainsShape(a));
    EXPECT_EQ(doc.RemoveShape(a, false), nullptr);
    EXPECT_EQ(b->Next(), group);
    // An insertion point that is not in the document puts the shape on top.
    doc.InsertShapeAfter(std::make_unique<RectShape>(1, 1), false, a);
    EXPECT_EQ(doc.GetLastShape()->Prev(), group);
}

TEST(Document, RemovingAndAddingWithCountsLeavesLayerUseCountsAsTheyWere)
{
    CutSetting layer;
    LayerEntry entry;
    layer.SetLayerEntry(&entry);
    Document doc;
    auto shape = std::make_unique<RectShape>(1, 1);
    Shape* s = shape.get();
    s->layer = &layer;
    doc.AddShape(std::move(shape), true);
    EXPECT_EQ(layer.useCount, 1);
    // Adding may already have set the flag, so it is cleared to show that the removal sets it.
    layer.changed = false;

    std::unique_ptr<Shape> out = doc.RemoveShape(s, true);
    EXPECT_EQ(layer.useCount, 0);
    EXPECT_TRUE(layer.changed);
    doc.AddShape(std::move(out), true);
    EXPECT_EQ(layer.useCount, 1);
    // The count of the layer's entry moves together with that of the layer.
    EXPECT_EQ(entry.useCount, 1);
}

TEST(Document, LinksAreTwoWayAndRemovedTogether)
{
    Document doc;
    Shape* text = AddTo<TextShape>(doc);
    Shape* path = AddTo<PathShape>(doc);
    Shape* other = AddTo<PathShape>(doc);
    doc.LinkShapes(text, path);
    EXPECT_EQ(doc.GetLinkedShape(text), path);
    EXPECT_EQ(doc.GetLinkedShape(path), text);
    // Removing the link of an unlinked shape must leave the existing pair alone.
    doc.RemoveShapeLink(other);
    doc.RemoveShapeLink(path);
    EXPECT_EQ(doc.GetLinkedShape(text), nullptr);
    EXPECT_EQ(doc.GetLinkedShape(path), nullptr);
}

TEST(ShapeProperties, CommonPropertiesStoreAndAnswerByType)
{
    RectShape shape(1, 1);
    // Start values that no setter stores, so a getter that writes nothing can be told from one
    // that does.
    qint32 i = 99;
    float f = 99.0f;
    EXPECT_TRUE(shape.SetIntProperty(0, -5));
    EXPECT_TRUE(shape.GetIntProperty(0, i));
    EXPECT_EQ(i, -5);
    // The property is a percentage while the field is a factor: 150 is stored as 1.5 and read back
    // as 150.
    EXPECT_TRUE(shape.SetFloatProperty(1, 150.0f));
    EXPECT_FLOAT_EQ(shape.powerScale, 1.5f);
    EXPECT_TRUE(shape.GetIntProperty(1, i)) << "common index: true through either getter";
    EXPECT_EQ(i, -5) << "but only the getter of the property's type writes";
    EXPECT_TRUE(shape.GetFloatProperty(1, f));
    EXPECT_FLOAT_EQ(f, 150.0f);
    // Any non-zero integer sets the flag, here 7.
    EXPECT_TRUE(shape.SetIntProperty(2, 7));
    EXPECT_TRUE(shape.locked);
    EXPECT_TRUE(shape.SetFloatProperty(2, 0.0f)) << "the float setter does not store a bool";
    EXPECT_TRUE(shape.locked);
    // The common properties end at index 2, so 3 and -1 are refused.
    EXPECT_FALSE(shape.SetIntProperty(3, 1));
    EXPECT_FALSE(shape.GetFloatProperty(-1, f));
}

} // namespace
