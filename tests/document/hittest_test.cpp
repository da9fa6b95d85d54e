/*
 * Checks how shapes answer the pointer: whether a point or a selection rectangle hits them, and
 * which snap candidates they offer near a point. Hit tests measure against outlines, except that
 * images are solid, and leave out hidden layers unless asked. Snapping appends candidates to a
 * list the caller owns, so the tests clear it between queries or rely on its size staying put.
 * Groups pass both kinds of question on to their children, with positions in world coordinates.
 */
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/imagepool.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "shapetestsupport.h"
#include "text/fontregistry.h"

namespace {

std::vector<qint32> Kinds(const std::vector<SnapCandidate>& c)
{
    std::vector<qint32> k;
    for (const SnapCandidate& s : c)
        k.push_back(s.kind);
    return k;
}

bool Has(const std::vector<SnapCandidate>& c, qint32 kind)
{
    const auto k = Kinds(c);
    return std::find(k.begin(), k.end(), kind) != k.end();
}

} // namespace

TEST(HitTest, OnlyOutlinesCountButImagesAreSolid)
{
    RectShape rect(20.0f, 10.0f);
    // Moves the rectangle to x 30 to 70, y -10 to 10. The point at y = 9.5 is 0.5 from the top
    // edge and hits with tolerance 1, the one at 11.5 is 1.5 away and misses.
    rect.transform.dx = 50.0f;
    EXPECT_FALSE(rect.HitTest(Point2(50, 0), 1.0f, nullptr, false)) << "deep inside a filled rectangle";
    Shape* hit = nullptr;
    EXPECT_TRUE(rect.HitTest(Point2(50, 9.5f), 1.0f, &hit, false));
    EXPECT_EQ(hit, rect.GetPath()) << "the outline path is reported";
    EXPECT_FALSE(rect.HitTest(Point2(50, 11.5f), 1.0f, nullptr, false));

    BitmapShape image(20.0f, 10.0f);
    image.transform.dx = 50.0f;
    hit = nullptr;
    EXPECT_TRUE(image.HitTest(Point2(50, 0), 1.0f, &hit, false));
    EXPECT_EQ(hit, &image);
    EXPECT_TRUE(image.HitTest(Point2(70.5f, 0), 1.0f, nullptr, false)) << "near the frame, outside";
    EXPECT_FALSE(image.HitTest(Point2(72, 0), 1.0f, nullptr, false));

    // A turned image: the inside test follows the edges, not the bounds.
    BitmapShape turned(10.0f, 1.0f);
    // The long axis now runs along the diagonal. (5, 5) lies 7.07 along it, within the half width
    // of 10. (5, -5) lies 7.07 to the side, where the half height is only 1, though it is still
    // inside the bounds, which reach about 7.78 each way.
    turned.SetTransform(Matrix2x3::FromQTransform(QTransform().rotate(45)));
    EXPECT_TRUE(turned.HitTest(Point2(5, 5), 0.1f, nullptr, false));
    EXPECT_FALSE(turned.HitTest(Point2(5, -5), 0.1f, nullptr, false));
}

TEST(HitTest, HiddenLayersOnlyWhenAsked)
{
    CutSetting hidden;
    hidden.hide = true;
    std::vector<std::unique_ptr<Shape>> shapes;
    shapes.push_back(std::make_unique<RectShape>(5.0f, 5.0f));
    shapes.push_back(std::make_unique<BitmapShape>(5.0f, 5.0f));
    // Its closing neighbours give this triangle an edge along x = 5, so the same point (5, 0) lies
    // on an edge of all three shapes.
    shapes.push_back(Polyline({{-5, -5}, {5, -5}, {5, 5}}, true));
    for (auto& s : shapes) {
        s->layer = &hidden;
        EXPECT_FALSE(s->HitTest(Point2(5, 0), 1.0f, nullptr, false)) << s->GetType();
        EXPECT_TRUE(s->HitTest(Point2(5, 0), 1.0f, nullptr, true)) << s->GetType();
        EXPECT_FALSE(s->HitTestRect(Rect2(-10, -10, 20, 20), false)) << s->GetType();
        EXPECT_TRUE(s->HitTestRect(Rect2(-10, -10, 20, 20), true)) << s->GetType();
    }
}

TEST(HitTest, RectangleSelectionSkipsHiddenGroupMembers)
{
    // Members already drawn (their outline exists) and then put on a hidden
    // layer: a selection rectangle over the group catches none of them.
    AppState state;
    CutSetting visible;
    CutSetting hidden;
    hidden.hide = true;
    for (const ShapeFactory& f : AllShapeClasses()) {
        std::unique_ptr<Shape> member = f.make();
        const int type = member->GetType();
        // The first assertion below needs a member that the rectangle catches. An ArrayShape
        // without content, for one, is never caught, as the next test shows.
        if (type == ShapeType::Group || type == ShapeType::Array || type == ShapeType::Model
            || type == ShapeType::Path)
            continue;
        if (type == ShapeType::Text) {
            auto* text = static_cast<TextShape*>(member.get());
            text->font = FontRegistry::GetTTFFont("DejaVu Sans");
            text->height = 5.0f;
            text->SetText(QStringLiteral("H"));
        }
        GroupShape group;
        member->layer = &visible;
        Shape* child = member.get();
        group.AddChild(std::move(member), true);
        const Rect2 everything(-100, -100, 200, 200);
        // Asked while the layer is still visible: this proves that the rectangle does catch the
        // member, so the misses below can only be due to the hidden layer.
        ASSERT_TRUE(group.HitTestRect(everything, false)) << f.name;
        // Only the member's layer pointer changes and the group is told nothing, so the layer has
        // to be looked at during the query and not remembered from the one before.
        child->layer = &hidden;
        EXPECT_FALSE(group.HitTestRect(everything, false)) << f.name;
        EXPECT_FALSE(child->HitTestRect(everything, false)) << f.name;
        EXPECT_TRUE(group.HitTestRect(everything, true)) << f.name;
    }
}

TEST(HitTest, RectangleSelectionByVerticesSegmentsAndFlattenedCurves)
{
    EllipseShape circle(10.0f, 10.0f);
    struct Case {
        Rect2 rect;
        bool hit;
        const char* why;
    };
    // The corners of the second rectangle are 6.8 * 1.414 = 9.6 and 7.4 * 1.414 = 10.5 from the
    // centre, so the circle of radius 10 passes between them. The third begins at 11.3, outside,
    // and the last reaches only 2.8, inside.
    const Case cases[] = {
        {Rect2(-20, -20, 40, 40), true, "the whole shape inside"},
        {Rect2(6.8f, 6.8f, 0.6f, 0.6f), true, "the curve bulges in, no vertex inside"},
        {Rect2(8.0f, 8.0f, 1.0f, 1.0f), false, "outside the curve"},
        {Rect2(-2, -2, 4, 4), false, "inside the circle, touching nothing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(circle.HitTestRect(c.rect, false), c.hit) << c.why;

    auto line = Polyline({{-10, 0}, {10, 0}}, false);
    EXPECT_TRUE(line->HitTestRect(Rect2(-1, -1, 2, 2), false)) << "a segment crossing, both ends outside";
    ArrayShape array;
    EXPECT_FALSE(array.HitTestRect(Rect2(-100, -100, 200, 200), true));
    EXPECT_FALSE(array.HitTest(Point2(0, 0), 100.0f, nullptr, true));
}

TEST(HitTest, GroupsAskTheirChildrenInWorldCoordinates)
{
    GroupShape group;
    // The child's right edge is at x = 5 in the group and at x = 105 in the world. The point (5,
    // 0) must therefore miss: it would hit only if the group's transform were ignored.
    group.SetTransform(Matrix2x3::FromQTransform(QTransform().translate(100, 0)));
    RectShape* child = AddTo<RectShape>(group, 5.0f, 5.0f);
    Shape* hit = nullptr;
    EXPECT_TRUE(group.HitTest(Point2(105, 0), 0.5f, &hit, false));
    EXPECT_EQ(hit, child->GetPath());
    EXPECT_FALSE(group.HitTest(Point2(5, 0), 0.5f, nullptr, false));
    EXPECT_TRUE(group.HitTestRect(Rect2(104, -1, 2, 2), false));

    std::vector<SnapCandidate> out;
    // (105, 5) is the child's corner in world coordinates; the same query with NoGroups must then
    // find nothing.
    group.FindNearestPoint(Point2(105, 5), 0.5f, out, 0);
    EXPECT_TRUE(Has(out, SnapKind::SnapVertex));
    out.clear();
    group.FindNearestPoint(Point2(105, 5), 0.5f, out, SnapOption::NoGroups);
    EXPECT_TRUE(out.empty());
}

TEST(Snapping, RectangleCornersBeforeOutlinePoints)
{
    RectShape rect(10.0f, 5.0f);
    std::vector<SnapCandidate> out;
    rect.FindNearestPoint(Point2(10.2f, 5.1f), 1.0f, out, 0);
    EXPECT_TRUE(Has(out, SnapKind::SnapVertex));
    EXPECT_FALSE(Has(out, SnapKind::SnapOnOutline));

    // Away from corners and midpoints: points on the outline only once the
    // outline exists (snapping never builds it).
    out.clear();
    // The point is 0.2 from the top edge but 4 from its midpoint and 6 from the corner, so with
    // tolerance 1 nothing but the outline can offer a candidate.
    rect.FindNearestPoint(Point2(4.0f, 5.2f), 1.0f, out, 0);
    EXPECT_TRUE(out.empty());
    rect.GetPath();
    rect.FindNearestPoint(Point2(4.0f, 5.2f), 1.0f, out, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, SnapKind::SnapOnOutline);
    EXPECT_NEAR(out[0].position.x, 4.0f, 1e-5);
    EXPECT_NEAR(out[0].position.y, 5.0f, 1e-5);
    EXPECT_EQ(out[0].shape, &rect);
    EXPECT_EQ(out[0].extra, 1.0e26f);

    out.clear();
    // The point is exactly on the corner, so even a distance of 0 does not pass at tolerance 0.
    rect.FindNearestPoint(Point2(10.0f, 5.0f), 0.0f, out, 0);
    EXPECT_TRUE(out.empty()) << "tolerance 0 offers nothing";
    rect.locked = 1;
    rect.FindNearestPoint(Point2(10.0f, 5.0f), 1.0f, out, SnapOption::SkipLocked);
    EXPECT_TRUE(out.empty());
}

// Each row runs its own query and looks for one kind. At this point, 0.2 from both the midpoint
// and the outline, either NoMidpoints or NoNearest alone removes both kinds.
TEST(Snapping, OptionsSuppressTheirKinds)
{
    auto path = Polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    struct Case {
        qint32 options;
        qint32 kind;
        bool present;
    };
    // The point (5, 0.2) is near the first segment's midpoint.
    const Case cases[] = {
        {0, SnapKind::SnapMidpoint, true},
        {0, SnapKind::SnapOnOutline, true},
        {SnapOption::NoMidpoints, SnapKind::SnapMidpoint, false},
        {SnapOption::NoMidpoints, SnapKind::SnapOnOutline, false},
        {SnapOption::NoNearest, SnapKind::SnapOnOutline, false},
        {SnapOption::NoNearest, SnapKind::SnapMidpoint, false},
    };
    for (const Case& c : cases) {
        std::vector<SnapCandidate> out;
        path->FindNearestPoint(Point2(5.0f, 0.2f), 1.0f, out, c.options);
        EXPECT_EQ(Has(out, c.kind), c.present) << c.options << " kind " << c.kind;
    }
    std::vector<SnapCandidate> out;
    path->FindNearestPoint(Point2(10.0f, 0.3f), 1.0f, out, SnapOption::NoCenter);
    EXPECT_TRUE(Has(out, SnapKind::SnapVertex));
    out.clear();
    path->FindNearestPoint(Point2(10.0f, 0.3f), 1.0f, out, SnapOption::NoVertices);
    EXPECT_FALSE(Has(out, SnapKind::SnapVertex));
}

TEST(Snapping, EveryCandidateLiesWithinTheToleranceOfTheCurve)
{
    // A path with Beziers under a turned, scaled world matrix; oracle: the
    // distance of each candidate to the query point and, for points on the
    // outline, to a densely sampled copy of the curve.
    EllipseShape ellipse(30.0f, 12.0f);
    // QTransform applies the last call first: the half axes 30 and 12 are scaled to 45 and 9, then
    // turned, then moved to (10, 20).
    ellipse.SetTransform(Matrix2x3::FromQTransform(QTransform().translate(10, 20).rotate(33).scale(1.5, 0.75)));
    PathShape* outline = ellipse.GetPath();
    auto path = outline->ClonePath();
    // The clone stands alone, so it needs the ellipse's transform for its world matrix to place it
    // where the ellipse is.
    path->SetTransform(ellipse.transform);
    const Matrix2x3 w = path->GetWorldMatrix();
    QVector<Point2> samples;
    for (int i = 0; i < path->prims.Size(); ++i) {
        const PathPrim& p = path->prims[i];
        const PathVertex& a = path->verts[p.p0];
        const PathVertex& b = path->verts[p.p1];
        // Mapping the four Bezier points and then evaluating gives the same curve as mapping each
        // curve point, because the matrix is affine. Counting up to and including 2000 covers both
        // ends of the prim.
        for (int k = 0; k <= 2000; ++k)
            samples << BezierPointAt(w.Map(a.Pos()), w.Map(a.C0()), w.Map(b.C1()), w.Map(b.Pos()), k / 2000.0f);
    }
    QRandomGenerator rng(42);
    int onOutline = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // The query points fill x -60 to 80 and y -30 to 70, a field centred on the ellipse, with
        // tolerances from 0.5 to 4. The fixed seed makes each run use the same points.
        const Point2 q(float(rng.generateDouble() * 140.0 - 60.0), float(rng.generateDouble() * 100.0 - 30.0));
        const float tol = float(0.5 + rng.generateDouble() * 3.5);
        std::vector<SnapCandidate> out;
        path->FindNearestPoint(q, tol, out, SnapOption::NoControlPoints);
        for (const SnapCandidate& c : out) {
            EXPECT_LT((c.position - q).Length(), tol + 1e-3f);
            if (c.kind == SnapKind::SnapOnOutline) {
                ++onOutline;
                float best = 1e9f;
                for (const Point2& s : samples)
                    best = std::min(best, (s - c.position).Length());
                EXPECT_LT(best, 0.05f);
            }
        }
    }
    // Without this count the distance check above could pass by never being reached.
    EXPECT_GT(onOutline, 5) << "the trial points reach the curve";
}

TEST(Snapping, ImagesTextsAndTheNearestPrimStart)
{
    BitmapShape image(4.0f, 3.0f);
    std::vector<SnapCandidate> out;
    image.FindNearestPoint(Point2(4.1f, 3.1f), 0.5f, out, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, SnapKind::SnapVertex);
    EXPECT_EQ(out[0].index, -1);
    EXPECT_EQ(out[0].shape, nullptr);

    BarCodeShape barcode(4.0f, 4.0f);
    // The list is not cleared, so it still holds the image's corner. The point is the barcode's
    // own corner, and a size that stays 1 shows that nothing was added.
    barcode.FindNearestPoint(Point2(4, 4), 10.0f, out, 0);
    EXPECT_EQ(out.size(), 1u) << "barcodes offer nothing";

    AppState state;
    TextShape text;
    text.font = FontRegistry::GetTTFFont("DejaVu Sans");
    text.height = 10.0f;
    text.SetText("L");
    PathShape* glyphs = text.GetPath();
    ASSERT_NE(glyphs, nullptr);
    // Nodes are stored in the path's own coordinates while snapping takes world positions, so the
    // node is mapped first.
    const Point2 corner = glyphs->GetWorldMatrix().Map(glyphs->verts[0].Pos());
    out.clear();
    text.FindNearestPoint(corner, 0.2f, out, SnapOption::NoCenter);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].shape, glyphs) << "candidates name the outline path";

    auto square = Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    EXPECT_EQ(square->FindNearestPrimStart(Point2(9, 9)), 2);
    EXPECT_EQ(square->FindNearestPrimStart(Point2(5, 0)), 0) << "a tie goes to the first";
    PathShape empty;
    // An empty path also answers 0, which is then no valid prim index, so callers have to check
    // for prims before using it.
    EXPECT_EQ(empty.FindNearestPrimStart(Point2(1, 1)), 0);
}
