// The radial array: which copies a count and an angle range make, where
// each copy lands (checked against a rotation worked out here in double
// precision), the centre taken from the last source, mirrored displays,
// and text that follows a path.
#include <gtest/gtest.h>

#include <cmath>

#include "document/document.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "geometry/radialarray.h"
#include "services/preferences.h"

namespace {

constexpr double kPiRadial = 3.14159265358979323846;

// The arrays get their mirror settings and their links between shapes through AppState, so both
// objects must be in place before GenerateCopies is called.
class RadialArrayTest : public ::testing::Test {
protected:
    RadialArrayTest()
    {
        state.document = MakeOwned<Document>();
        state.preferences = MakeOwned<Preferences>();
    }

    // A 10 x 4 rectangle centred at (cx, cy), turned a little so that a
    // wrong rotation order shows.
    std::unique_ptr<RectShape> Rect(float cx, float cy)
    {
        // The constructor takes half sizes: 5 and 2 make the 10 x 4 rectangle.
        auto r = std::make_unique<RectShape>(5.0f, 2.0f);
        Matrix2x3 m;
        // Turned first and moved second, so the centre lands exactly on (cx, cy). The other way
        // round, the turn would swing the centre around the origin.
        m.Rotate(0.3f);
        m.Translate(Point2(cx, cy));
        r->SetTransform(m);
        return r;
    }

    // Source matrix followed by a turn of `degrees` (document y up, positive
    // clockwise as Matrix2x3::Rotate turns) about `c`, in double.
    static void ExpectTurned(const Matrix2x3& source, const Matrix2x3& copy, double degrees, double cx, double cy,
                             const char* what)
    {
        const double a = degrees * kPiRadial / 180.0;
        const double cs = std::cos(a), sn = std::sin(a);
        // Clockwise with y up: at 90 degrees (1,0) becomes (0,-1).
        auto turn = [&](double x, double y, double& ox, double& oy) {
            ox = x * cs + y * sn;
            oy = -x * sn + y * cs;
        };
        double m11, m12, m21, m22, dx, dy;
        // The rows of the matrix are the images of the two axes. Turning each row is the same as
        // applying the rotation after the source matrix.
        turn(source.m11, source.m12, m11, m12);
        turn(source.m21, source.m22, m21, m22);
        // The position is taken relative to the centre, turned and moved back. For a source at
        // (40,10), a centre of (5,-3) and 90 degrees, (35,13) turns into (13,-35) and ends at
        // (18,-38).
        turn(source.dx - cx, source.dy - cy, dx, dy);
        dx += cx;
        dy += cy;
        EXPECT_NEAR(copy.m11, m11, 1e-4) << what;
        EXPECT_NEAR(copy.m12, m12, 1e-4) << what;
        EXPECT_NEAR(copy.m21, m21, 1e-4) << what;
        EXPECT_NEAR(copy.m22, m22, 1e-4) << what;
        // An error in the angle is multiplied by the distance from the centre here, so the
        // position gets a wider tolerance than the axes.
        EXPECT_NEAR(copy.dx, dx, 2e-3) << what;
        EXPECT_NEAR(copy.dy, dy, 2e-3) << what;
    }

    AppState state;
};

TEST_F(RadialArrayTest, CountAndAnglesGiveTheCopiesOfTheTable)
{
    struct Case {
        int count;
        float start, end;
        std::vector<double> angles;
    };
    // The step is (end - start) / count and copy i stands at start + i * step, counting from 1. A
    // range of whole turns leaves out the last copy: 12 over 360 gives 11 copies, 30 degrees
    // apart. A partial range keeps it: 4 over 90 gives 22.5, 45, 67.5 and 90. A count of zero or
    // less gives no copies.
    const Case cases[] = {
        {12, 0, 360, {30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330}},
        {4, 0, 90, {22.5, 45, 67.5, 90}},
        {12, 0, 720, {60, 120, 180, 240, 300, 360, 420, 480, 540, 600, 660}},
        {12, 30, 390, {60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360}},
        {3, -90, 0, {-60, -30, 0}},
        {0, 0, 360, {}},
        {-4, 0, 360, {}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.count) + " from " + std::to_string(c.start) + " to "
            + std::to_string(c.end);
        std::unique_ptr<RectShape> source = Rect(40.0f, 10.0f);
        RadialArray array;
        array.count = c.count;
        array.startAngle = c.start;
        array.endAngle = c.end;
        array.centre = Point2(5.0f, -3.0f);
        // The array borrows its sources; the unique_ptr above keeps ownership and outlives the
        // array.
        array.sources = {source.get()};
        array.GenerateCopies();
        // Must stop the test on a mismatch, since the loop below indexes copies by the length of
        // the expected list.
        ASSERT_EQ(array.copies.size(), c.angles.size()) << what;
        for (size_t i = 0; i < c.angles.size(); ++i)
            ExpectTurned(source->transform, array.copies[i]->transform, c.angles[i], 5.0, -3.0,
                         (what + " copy " + std::to_string(i)).c_str());
    }
}

TEST_F(RadialArrayTest, WithoutTurningTheReferencePointTravelsAndTheShapeKeepsItsAngle)
{
    // Two sources: the reference is the centre of the last one copied, and
    // both move by the same offset.
    std::unique_ptr<RectShape> a = Rect(20.0f, 0.0f);
    std::unique_ptr<RectShape> b = Rect(30.0f, 10.0f);
    RadialArray array;
    // Four positions on a full turn are 90 degrees apart, and the source takes one of them. That
    // leaves three turns of two sources, hence six copies.
    array.count = 4;
    array.endAngle = 360.0f;
    array.rotateCopies = false;
    array.sources = {a.get(), b.get()};
    array.GenerateCopies();
    ASSERT_EQ(array.copies.size(), 6u);
    // Start angle and centre keep their defaults, and the expected values below are turned about
    // the origin from angle 0.
    const Point2 ref = b->GetBounds().Center();
    for (int i = 0; i < 3; ++i) {
        const double t = (i + 1) * 90.0 * kPiRadial / 180.0;
        // For the first turn the reference (30,10) goes to (10,-30), an offset of (-20,-40). The
        // same offset takes the other source from (20,0) to (0,-40).
        const double ex = ref.x * std::cos(t) + ref.y * std::sin(t);
        const double ey = -ref.x * std::sin(t) + ref.y * std::cos(t);
        for (int k = 0; k < 2; ++k) {
            const Matrix2x3& src = (k == 0 ? a : b)->transform;
            // Copies are ordered by turn and then by source, so turn i and source k sit at 2 * i +
            // k.
            const Matrix2x3& m = array.copies[size_t(2 * i + k)]->transform;
            EXPECT_FLOAT_EQ(m.m11, src.m11);
            EXPECT_FLOAT_EQ(m.m21, src.m21);
            EXPECT_NEAR(m.dx, src.dx + (ex - ref.x), 2e-3);
            EXPECT_NEAR(m.dy, src.dy + (ey - ref.y), 2e-3);
        }
    }
}

TEST_F(RadialArrayTest, TheLastSourceCanBeTheCentreButNotWhenItIsTheOnlyOne)
{
    std::unique_ptr<RectShape> part = Rect(40.0f, 0.0f);
    std::unique_ptr<RectShape> pivot = Rect(10.0f, 10.0f);
    RadialArray array;
    array.count = 4;
    array.useLastAsCenter = true;
    // Set far away from both shapes, so that using this field instead of the pivot would show up
    // as a large error.
    array.centre = Point2(-100.0f, -100.0f);
    array.sources = {part.get(), pivot.get()};
    array.GenerateCopies();
    ASSERT_EQ(array.copies.size(), 3u) << "the pivot is not copied";
    const Point2 c = pivot->GetBounds().Center();
    // The pivot's centre is (10,10), so the part at (40,0) lands at (0,-20) after 90 degrees.
    ExpectTurned(part->transform, array.copies[0]->transform, 90.0, c.x, c.y, "about the pivot");

    RadialArray single;
    single.count = 4;
    // With a single source the flag has no effect: taking that source as the pivot would leave
    // nothing to copy. It is turned about the centre field instead.
    single.useLastAsCenter = true;
    single.centre = Point2(-100.0f, -100.0f);
    single.sources = {pivot.get()};
    single.GenerateCopies();
    ASSERT_EQ(single.copies.size(), 3u);
    ExpectTurned(pivot->transform, single.copies[0]->transform, 90.0, -100.0, -100.0, "about the centre field");
}

TEST_F(RadialArrayTest, OneMirroredAxisTurnsTheOtherWaySoTheScreenShowsTheSameTurn)
{
    struct Case {
        bool mirrorX, mirrorY;
        double sign;
    };
    // Mirroring one axis reverses the sense of a turn, so the document angle has to change sign.
    // Mirroring both equals a half turn, which keeps the sense, and the sign stays positive.
    for (const Case& c : {Case{false, false, 1}, Case{true, false, -1}, Case{false, true, -1}, Case{true, true, 1}}) {
        // The preferences are set before GenerateCopies, which has to take them into account when
        // it places the copies.
        state.preferences->MirrorX = c.mirrorX;
        state.preferences->MirrorY = c.mirrorY;
        std::unique_ptr<RectShape> source = Rect(40.0f, 10.0f);
        RadialArray array;
        array.count = 8;
        array.sources = {source.get()};
        array.GenerateCopies();
        ASSERT_EQ(array.copies.size(), 7u);
        // Eight positions on a full turn put the first copy at 45 degrees, or at -45 with one axis
        // mirrored.
        ExpectTurned(source->transform, array.copies[0]->transform, 45.0 * c.sign, 0, 0,
                     c.mirrorX ? "mirror x" : "mirror y or none");
    }
}

TEST_F(RadialArrayTest, TextOnAPathFollowsTheCopiedPathAndCountsItsVariableText)
{
    auto path = Rect(40.0f, 0.0f);
    auto text = std::make_unique<TextShape>();
    // The link is written by hand on both sides: the text names its path, the path names its user,
    // and each side carries a count of one.
    text->followPath = path.get();
    text->usesOther = 1;
    path->usedByOther = 1;
    path->usedBy = text.get();
    text->variableOffset = 5;
    for (bool increment : {true, false}) {
        RadialArray array;
        array.count = 4;
        array.incAmount = 3;
        array.incVariableText = increment;
        // The path comes before its text, so the copies alternate: path at 2 * i, text at 2 * i +
        // 1.
        array.sources = {path.get(), text.get()};
        array.GenerateCopies();
        ASSERT_EQ(array.copies.size(), 6u);
        for (int i = 0; i < 3; ++i) {
            Shape* pathCopy = array.copies[size_t(2 * i)].get();
            auto* textCopy = dynamic_cast<TextShape*>(array.copies[size_t(2 * i + 1)].get());
            ASSERT_TRUE(textCopy);
            // Each text copy must follow the path copy of its own turn, not the source path, and
            // the document must report the same link.
            EXPECT_EQ(textCopy->followPath, pathCopy);
            EXPECT_EQ(state.document->GetLinkedShape(textCopy), pathCopy);
            // With an offset of 5 and an amount of 3 the copies get 8, 11 and 14; with the
            // increment off each keeps 5.
            EXPECT_EQ(textCopy->variableOffset, increment ? 5 + 3 * (i + 1) : 5);
            // The text is not turned by itself: its place comes from the path.
            EXPECT_FLOAT_EQ(textCopy->transform.m11, 1.0f);
            EXPECT_FLOAT_EQ(textCopy->transform.m12, 0.0f);
        }
        // The sources' own link lives in their fields and was not entered in the document, so the
        // count must fall to zero once the copies are gone.
        array.ClearCopies();
        EXPECT_EQ(state.document->LinkCount(), 0) << "clearing drops the copies' links";
    }
}

} // namespace
