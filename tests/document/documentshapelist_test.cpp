/*
 * Checks the document's list of top-level shapes: its order, its neighbour links, who owns a shape
 * after it is added or removed, and the use counts kept on layers. Adding takes ownership and
 * removing hands it back, so the tests keep plain pointers for comparing.
 */
#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "shapetestsupport.h"

namespace {

template <class T, class... Args>
T* AddTo(Document& doc, Args&&... args)
{
    auto shape = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = shape.get();
    doc.AddShape(std::move(shape), false);
    return raw;
}

TEST(DocumentShapeList, ShapeListKeepsDrawingOrderAndCountsNestedShapes)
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
    // The terms are a, the group itself, its three direct children and the two paths in the inner
    // group, 7 in all: a group counts as well as its content.
    EXPECT_EQ(doc.CountShapes(), 1 + 1 + 3 + 2);
    EXPECT_TRUE(doc.modified);

    auto taken = std::make_unique<RectShape>(2, 2);
    Shape* b = taken.get();
    // A null insertion point means the front of the list, below a.
    doc.InsertShapeAfter(std::move(taken), false, nullptr);
    EXPECT_EQ(doc.GetFirstShape(), b);
    EXPECT_EQ(b->Next(), a);
    EXPECT_EQ(doc.GetLastShape(), group);

    EXPECT_TRUE(doc.ContainsShape(a));
    EXPECT_FALSE(doc.ContainsShape(inner));
    EXPECT_FALSE(doc.ContainsShape(nullptr));
    EXPECT_EQ(doc.RemoveShape(inner, false), nullptr) << "not a top-level shape";

    // out keeps the removed shape alive, so a can still be passed to the calls below although the
    // document no longer holds it.
    std::unique_ptr<Shape> out = doc.RemoveShape(a, false);
    EXPECT_EQ(out.get(), a);
    EXPECT_FALSE(doc.ContainsShape(a));
    EXPECT_EQ(doc.RemoveShape(a, false), nullptr);
    EXPECT_EQ(b->Next(), group);
    // An insertion point that is not in the document puts the shape on top.
    doc.InsertShapeAfter(std::make_unique<RectShape>(1, 1), false, a);
    EXPECT_EQ(doc.GetLastShape()->Prev(), group);
}

TEST(DocumentShapeList, RemovingAndAddingWithCountsLeavesLayerUseCountsAsTheyWere)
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
    // Cleared so that the mark checked below can only come from the removal.
    layer.changed = false;

    std::unique_ptr<Shape> out = doc.RemoveShape(s, true);
    EXPECT_EQ(layer.useCount, 0);
    EXPECT_TRUE(layer.changed);
    doc.AddShape(std::move(out), true);
    EXPECT_EQ(layer.useCount, 1);
    EXPECT_EQ(entry.useCount, 1);
}

} // namespace
