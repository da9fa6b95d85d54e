/*
 * Checks the state a CutBuilder holds and what it owns: defaults, option bits, bounds, clearing
 * and removing entries. AdoptEntry takes over a shape and returns a raw pointer, which the tests
 * then put into lists such as shapes and pending or into the order graph. Those places only refer
 * to the shape, so deleting an entry must also clean up the graph.
 */
#include <gtest/gtest.h>

#include "document/shape.h"
#include "planning/cutbuilder.h"
#include "plantestsupport.h"

using plantest::Square;

TEST(PlanModelTest, NewBuilderIsEmptyAndQuiet)
{
    CutBuilder b;
    EXPECT_EQ(b.options, 0u);
    EXPECT_FALSE(b.aborted);
    EXPECT_FALSE(b.showOpenShapes);
    EXPECT_EQ(b.pauseSegmentTime, 0.0f);
    EXPECT_EQ(b.orderGraph.NodeCount(), 0);
    EXPECT_EQ(b.GetBounds(), Rect2(0, 0, 0, 0));
}

TEST(PlanModelTest, SetOptionSetsAndClearsBits)
{
    CutBuilder b;
    // 3 sets bits 1 and 2 in one call, and clearing 2 leaves 1. Later calls add to the bits
    // already set.
    b.SetOption(3, true);
    b.SetOption(2, false);
    EXPECT_EQ(b.options, 1u);
    b.SetOption(CutBuilder::RemoveOverlaps | CutBuilder::Preview, true);
    EXPECT_EQ(b.options, 1u | 128u | 1024u);
    b.SetOption(0xFFFFFFFFu, false);
    EXPECT_EQ(b.options, 0u);
}

TEST(PlanModelTest, BoundsSpanEveryEntry)
{
    CutBuilder b;
    b.shapes.append(b.AdoptEntry(Square(10, 20, 5)));
    EXPECT_EQ(b.GetBounds(), Rect2(10, 20, 5, 5));
    // A far entry that does not touch the origin: the union must not be
    // pulled towards (0, 0).
    b.shapes.append(b.AdoptEntry(Square(40, 30, 2)));
    // In x the squares cover 10 to 15 and 40 to 42, giving a width of 32; in y 20 to 25 and 30 to
    // 32, giving a height of 12.
    EXPECT_EQ(b.GetBounds(), Rect2(10, 20, 32, 12));
}

TEST(PlanModelTest, ClearDeletesWhatTheBuilderOwnsAndKeepsTheFlags)
{
    // The count is shared by all shapes in the process, so only differences from this start value
    // mean anything.
    const int liveBefore = Shape::LiveCount();
    CutBuilder b;
    b.options = 5;
    b.aborted = true;
    b.showOpenShapes = true;
    b.pauseSegmentTime = 0.1f;
    b.position = Point2(3, 4);
    b.direction = Point2(1, 0);

    Shape* planned = b.AdoptEntry(Square(0, 0, 1));
    b.shapes.append(planned);
    b.pending.append(b.AdoptEntry(Square(2, 0, 1)));
    b.pending.append(nullptr);
    b.finished.append(b.AdoptEntry(Square(4, 0, 1)));
    b.temporaries.push_back(Square(6, 0, 1));
    // Both copies have the same key, so they end up in one passCopies record with two shapes.
    b.AddPassCopy(planned, nullptr, Square(0, 0, 1));
    b.AddPassCopy(planned, nullptr, Square(0, 0, 1));
    b.settings.push_back(std::make_unique<CutSetting>());
    b.warnings.append(QStringLiteral("w"));
    b.sourceShapes.Insert(planned, nullptr);
    b.orderGraph.CreateNode(planned, 0);
    auto group = std::make_unique<LayerGroup>();
    // The map gets the raw pointer first, because group is null once it has moved into
    // layerGroupOrder, which owns it.
    b.layerGroups.insert(b.settings.front().get(), group.get());
    b.layerGroupOrder.push_back(std::move(group));
    // Three adopted entries, one temporary and two pass copies make six; the null slot in pending
    // adds none.
    EXPECT_EQ(Shape::LiveCount(), liveBefore + 6);
    ASSERT_EQ(b.passCopies.size(), 1u);
    EXPECT_EQ(b.passCopies.begin()->second->shapes.size(), 2u);

    b.Clear();
    EXPECT_EQ(Shape::LiveCount(), liveBefore);
    EXPECT_TRUE(b.shapes.isEmpty() && b.pending.isEmpty() && b.finished.isEmpty());
    EXPECT_TRUE(b.temporaries.empty() && b.passCopies.empty() && b.settings.empty());
    EXPECT_TRUE(b.warnings.isEmpty() && b.sourceShapes.IsEmpty());
    EXPECT_TRUE(b.layerGroups.isEmpty() && b.layerGroupOrder.empty());
    EXPECT_EQ(b.orderGraph.NodeCount(), 0);
    EXPECT_EQ(b.GetBounds(), Rect2(0, 0, 0, 0));
    EXPECT_EQ(b.options, 5u);
    EXPECT_TRUE(b.aborted);
    EXPECT_TRUE(b.showOpenShapes);
    EXPECT_EQ(b.pauseSegmentTime, 0.1f);
    EXPECT_EQ(b.position, Point2(3, 4));
    EXPECT_EQ(b.direction, Point2(1, 0));
    b.Clear(); // twice is harmless
    EXPECT_EQ(Shape::LiveCount(), liveBefore);
}

TEST(PlanModelTest, DeletingAnEntryDropsItsGraphNode)
{
    CutBuilder b;
    Shape* a = b.AdoptEntry(Square(0, 0, 1));
    Shape* c = b.AdoptEntry(Square(2, 0, 1));
    b.orderGraph.AddEdge(c, 0, a, 0);
    b.DeleteEntry(a);
    // The shape is gone by now; a serves only as an address to look up and must not be
    // dereferenced.
    EXPECT_FALSE(b.OwnsEntry(a));
    EXPECT_EQ(b.orderGraph.FindNode(a), nullptr);
    EXPECT_TRUE(b.orderGraph.FindNode(c)->prerequisites.isEmpty());

    // A released entry belongs to the caller and leaves the store.
    std::unique_ptr<Shape> taken = b.ReleaseEntry(c);
    EXPECT_EQ(taken.get(), c);
    EXPECT_EQ(b.EntryCount(), 0);
    // A second release finds nothing and returns null, while c itself lives on in taken.
    EXPECT_EQ(b.ReleaseEntry(c), nullptr);
}
