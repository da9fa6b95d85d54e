#include <QFontDatabase>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <cmath>

#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "text/kxfontmetricsf.h"

namespace textbend_test {

KXFont Sans()
{
    static const bool added
        = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) >= 0;
    EXPECT_TRUE(added) << "fonts-dejavu-core is part of the set-up";
    KXFont f(0, QStringLiteral("DejaVu Sans"));
    f.FaceName = f.FamilyName;
    f.Font = QFont(f.FamilyName);
    return f;
}

struct App {
    AppState state;
    App() { state.preferences = MakeOwned<Preferences>(); }
};

void Prepare(TextShape& t, const QString& text)
{
    t.font = Sans();
    t.height = 10.0f;
    t.weld = false;
    t.SetText(text);
}

// Exposes the outline the bend functions write into.
struct OpenText : TextShape {
    PathShape& Out()
    {
        if (!outline)
            outline = std::make_unique<PathShape>();
        return *outline;
    }
};

// A straight open path from the origin along x.
std::unique_ptr<PathShape> Line(float length)
{
    auto p = std::make_unique<PathShape>();
    p->AddVertex(PathVertex::Line(Point2(0.0f, 0.0f)));
    p->AddVertex(PathVertex::Line(Point2(length, 0.0f)));
    p->AddPrim(PathPrim::LineType, 0, 1);
    return p;
}

// A closed circle of four curves around the origin.
std::unique_ptr<PathShape> Circle(float r)
{
    auto p = std::make_unique<PathShape>();
    const float k = 0.5522847f * r;
    const Point2 pts[4] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
    const Point2 out[4] = {{r, k}, {-k, r}, {-r, -k}, {k, -r}};
    const Point2 in[4] = {{r, -k}, {k, r}, {-r, k}, {-k, -r}};
    for (int i = 0; i < 4; ++i) {
        PathVertex v;
        v.SetPos(pts[i]);
        v.SetC0(out[i]);
        v.SetC1(in[i]);
        p->AddVertex(v);
    }
    for (int i = 0; i < 4; ++i)
        p->AddPrim(PathPrim::BezierType, i, (i + 1) % 4);
    return p;
}

float Area(TextShape& t) { return std::fabs(t.GetPath()->GetSignedArea(&Matrix2x3::Identity)); }

}  // namespace textbend_test

using namespace textbend_test;

TEST(TextBend, MapToArcPutsXOnTheAngleAndYOnTheRadius)
{
    struct Case {
        Point2 p, centre;
        float radius;
        Point2 out;
        float angle;
    } cases[] = {
        {{0, 0}, {0, 505}, 505, {0, 0}, 0},
        {{505 * 1.5707964f, 0}, {0, 505}, 505, {505, 505}, -1.5707964f},
        {{0, 10}, {0, -100}, -100, {0, 10}, 0},
        {{100 * 1.5707964f, 0}, {0, -100}, -100, {100, -100}, 1.5707964f},
        {{-50 * 3.1415927f, 20}, {0, -50}, -50, {0, -120}, -3.1415927f},
    };
    for (const Case& c : cases) {
        Point2 out;
        const float phi = MapPointToArc(c.p, c.centre, c.radius, out);
        EXPECT_NEAR(out.x, c.out.x, 1e-3f);
        EXPECT_NEAR(out.y, c.out.y, 1e-3f);
        EXPECT_NEAR(phi, c.angle, 1e-5f);
    }
}

TEST(TextBend, HandleSetsTheRadiusAndTheCentreSide)
{
    App app;
    TextShape t;
    Prepare(t, QStringLiteral("ARC"));
    t.alignV = 2;
    t.bend = true;
    t.bendX = 100.0f;
    t.bendY = 10.0f;  // radius (100^2 + 10^2) / 20 = 505
    t.GetPath();
    ASSERT_TRUE(t.bendActive);
    // The bent baseline at the far end of the text dips towards the centre,
    // so the glyph bottoms there lie above the straight baseline.
    TextShape straight;
    Prepare(straight, QStringLiteral("ARC"));
    straight.alignV = 2;
    straight.GetPath();
    EXPECT_GT(t.GetBounds().y + t.GetBounds().h, straight.GetBounds().y + straight.GetBounds().h);
    // A handle on the baseline bends nothing.
    TextShape flat;
    Prepare(flat, QStringLiteral("ARC"));
    flat.bend = true;
    flat.bendY = 0.0f;
    flat.GetPath();
    EXPECT_FALSE(flat.bendActive);
}

TEST(TextBend, StraightSegmentsBecomeCurvesWithCorrectedHandles)
{
    App app;
    const Point2 centre(0.0f, 100.0f);
    struct Case {
        Point2 from, to;
        Point2 outHandle;      // the start vertex's outgoing handle
        float inHandleLength;  // distance of the end vertex's incoming handle
    } cases[] = {
        // Vertical: no correction, the handle keeps 5/12 of the segment.
        {{0, 0}, {0, 12}, {0, 5}, 5},
        // Left to right, 120 from the centre on a line of radius 100: only
        // the start handle grows, by 120 / 100.
        {{0, -20}, {12, -20}, {6, -20}, 5},
        // Right to left: only the end handle grows.
        {{12, -20}, {0, -20}, {}, 6},
    };
    for (const Case& c : cases) {
        OpenText t;
        QPainterPath path;
        path.moveTo(c.from.x, c.from.y);
        path.lineTo(c.to.x, c.to.y);
        PathShape& out = t.Out();
        t.BendPainterPath(path, 1.0f, 1.0f, Matrix2x3::Identity, 0.0f, centre);
        ASSERT_EQ(out.prims.Size(), 1);
        ASSERT_TRUE(out.prims[0].IsBezier());
        const PathVertex& a = out.verts[out.prims[0].p0];
        const PathVertex& b = out.verts[out.prims[0].p1];
        if (c.outHandle != Point2()) {
            EXPECT_NEAR(a.c0x, c.outHandle.x, 1e-4f);
            EXPECT_NEAR(a.c0y, c.outHandle.y, 1e-4f);
        } else {
            EXPECT_NEAR((a.C0() - a.Pos()).Length(), 5.0f, 1e-4f);
        }
        EXPECT_NEAR((b.C1() - b.Pos()).Length(), c.inHandleLength, 1e-4f);
    }
}

TEST(TextBend, DistortingWidensAwayFromTheCentrePlacingKeepsGlyphs)
{
    App app;
    TextShape straight;
    Prepare(straight, QStringLiteral("I"));
    straight.alignV = 2;
    straight.alignH = 1;
    const float flat = Area(straight);
    ASSERT_GT(flat, 1.0f);
    // Handle (20, -10): radius -25, the centre below the baseline, so the
    // glyph stands away from it; (20, 10) puts the centre on the glyph's side.
    struct Case {
        float handleY;
        bool distort;
        float low, high;  // bounds of area / straight area
    } cases[] = {
        {-10.0f, true, 1.1f, 1.3f},
        {10.0f, true, 0.7f, 0.9f},
        {-10.0f, false, 0.99f, 1.01f},
        {10.0f, false, 0.99f, 1.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handleY << " distort " << c.distort);
        TextShape t;
        Prepare(t, QStringLiteral("I"));
        t.alignV = 2;
        t.alignH = 1;
        t.bend = true;
        t.bendX = 20.0f;
        t.bendY = c.handleY;
        t.bendDistort = c.distort;
        const float ratio = Area(t) / flat;
        EXPECT_GT(ratio, c.low);
        EXPECT_LT(ratio, c.high);
    }
}

TEST(TextBend, PlacedLinesAlignOnTheBendAxisInReverse)
{
    App app;
    for (int align : {0, 2}) {
        SCOPED_TRACE(align);
        TextShape t;
        Prepare(t, QStringLiteral("MMMM"));
        t.alignV = 2;
        t.alignH = align;
        t.bend = true;
        t.bendX = 100.0f;
        t.bendY = -10.0f;
        t.GetPath();
        const Rect2 b = t.GetBounds();
        if (align == 0) {  // ends at the axis, runs to negative x
            EXPECT_LT(b.x, -20.0f);
            EXPECT_LT(b.x + b.w, 1.0f);
        } else {
            EXPECT_GT(b.x, -1.0f);
            EXPECT_GT(b.x + b.w, 20.0f);
        }
    }
}

TEST(TextAlongPath, CharactersStopAfterTheOneThatPassesTheEnd)
{
    App app;
    auto longPath = Line(1000.0f);
    TextShape probe;
    Prepare(probe, QStringLiteral("IIIIIIII"));
    probe.alignV = 2;
    probe.followPath = longPath.get();
    probe.GetPath();
    ASSERT_EQ(probe.caretLines.size(), 8);
    // Equal characters stand one advance apart, on the path.
    const float w = probe.caretLines[1].a.x - probe.caretLines[0].a.x;
    ASSERT_GT(w, 0.5f);
    EXPECT_NEAR(probe.caretLines[0].a.y, 0.0f, 1e-4f);
    EXPECT_NEAR(probe.caretLines[3].a.x - probe.caretLines[2].a.x, w, 1e-3f);
    // Carets run up the text's height from the path.
    EXPECT_NEAR((probe.caretLines[0].b - probe.caretLines[0].a).Length(), 10.0f, 1e-4f);

    // A path 3.7 widths long: the fourth character passes the end and is
    // the last one placed.
    auto shortPath = Line(3.7f * w);
    TextShape t;
    Prepare(t, QStringLiteral("IIIIIIII"));
    t.alignV = 2;
    t.followPath = shortPath.get();
    t.GetPath();
    EXPECT_EQ(t.caretLines.size(), 4);

    // An empty text: no glyphs, one caret at the start offset (centred).
    TextShape empty;
    Prepare(empty, QString());
    empty.alignV = 2;
    empty.alignH = 1;
    empty.followPath = longPath.get();
    EXPECT_EQ(empty.GetPath()->verts.Size(), 0);
    ASSERT_EQ(empty.caretLines.size(), 1);
    EXPECT_NEAR(empty.caretLines[0].a.x, 500.0f, 1e-2f);
}

TEST(TextAlongPath, RightToLeftRunsReversedFromTheStart)
{
    App app;
    auto path = Line(1000.0f);
    TextShape rtl, reversed;
    Prepare(rtl, QStringLiteral("AB"));
    rtl.rightToLeft = true;
    rtl.followPath = path.get();
    Prepare(reversed, QStringLiteral("BA"));
    reversed.followPath = path.get();
    PathShape* a = rtl.GetPath();
    PathShape* b = reversed.GetPath();
    ASSERT_GT(a->verts.Size(), 0);
    ASSERT_EQ(a->verts.Size(), b->verts.Size());
    for (int i = 0; i < a->verts.Size(); ++i)
        EXPECT_EQ(a->verts[i], b->verts[i]);
}

TEST(TextAlongPath, CharactersSitOnACircle)
{
    App app;
    auto circle = Circle(30.0f);
    TextShape t;
    Prepare(t, QStringLiteral("AROUND"));
    t.alignV = 2;
    t.followPath = circle.get();
    t.GetPath();
    ASSERT_EQ(t.caretLines.size(), 6);
    for (const TextShape::CaretLine& c : t.caretLines) {
        EXPECT_NEAR(c.a.Length(), 30.0f, 0.05f);
        // The caret stands across the path: along the radius.
        EXPECT_NEAR(std::fabs(c.b.Length() - c.a.Length()), 10.0f, 0.05f);
    }
    // Every glyph point stays within the ring the text occupies: from the
    // circle inward by at most the text's height.
    PathShape* out = t.GetPath();
    ASSERT_GT(out->verts.Size(), 0);
    for (int i = 0; i < out->verts.Size(); ++i) {
        const float r = out->verts[i].Pos().Length();
        EXPECT_GT(r, 19.0f);
        EXPECT_LT(r, 30.5f);
    }
}

namespace textbend_test {

// The line pitch of DejaVu at the tests' 10 mm height.
float Pitch()
{
    KXFont f = Sans();
    f.SetPixelSize(100);
    return KXFontMetricsF(f).GetLineSpacing() * 0.1f;
}

}  // namespace textbend_test

TEST(TextCaret, PositionsSitHalfAPitchAboveTheirBaseline)
{
    App app;
    TextShape t;
    Prepare(t, QStringLiteral("AB\nCD"));
    t.alignV = 2;  // the last baseline on the origin
    t.SetTransform(Matrix2x3::FromTranslation(Point2(50.0f, 20.0f)));
    t.GetPath();
    const float p = Pitch();
    const Point2 first = t.GetCaretPosition(0, false);
    EXPECT_NEAR(first.x, 0.0f, 1e-5f);
    EXPECT_NEAR(first.y, p + p / 2.0f, 1e-4f);  // line 0 lies a pitch above line 1
    struct Case {
        int index;
        int sameAs;  // -1: checked by the fields below
        float x, y;
    } cases[] = {
        {2, -1, -1.0f, p * 1.5f},  // before the line feed: still on line 0
        {3, -1, 0.0f, p * 0.5f},   // the start of line 1
        {99, 5, 0, 0},             // past the end: clamped
        {-4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const Point2 at = t.GetCaretPosition(c.index, false);
        if (c.sameAs >= 0) {
            EXPECT_EQ(at, t.GetCaretPosition(c.sameAs, false));
            continue;
        }
        if (c.x >= 0.0f)
            EXPECT_NEAR(at.x, c.x, 1e-5f);
        else
            EXPECT_GT(at.x, 5.0f);
        EXPECT_NEAR(at.y, c.y, 1e-4f);
    }
    EXPECT_EQ(t.GetCaretPosition(3, true), t.GetCaretPosition(3, false) + Point2(50.0f, 20.0f));
    EXPECT_EQ(t.GetCharAdvance(t.text, 5), 0.0f);
    EXPECT_GT(t.GetCharAdvance(t.text, 0), 5.0f);
}

TEST(TextCaret, HitTestsStraightBentAndOnAPath)
{
    App app;
    const float p = Pitch();
    auto path = Line(1000.0f);
    struct Case {
        const char* name;
        bool rtl;
        int bend;       // 0 straight, 1 bent, 2 along the path
        Point2 local;   // straight and bent: offset from the caret middle of `near`
        int near;
        int expected;
    } cases[] = {
        {"right half of the last character", false, 0, {-0.5f, 0}, 6, 6},
        {"left half of the second character", false, 0, {0.5f, 0}, 1, 1},
        {"above the first line", false, 0, {0, 3.0f * p}, 0, 0},
        {"below the last line", false, 0, {0, -3.0f * p}, 3, 0},
        {"right to left, left end of line 1", true, 0, {0.1f, 0}, 3, 5},
        {"bent, on a caret", false, 1, {}, 4, 4},
        {"bent, first line", false, 1, {}, 1, 1},
        {"path, above the second foot", false, 2, {}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextShape t;
        Prepare(t, c.bend == 2 ? QStringLiteral("ABCD") : QStringLiteral("AB\nCDE"));
        t.alignV = 2;
        t.rightToLeft = c.rtl;
        t.SetTransform(Matrix2x3::FromTranslation(Point2(50.0f, 20.0f)));
        if (c.bend == 1) {
            t.bend = true;
            t.bendX = 30.0f;
            t.bendY = -8.0f;
        }
        if (c.bend == 2)
            t.followPath = path.get();
        t.GetPath();
        Point2 doc;
        if (c.bend == 0) {
            doc = t.GetCaretPosition(c.near, true) + c.local;
        } else if (c.bend == 1) {
            ASSERT_TRUE(t.bendActive);
            Point2 b, top;
            t.GetCaretSegment(c.near, b, top);
            doc = t.transform.Map((b + top) * 0.5f);
        } else {
            ASSERT_GT(t.caretLines.size(), c.near);
            const TextShape::CaretLine& l = t.caretLines[c.near];
            doc = (l.a + l.b) * 0.5f;
        }
        EXPECT_EQ(t.HitTestCharIndex(doc), c.expected);
    }
}

TEST(TextCaret, MovingALineKeepsTheColumn)
{
    App app;
    TextShape t;
    Prepare(t, QStringLiteral("AB\nCD"));
    t.alignV = 1;
    t.GetPath();
    EXPECT_EQ(t.GetCaretIndexOnLine(4, -1), 1);
    EXPECT_EQ(t.GetCaretIndexOnLine(1, 1), 4);
    EXPECT_EQ(t.GetCaretIndexOnLine(5, 1), 0);  // below the last line
}
