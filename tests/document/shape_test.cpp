/*
 * Checks what shapes share whatever their class: starting values, identity, cached bounds,
 * copying, cloning and the layer filters on bounds. Most tests build shapes as locals, set a
 * transform or a layer, and compare the answer with a box or closed form worked out apart from the
 * shape's own code. Where a rule must hold for each class, the test loops over AllShapeClasses
 * instead of naming the classes. Bounds are cached behind stale bits, so the order of setters,
 * getters and bit checks within a test matters: reading the bounds clears the bits a later check
 * would look at.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "document/cutsetting.h"
#include "shapetestsupport.h"

namespace {

// A rectangle that counts how often its bounds are recomputed.
class CountingRect : public RectShape {
public:
    using RectShape::RectShape;
    int updates = 0;

protected:
    // Counts the call, then lets the base class do the work, so the bounds stay right and a test
    // can tell a cached answer from a recomputed one.
    void UpdateBounds() override
    {
        ++updates;
        RectShape::UpdateBounds();
    }
};

// The offsets are written after the rotation, so they are not rotated themselves: the shape's
// local origin lands exactly on (tx, ty). With 0 degrees the result is a plain move.
Matrix2x3 Rotated(float degrees, float tx, float ty)
{
    QTransform t;
    t.rotate(degrees);
    Matrix2x3 m = Matrix2x3::FromQTransform(t);
    m.dx = tx;
    m.dy = ty;
    return m;
}

} // namespace

TEST(Shape, EveryClassStartsStaleUnlinkedAndAnswersItsConstants)
{
    // One row per shape class, matched to AllShapeClasses by position. A class added there needs
    // its row at the same place here.
    struct Expect {
        int type;
        bool plain, tabs, fillable, closed, hiddenWithoutLayer;
    };
    // Empty group: fillable, closed and hidden; array: always hidden.
    const Expect expect[] = {
        {ShapeType::Path, true, true, false, false, false},
        {ShapeType::Ellipse, true, true, true, true, false},
        {ShapeType::Rect, true, true, true, true, false},
        {ShapeType::Text, false, true, true, true, false},
        {ShapeType::Polygon, true, true, true, true, false},
        {ShapeType::Bitmap, false, false, false, true, false},
        {ShapeType::BarCode, false, false, true, true, false},
        {ShapeType::Model, false, false, false, true, false},
        {ShapeType::Group, false, true, true, true, true},
        {ShapeType::Array, false, true, false, true, true},
    };
    const auto classes = AllShapeClasses();
    // Stops the test on a mismatch, since the loop below indexes the table with the factories'
    // positions and would run past its end.
    ASSERT_EQ(classes.size(), std::size(expect));
    for (size_t i = 0; i < classes.size(); ++i) {
        SCOPED_TRACE(classes[i].name);
        const int before = Shape::LiveCount();
        std::unique_ptr<Shape> s = classes[i].make();
        // Exactly one more: constructing a shape may not create further shapes beside it.
        EXPECT_EQ(Shape::LiveCount(), before + 1);
        // All eight bits but 0 and 2 are set at the start, so nothing cached is taken as valid
        // before its first computation.
        EXPECT_EQ(s->CacheBits(), 0xFA);
        EXPECT_EQ(s->StateBits(), (1 << 4) | (1 << 5) | (1 << 7));
        EXPECT_EQ(s->auxiliarySource, 0u);
        EXPECT_EQ(s->sourceIndex, -1);
        EXPECT_EQ(s->spareIndex, 0);
        EXPECT_EQ(s->colorGroupTag, 0u);
        EXPECT_EQ(s->cutOrder, 0u);
        EXPECT_EQ(s->powerScale, 1.0f);
        EXPECT_EQ(s->transform, Matrix2x3::Identity);
        EXPECT_EQ(s->layer, nullptr);
        EXPECT_EQ(s->GetLayerEntry(), nullptr);
        EXPECT_EQ(s->parent, nullptr);
        EXPECT_EQ(s->arrayOwner, nullptr);
        EXPECT_EQ(s->usedBy, nullptr);
        EXPECT_EQ(s->GetType(), expect[i].type);
        EXPECT_EQ(s->IsPlainVectorShape(), expect[i].plain);
        EXPECT_EQ(s->SupportsTabs(), expect[i].tabs);
        EXPECT_EQ(s->IsFillable(), expect[i].fillable);
        EXPECT_EQ(s->IsClosed(), expect[i].closed);
        // Without a layer only the group and the array count as hidden, yet no class counts as
        // output.
        EXPECT_EQ(s->IsLayerHidden(), expect[i].hiddenWithoutLayer);
        EXPECT_FALSE(s->IsLayerOutput());
        // Destroyed here and not at the end of the loop body, so that the count below already sees
        // it gone.
        s.reset();
        EXPECT_EQ(Shape::LiveCount(), before);
    }
}

// What keeps a shape between events tells it by identity: a copy, and a new
// shape made where a removed one lay (as a release build's allocator does at
// once), are other shapes.
TEST(Shape, IdentityIsNeverSharedNotEvenByAShapeAtAFreedShapesAddress)
{
    // Placement new into one buffer forces the address to be reused, which the heap would do only
    // by chance. The destructors must then be called by hand, and the first one before the second
    // shape is built in its place.
    alignas(PathShape) unsigned char storage[sizeof(PathShape)];
    auto* first = new (storage) PathShape();
    const quint64 firstIdentity = first->Identity();
    EXPECT_NE(firstIdentity, 0u);
    const std::unique_ptr<Shape> copy = first->Clone();
    EXPECT_NE(copy->Identity(), firstIdentity);
    first->~PathShape();
    auto* second = new (storage) PathShape();
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_NE(second->Identity(), firstIdentity);
    EXPECT_NE(second->Identity(), copy->Identity());
    second->~PathShape();
}

// A single update serves both kinds of bounds: the first getter clears both stale bits, and the
// calls after it leave the counter at 1.
TEST(Shape, BoundsAreComputedOnceAndFollowTransformChanges)
{
    CountingRect r(4, 1);
    EXPECT_TRUE(r.HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale));
    EXPECT_TRUE(RectNear(r.GetBounds(), MappedBox(Matrix2x3::Identity, 4, 1)));
    EXPECT_FALSE(r.HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale));
    r.GetBounds();
    r.GetPathBounds();
    EXPECT_EQ(r.updates, 1);

    // Starts from no bits at all, so that the next check shows exactly which ones SetTransform
    // raises.
    r.ClearCacheBits(0xFF);
    const Matrix2x3 m = Rotated(30, 10, -5);
    r.SetTransform(m);
    EXPECT_EQ(r.CacheBits(), Shape::GeometryChangeBits);
    EXPECT_FALSE(r.HasCacheBits(Shape::OutlineStale)) << "outlines are local: a move keeps them";
    EXPECT_TRUE(RectNear(r.GetBounds(), MappedBox(m, 4, 1)));
    EXPECT_TRUE(RectNear(r.GetPathBounds(), MappedBox(m, 4, 1)));
    EXPECT_EQ(r.updates, 2);
    EXPECT_TRUE(r.changed);

    // Translate adds to the offset already there: (10, -5) moved by (3, 7) gives (13, 2).
    r.Translate(Point2(3, 7));
    EXPECT_EQ(r.transform.dx, 13.0f);
    EXPECT_EQ(r.transform.dy, 2.0f);
    EXPECT_TRUE(r.HasCacheBits(Shape::BoundsStale));
    // A rectangle that never had cached bounds gives the reference. The comparison is exact, so a
    // moved shape may not drift from one placed there directly.
    RectShape fresh(4, 1);
    fresh.SetTransform(r.transform);
    EXPECT_EQ(r.GetBounds(), fresh.GetBounds());

    r.UpdateInverseTransform();
    EXPECT_FALSE(r.HasCacheBits(Shape::InverseStale));
    const Point2 p(2.5f, -1.0f);
    // Mapping there and back must return the point; the tolerance allows for float rounding.
    const Point2 back = r.inverse.Map(r.transform.Map(p));
    EXPECT_NEAR(back.x, p.x, 1e-5);
    EXPECT_NEAR(back.y, p.y, 1e-5);
}

TEST(Shape, CopyBaseFromTakesCommonDataButNoRelationsOrSelection)
{
    // Declared before the shapes that point to it, so it is destroyed after them.
    CutSetting layer;
    GroupShape group;
    ArrayShape array;
    RectShape* source = AddTo<RectShape>(group, 2, 2);
    source->SetTransform(Rotated(45, 1, 1));
    // Clears the source's bounds bits, and the next line marks only its inverse stale. The target
    // must then end with valid bounds and a stale inverse.
    source->GetBounds();
    source->SetCacheBits(Shape::InverseStale);
    source->layer = &layer;
    source->sourceIndex = 9;
    source->spareIndex = 4;
    source->colorGroupTag = 7;
    source->cutOrder = 3;
    source->powerScale = 0.5f;
    source->locked = 1;
    source->manualTabs = 0;
    source->selected = 1;
    source->tabPreview = 1;
    source->usedByOther = 1;
    source->usedBy = &array;
    source->arrayOwner = &array;
    source->sourceGroup = &group;
    source->tabs = {Point2(1, 2), Point2(3, 4)};
    source->previewTabs = {Point2(5, 6)};

    RectShape target(2, 2);
    // The target gets bits that are not tied to the copied rectangles, to show that the copy
    // leaves them alone.
    target.ClearCacheBits(0xFF);
    target.SetCacheBits(Shape::ClosedValue | Shape::OutlineStale);
    target.CopyBaseFrom(*source);

    EXPECT_EQ(target.transform, source->transform);
    EXPECT_EQ(target.bounds, source->bounds);
    EXPECT_EQ(target.CacheBits(), Shape::ClosedValue | Shape::OutlineStale | Shape::InverseStale)
        << "stale bits of the copied rectangles follow the source, the others stay";
    EXPECT_EQ(target.layer, &layer);
    // The source group is carried over as common data, unlike parent, usedBy and arrayOwner, which
    // are links and stay null.
    EXPECT_EQ(target.sourceGroup, &group);
    EXPECT_EQ(target.sourceIndex, 9);
    EXPECT_EQ(target.spareIndex, 4);
    EXPECT_EQ(target.colorGroupTag, 7u) << "an importer files a copy under its source's colour";
    EXPECT_EQ(target.cutOrder, 3u);
    EXPECT_EQ(target.powerScale, 0.5f);
    EXPECT_EQ(target.locked, 1u);
    EXPECT_EQ(target.manualTabs, 0u);
    EXPECT_EQ(target.previewManualTabs, 0u);
    EXPECT_EQ(target.selected, 0u);
    EXPECT_EQ(target.tabPreview, 0u);
    EXPECT_EQ(target.usedByOther, 0u);
    EXPECT_EQ(target.usedBy, nullptr);
    EXPECT_EQ(target.arrayOwner, nullptr);
    EXPECT_EQ(target.parent, nullptr);
    EXPECT_EQ(target.tabs, source->tabs);
    EXPECT_EQ(target.previewTabs, source->previewTabs);
}

TEST(Shape, EveryCloneIsAnUnlinkedCopyWithTheCommonData)
{
    CutSetting layer;
    GroupShape holder;
    const Matrix2x3 m = Rotated(20, 5, 6);
    for (const ShapeFactory& f : AllShapeClasses()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<Shape> made = f.make();
        // The raw pointer is taken first, as moving the shape into the holder empties the
        // unique_ptr.
        Shape* original = made.get();
        holder.AddChild(std::move(made), false);
        // The array is left without a layer, so for it the layer check below compares two nulls.
        if (original->GetType() != ShapeType::Array)
            original->layer = &layer;
        original->SetTransform(m);
        original->selected = 1;
        original->locked = 1;
        original->cutOrder = 7;
        original->tabs = {Point2(1, 1)};

        const int before = Shape::LiveCount();
        std::unique_ptr<Shape> copy = original->Clone();
        // At least one, not exactly one: a class whose clone builds inner shapes passes too.
        EXPECT_GE(Shape::LiveCount(), before + 1);
        EXPECT_EQ(copy->GetType(), original->GetType());
        // The original sits in the holder, from the second class on beside siblings, so links
        // copied by mistake would show here.
        EXPECT_EQ(copy->parent, nullptr);
        EXPECT_EQ(copy->next, nullptr);
        EXPECT_EQ(copy->prev, nullptr);
        EXPECT_EQ(copy->selected, 0u);
        // A model included: a duplicated, pasted or undo-kept model stays on
        // its layer and where it was.
        EXPECT_EQ(copy->layer, original->layer);
        EXPECT_EQ(copy->transform, m);
        EXPECT_EQ(copy->locked, 1u);
        EXPECT_EQ(copy->cutOrder, 7u);
        EXPECT_EQ(copy->tabs, original->tabs);
    }
}

TEST(Shape, CloneKeepsEachClassesOwnFields)
{
    EllipseShape e(3, 2);
    auto ec = e.Clone();
    EXPECT_EQ(static_cast<EllipseShape&>(*ec).rx, 3.0f);
    EXPECT_EQ(static_cast<EllipseShape&>(*ec).ry, 2.0f);
    RectShape r(4, 1, 0.5f);
    auto rc = r.Clone();
    EXPECT_EQ(static_cast<RectShape&>(*rc).cornerRadius, 0.5f);
    PolygonShape p(2, 3, 7);
    auto pc = p.Clone();
    EXPECT_EQ(static_cast<PolygonShape&>(*pc).sides, 7);

    ModelShape model;
    model.vertices = {Vec3(1, 2, 3), Vec3(4, 5, 6)};
    auto mc = model.Clone();
    EXPECT_EQ(static_cast<ModelShape&>(*mc).vertices, model.vertices);

    RectShape a(1, 1);
    RectShape b(1, 1);
    ArrayShape array;
    // The array refers to shapes on the stack. They are declared before it and its clone, and so
    // outlive both.
    array.sources = {&a, &b};
    array.mirrorY = true;
    auto copy = array.Clone();
    auto& arrayCopy = static_cast<ArrayShape&>(*copy);
    EXPECT_EQ(arrayCopy.sources, array.sources) << "the same sources, not copies of them";
    EXPECT_TRUE(arrayCopy.mirrorY);
    EXPECT_FALSE(arrayCopy.refreshNeeded) << "a clone is laid out at once";
}

TEST(Shape, EllipseBoundsMatchTheTrueExtent)
{
    struct Case {
        float rx, ry, degrees;
    };
    // At 90 degrees the radii 10 and 0.5 swap: the half extents become 0.5 and 10, and around (7,
    // -3) the box is x 6.5, y -13, 1 wide and 20 high. A zero radius leaves a slanted line, which
    // still needs a proper box.
    const Case cases[] = {{3, 2, 0}, {3, 2, 37}, {10, 0.5f, 90}, {1, 1, 200}, {5, 0, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EllipseShape e(c.rx, c.ry);
        e.SetTransform(Rotated(c.degrees, 7, -3));
        const Rect2 b = e.GetBounds();
        // Closed form of a rotated ellipse's half extents.
        const double t = c.degrees * M_PI / 180.0;
        const double hx = std::hypot(c.rx * std::cos(t), c.ry * std::sin(t));
        const double hy = std::hypot(c.rx * std::sin(t), c.ry * std::cos(t));
        // Grows with the larger radius, as float error does. Width and height get twice as much,
        // since both edges may be off.
        const double tol = 1e-4 * std::max(c.rx, c.ry) + 1e-5;
        EXPECT_NEAR(b.x, 7 - hx, tol);
        EXPECT_NEAR(b.y, -3 - hy, tol);
        EXPECT_NEAR(b.w, 2 * hx, 2 * tol);
        EXPECT_NEAR(b.h, 2 * hy, 2 * tol);
        // The path bounds may be larger than the true extent, but never cut into it.
        EXPECT_TRUE(e.GetPathBounds().ContainsRect(b));
    }
}

TEST(Shape, PolygonBoundsHoldTheCentreAndEveryCorner)
{
    struct Case {
        int sides;
        float rx, ry;
    };
    const Case cases[] = {{1, 2, 3}, {3, 2, 2}, {5, 4, 1}, {8, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sides);
        PolygonShape p(c.rx, c.ry, c.sides);
        const Matrix2x3 m = Rotated(15, 2, 2);
        p.SetTransform(m);
        const Rect2 b = p.GetBounds();
        EXPECT_TRUE(b.ContainsPointWithMargin(Point2(2, 2), 1e-5f));
        QPolygonF corners;
        // The centre belongs to the box. With one side the only corner is at (0, -ry) before the
        // transform, so the box spans from the centre to that corner.
        corners << QPointF(2, 2);
        for (int i = 0; i < c.sides; ++i) {
            // Corners lie half a step off the y axis, with sine giving x and cosine y. Three sides
            // with radii of 2 give 60, 180 and 300 degrees: (1.73, 1), (0, -2) and (-1.73, 1).
            const double a = (i + 0.5) * 2 * M_PI / c.sides;
            corners << m.ToQTransform().map(QPointF(c.rx * std::sin(a), c.ry * std::cos(a)));
        }
        EXPECT_TRUE(RectNear(b, corners.boundingRect()));
        EXPECT_EQ(p.GetPathBounds(), b);
    }
}

TEST(Shape, AccumulateBoundsHonoursLayerFiltersAndTheExtraMatrix)
{
    CutSetting layer;
    RectShape r(1, 2);
    r.SetTransform(Rotated(0, 10, 0));
    const Matrix2x3 extra = Matrix2x3::FromScale(2);

    // A box far from the shape, so that leftovers of it in a result would be noticed.
    Rect2 out(100, 100, 1, 1);
    bool valid = false;
    r.AccumulateBounds(extra, out, valid, true, true);
    EXPECT_FALSE(valid) << "a shape without a layer adds nothing";

    r.layer = &layer;
    struct Case {
        bool frame, doOutput, includeNonOutput, includeUnframed, adds;
    };
    // A shape adds its bounds when its layer is framed or unframed ones are included, and when the
    // layer is output or non-output ones are included. Both conditions must hold: the last row
    // passes the second and still adds nothing.
    const Case cases[] = {
        {true, true, false, false, true},
        {false, true, false, false, false},
        {false, true, false, true, true},
        {true, false, false, false, false},
        {true, false, true, false, true},
        {false, false, true, false, false},
    };
    for (const Case& c : cases) {
        layer.frame = c.frame;
        layer.doOutput = c.doOutput;
        Rect2 acc(100, 100, 1, 1);
        bool ok = false;
        r.AccumulateBounds(extra, acc, ok, c.includeNonOutput, c.includeUnframed);
        EXPECT_EQ(ok, c.adds);
        if (c.adds) {
            EXPECT_TRUE(RectNear(acc, MappedBox(r.transform.Multiply(extra), 1, 2)))
                << "the first point replaces the old output";
        }
    }

    // An output already valid is grown, not replaced.
    layer.frame = layer.doOutput = true;
    // The loop's last case left both layer flags off, so they are turned on again first. The
    // rectangle's sizes are half extents: it covers x 9 to 11 and y -2 to 2, and joined with the
    // unit box at the origin that makes x 0 to 11, y -2 to 2.
    Rect2 acc(0, 0, 1, 1);
    bool ok = true;
    r.AccumulateBounds(Matrix2x3::Identity, acc, ok, false, false);
    EXPECT_TRUE(RectNear(acc, QRectF(0, -2, 11, 4)));

    // Even on a framed output layer and with both include flags set, this model, given no
    // vertices, leaves the result invalid.
    ModelShape model;
    model.layer = &layer;
    Rect2 none;
    bool noneValid = false;
    model.AccumulateBounds(Matrix2x3::Identity, none, noneValid, true, true);
    EXPECT_FALSE(noneValid);
}

TEST(Shape, TextFollowingAPathKeepsItsPlace)
{
    PathShape path;
    TextShape text;
    // While a path is followed, the text takes the rotation of a new transform but drops its
    // offset, and Translate has no effect on it.
    text.followPath = &path;
    text.SetTransform(Rotated(30, 5, 5));
    EXPECT_EQ(text.transform.dx, 0.0f);
    EXPECT_EQ(text.transform.dy, 0.0f);
    EXPECT_NE(text.transform.m12, 0.0f);
    text.Translate(Point2(3, 3));
    EXPECT_EQ(text.transform.dx, 0.0f);

    TextShape free;
    // A text that follows no path moves freely, and its backup outline must go along with each
    // change: 1 from the transform plus 2 from the move gives 3 for both.
    free.backupOutline = std::make_unique<PathShape>();
    free.SetTransform(Rotated(0, 1, 1));
    EXPECT_EQ(free.backupOutline->transform, free.transform);
    free.Translate(Point2(2, 0));
    EXPECT_EQ(free.transform.dx, 3.0f);
    EXPECT_EQ(free.backupOutline->transform.dx, 3.0f);
}
