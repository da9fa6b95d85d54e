#include "foundation/minlist.h"
#include "foundation/shapelist.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Records the order in which nodes die.
struct TracedNode : MinNode
{
    // With a null log the node dies unrecorded, but its link checks still run.
    TracedNode(int nodeId, std::vector<int>* diedLog) : id(nodeId), log(diedLog) {}
    // These checks also bind nodes on the stack: a test has to remove them from the list, or clear
    // their links, before they go out of scope.
    ~TracedNode() override
    {
        // An owning list detaches a node before deleting it.
        EXPECT_EQ(next, nullptr);
        EXPECT_EQ(prev, nullptr);
        if (log)
            log->push_back(id);
    }
    int id;
    std::vector<int>* log;
};

std::vector<int> Ids(const MinList& list)
{
    std::vector<int> ids;
    for (MinNode* n = list.head; n; n = n->next)
        ids.push_back(static_cast<TracedNode*>(n)->id);
    return ids;
}

// Walks the list both ways and checks every invariant of the links.
void ExpectConsistent(const MinList& list)
{
    // Head and tail are either both null or both set.
    EXPECT_EQ(list.head == nullptr, list.tail == nullptr);
    if (list.head) {
        EXPECT_EQ(list.head->prev, nullptr);
    }
    if (list.tail) {
        EXPECT_EQ(list.tail->next, nullptr);
    }
    int forward = 0;
    const MinNode* last = nullptr;
    for (const MinNode* n = list.head; n; n = n->next) {
        // Each back link must name the node just passed; for the first node that is null.
        EXPECT_EQ(n->prev, last);
        last = n;
        ++forward;
    }
    // The walk has to end exactly at the tail, after as many nodes as count claims.
    EXPECT_EQ(last, list.tail);
    EXPECT_EQ(forward, list.count);
}

// Stands in for the document's shape: a selected bit, bounds and bounds accumulation.
struct TestShape : MinNode
{
    explicit TestShape(Rect2 b = Rect2(), int* deaths = nullptr) : selected(0), bounds(b), deathCount(deaths) {}
    ~TestShape() override
    {
        if (deathCount)
            ++*deathCount;
    }
    Rect2 GetBounds() const { return bounds; }
    // The first shape sets out and raises valid, later ones only widen it, so an unset rectangle
    // never enters the union. Mapping two corners is enough for the translation used here. The
    // flags are stored so that a test can see what the list passed on.
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& valid, bool includeNonOutput,
                          bool includeUnframed)
    {
        lastIncludeNonOutput = includeNonOutput;
        lastIncludeUnframed = includeUnframed;
        const Rect2 mapped = Rect2::FromPoints(bounds.Min() * extra, bounds.Max() * extra);
        if (!valid) {
            out = mapped;
            valid = true;
        } else {
            out.IncludeRect(mapped);
        }
    }

    unsigned selected : 1;
    Rect2 bounds;
    int* deathCount = nullptr;
    // Both flags start opposite to the values the bounds test expects, so a call that never
    // reaches the shape cannot pass.
    bool lastIncludeNonOutput = false;
    bool lastIncludeUnframed = true;
};

using TestShapeList = ShapeListOf<TestShape>;

} // namespace

TEST(MinList, LinksKeepTheirInvariants)
{
    MinList list;
    TracedNode a(1, nullptr), b(2, nullptr), c(3, nullptr), d(4, nullptr);

    list.InsertAfter(nullptr, &b);  // empty list: head and tail
    EXPECT_EQ(list.head, &b);
    EXPECT_EQ(list.tail, &b);
    EXPECT_EQ(list.count, 1);
    // A null anchor means the front, so a goes before b. Appending d and then placing c after b
    // gives 1, 2, 3, 4.
    list.InsertAfter(nullptr, &a);  // at the head
    list.Append(&d);
    list.InsertAfter(&b, &c);       // in the middle
    list.InsertAfter(&b, nullptr);  // null node does nothing
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));
    ExpectConsistent(list);
    EXPECT_TRUE(list.Contains(&c));
    EXPECT_FALSE(list.Contains(nullptr));

    // Pairs a node to remove with the ids that must remain. The steps run in sequence on one list,
    // so their order matters, and they leave all four nodes detached for their destructors.
    struct Step { MinNode* node; std::vector<int> left; };
    const Step steps[] = {
        {&c, {1, 2, 4}},   // middle
        {&a, {2, 4}},      // head
        {&d, {2}},         // tail
        {&b, {}},          // the only node
    };
    for (const Step& s : steps) {
        EXPECT_EQ(list.Remove(s.node), s.node);
        EXPECT_EQ(s.node->next, nullptr);
        EXPECT_EQ(s.node->prev, nullptr);
        EXPECT_FALSE(list.Contains(s.node));
        EXPECT_EQ(Ids(list), s.left);
        ExpectConsistent(list);
    }
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    // Removing null returns null and must not push count below zero.
    EXPECT_EQ(list.Remove(nullptr), nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(MinList, OwningListDeletesFromTheHeadAndOthersDeleteNothing)
{
    std::vector<int> died;
    {
        MinList owning(true);
        for (int id = 1; id <= 3; ++id)
            owning.Append(new TracedNode(id, &died));
    }
    // The list left its scope above, and the ids were logged in list order, starting at the head.
    EXPECT_EQ(died, (std::vector<int>{1, 2, 3}));

    died.clear();
    TracedNode a(1, &died), b(2, &died);
    {
        MinList borrowed(false);
        borrowed.Append(&a);
        borrowed.Append(&b);
    }
    // Both nodes live on the stack, so deleting them from the list would be an error.
    EXPECT_TRUE(died.empty());
    // The nodes still carry the links of the list that went away; detach them so
    // their destructors see them clean.
    a.next = b.prev = nullptr;
}

TEST(MinNode, CopyStartsUnlinked)
{
    MinList list;
    TracedNode a(1, nullptr), b(2, nullptr);
    list.Append(&a);
    list.Append(&b);
    // Copies the id and the log but not the links; otherwise the copy would point into a list that
    // does not know it.
    TracedNode copy = a;
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.prev, nullptr);
    // b now carries id 1 but keeps its own links, so the list still runs from a to b.
    b = copy;  // assignment keeps b's place in the list
    ExpectConsistent(list);
    EXPECT_EQ(list.tail, &b);
    // Both nodes are destroyed before the list, and their destructors expect null links.
    list.Remove(&a);
    list.Remove(&b);
}

TEST(ShapeList, SelectionListMaintainsTheSelectedBit)
{
    TestShape a, b, c;
    a.selected = b.selected = c.selected = 0;
    TestShapeList sel;  // selection is the default kind
    EXPECT_EQ(sel.GetKind(), TestShapeList::Selection);

    EXPECT_TRUE(sel.Add(&a));
    EXPECT_TRUE(a.selected);
    // A second Add of a member reports false and leaves the count alone.
    EXPECT_FALSE(sel.Add(&a));
    EXPECT_FALSE(sel.Add(nullptr));
    EXPECT_EQ(sel.Count(), 1);

    // Goes in front of a. With two members the valid insert positions are 0 to 2, so 3 is refused
    // below, and a refused shape must not end up marked.
    EXPECT_TRUE(sel.InsertAt(0, &b));
    EXPECT_TRUE(b.selected);
    EXPECT_FALSE(sel.InsertAt(3, &c));   // count + 1
    EXPECT_FALSE(sel.InsertAt(-1, &c));
    EXPECT_FALSE(c.selected);
    EXPECT_TRUE(sel.InsertAt(2, &c));    // index count appends
    EXPECT_EQ(sel.Shapes(), (QVector<TestShape*>{&b, &a, &c}));

    TestShape d;
    d.selected = 0;
    // d takes over a's position, and the selected bit moves along with it.
    sel.Replace(&a, &d);
    EXPECT_FALSE(a.selected);
    EXPECT_TRUE(d.selected);
    EXPECT_EQ(sel.Shapes(), (QVector<TestShape*>{&b, &d, &c}));
    sel.Replace(&a, &a);  // not a member: nothing
    EXPECT_FALSE(a.selected);
    EXPECT_EQ(sel.Count(), 3);

    EXPECT_TRUE(sel.Remove(&d));
    EXPECT_FALSE(d.selected);
    EXPECT_FALSE(sel.Remove(&d));
    // Index 0 is b. Only c remains afterwards, so index 1 is out of range.
    EXPECT_TRUE(sel.RemoveAt(0));
    EXPECT_FALSE(b.selected);
    EXPECT_FALSE(sel.RemoveAt(1));

    sel.Clear();
    EXPECT_FALSE(c.selected);
    EXPECT_TRUE(sel.IsEmpty());

    // Null entries are skipped.
    sel.SetShapes({&a, nullptr, &b});
    EXPECT_EQ(sel.Shapes(), (QVector<TestShape*>{&a, &b}));
    EXPECT_TRUE(a.selected && b.selected);
    EXPECT_TRUE(sel.Contains(&b));
    EXPECT_FALSE(sel.Contains(&c));
    // Setting a new list first releases the old members, so a and b lose their bit.
    sel.SetShapes({&c});
    EXPECT_FALSE(a.selected || b.selected);
    EXPECT_TRUE(c.selected);
}

TEST(ShapeList, OwningListDeletesOnlyWhatLeavesByRemoveOrClear)
{
    int deaths = 0;
    TestShapeList owned(TestShapeList::Owning);
    auto* a = new TestShape(Rect2(), &deaths);
    auto* b = new TestShape(Rect2(), &deaths);
    auto* c = new TestShape(Rect2(), &deaths);
    a->selected = b->selected = c->selected = 0;
    owned.Add(a);
    owned.Add(b);
    owned.Add(c);
    EXPECT_FALSE(a->selected);  // an owning list does not select on Add

    EXPECT_TRUE(owned.RemoveAt(1));  // hands b back to the caller
    EXPECT_EQ(deaths, 0);
    // Unlike RemoveAt, Remove deletes the shape, so a must not be used after this line.
    EXPECT_TRUE(owned.Remove(a));
    EXPECT_EQ(deaths, 1);
    // Only c is left to delete, which brings the count to two; b is still alive outside the list.
    owned.Clear();
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(owned.IsEmpty());

    {
        TestShapeList scoped(TestShapeList::Owning);
        // The b handed back earlier gets a new owner, whose destructor deletes it together with
        // the new shape: two more deaths, four in all.
        scoped.Add(b);
        scoped.Add(new TestShape(Rect2(), &deaths));
    }
    EXPECT_EQ(deaths, 4);
}

TEST(ShapeList, OwningListNeverHoldsAPointerTwice)
{
    int deaths = 0;
    auto* a = new TestShape(Rect2(), &deaths);
    auto* b = new TestShape(Rect2(), &deaths);
    {
        TestShapeList owned(TestShapeList::Owning);
        // Repeats and nulls are dropped and the first occurrence decides the order, leaving a and
        // b.
        owned.SetShapes({a, b, a, nullptr, b});
        EXPECT_EQ(owned.Count(), 2);
        EXPECT_FALSE(owned.InsertAt(0, a));
        EXPECT_FALSE(owned.InsertAt(0, nullptr));
        // Carrying this out would store b twice and lose a without deleting it, so the list stays
        // unchanged.
        owned.Replace(a, b);  // b is already a member
        EXPECT_EQ(owned.Shapes(), (QVector<TestShape*>{a, b}));
    }
    EXPECT_EQ(deaths, 2);  // each deleted once (the sanitizer run catches a double delete)
}

TEST(ShapeList, BoundsAreTheUnionOfTheMembers)
{
    TestShapeList empty;
    // With no members the result is a zero rectangle at the origin.
    EXPECT_EQ(empty.GetBounds(), Rect2(0, 0, 0, 0));

    TestShape a(Rect2(10, 10, 2, 3)), b(Rect2(-5, 11, 1, 1)), c(Rect2(11, 11, 0.5f, 0.5f));
    TestShapeList sel;
    sel.Add(&a);
    EXPECT_EQ(sel.GetBounds(), Rect2(10, 10, 2, 3));
    sel.Add(&b);
    sel.Add(&c);
    // Rectangles are given as x, y, width, height. a covers x 10 to 12 and y 10 to 13, b covers x
    // -5 to -4 and y 11 to 12, and c lies inside a. The union runs from -5 to 12 and from 10 to
    // 13, so it is 17 wide and 3 high.
    EXPECT_EQ(sel.GetBounds(), Rect2(-5, 10, 17, 3));

    Rect2 out;
    bool valid = false;
    sel.AccumulateBounds(Matrix2x3::FromTranslation(Point2(100, 0)), out, valid, true);
    EXPECT_TRUE(valid);
    // The translation by 100 moves the left edge from -5 to 95; the size stays the same.
    EXPECT_EQ(out, Rect2(95, 10, 17, 3));
    EXPECT_TRUE(a.lastIncludeNonOutput);
    // The call above leaves out the last argument, and the shape then receives false.
    EXPECT_FALSE(a.lastIncludeUnframed);
    sel.Clear();
}
