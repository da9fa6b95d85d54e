// The shape maker: crossing outlines cut into faces whose areas agree with
// Clipper's on the same flattened outlines; faces swept together merge along
// shared edges; ending the tool replaces the sources by the kept faces as one
// undo step that round-trips the document byte for byte, and with nothing
// kept leaves the document as it was. Touching, coincident, open and
// three-way crossing outlines give no crash and no broken face.
#include "pathtoolsfixture.h"

#include <QBuffer>
#include <polyclipping/clipper.hpp>

#include <cmath>

#include "canvas/shapemakertool.h"
#include "document/document.h"
#include "undo/undolist.h"

namespace {

// Clipper works on integers, so coordinates are multiplied by this before rounding, which keeps
// them to 0.0001 mm. Areas come back multiplied by its square.
constexpr double kSmScale = 10000.0;  // Clipper units per millimetre

// An outline flattened finely, in page millimetres, one ring per sub-path.
QVector<QVector<QPointF>> SmRings(Shape* shape)
{
    QVector<QVector<QPointF>> rings;
    PathShape* path = shape->GetPath();
    const Matrix2x3 m = shape->GetWorldMatrix();
    int lastEnd = -1;
    for (const PathPrim& pr : path->prims) {
        const Point2 a = m.Map(path->verts[pr.p0].Pos()), b = m.Map(path->verts[pr.p1].Pos());
        // A primitive that does not start where the previous one ended opens a new ring. With
        // primitives 0-1, 1-2, 2-0 and 3-4, the first three form one ring and the last starts
        // another. The start point is added here and each end point below, so a closed ring
        // repeats its first point at the end.
        if (pr.p0 != lastEnd || rings.isEmpty())
            rings.append({QPointF(a.x, a.y)});
        if (pr.IsBezier()) {
            // The curve leaves its first vertex by that vertex's C0 and reaches the second by that
            // one's C1.
            const Point2 c1 = m.Map(path->verts[pr.p0].C0()), c2 = m.Map(path->verts[pr.p1].C1());
            // Only the 199 inner points are made here; the start is already in the ring and the
            // exact end point is appended after the loop, giving 200 chords per curve.
            for (int i = 1; i < 200; ++i) {
                const double t = i / 200.0, u = 1 - t;
                const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
                rings.last() << QPointF(w0 * a.x + w1 * c1.x + w2 * c2.x + w3 * b.x,
                                        w0 * a.y + w1 * c1.y + w2 * c2.y + w3 * b.y);
            }
        }
        rings.last() << QPointF(b.x, b.y);
        lastEnd = pr.p1;
    }
    return rings;
}

// Rounds to the nearest unit, so 12.34567 mm becomes 123457. Open outlines also come out as plain
// point lists, which Clipper then treats as closed because SmClip adds them that way.
ClipperLib::Paths SmClipperPaths(Shape* shape)
{
    ClipperLib::Paths out;
    for (const auto& ring : SmRings(shape)) {
        ClipperLib::Path p;
        for (const QPointF& q : ring)
            p.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(q.x() * kSmScale)),
                                             ClipperLib::cInt(std::llround(q.y() * kSmScale))));
        out.push_back(p);
    }
    return out;
}

// Areas are summed with their signs, so holes, which Clipper winds the other way, are subtracted.
// The absolute value is taken at the end because the direction of the outline is not fixed.
double SmArea(const ClipperLib::Paths& paths)
{
    double sum = 0;
    for (const auto& p : paths)
        sum += ClipperLib::Area(p);
    return std::fabs(sum) / (kSmScale * kSmScale);
}

// The even-odd rule makes the result independent of the direction in which either outline runs.
// The order of the arguments matters for a difference, which is a minus b.
double SmClip(ClipperLib::ClipType type, const ClipperLib::Paths& a, const ClipperLib::Paths& b)
{
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(type, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return SmArea(out);
}

// Allows half a percent of the expected area, about 6.3 for a circle of 1257 square millimetres.
// The expected area must be positive: for zero only an exact match passes.
bool SmNear(double value, double expected) { return std::fabs(value - expected) <= 0.005 * expected; }

class ShapeMaker : public PathToolsFixture
{
protected:
    ShapeMaker()
    {
        // Every tool is the tool table's own.
        canvas->SetToolCreator([](int, EditWindow*) -> std::unique_ptr<UITool> { return nullptr; });
        prefs().SetGridSnapEnabled(false);
        // Plain, unblended pixels make the colour checks in the tests depend less on neighbouring
        // edges.
        prefs().Antialiasing = false;
        // Brings the overlapping circles into view, which span 80 to 135 in x and 80 to 120 in y,
        // along with empty space beside them where the tests park the pointer.
        canvas->ZoomToRect(QPointF(70, 70), QPointF(150, 130));
    }

    // A circle of four quarter arcs.
    PathShape* AddCircle(float cx, float cy, float r)
    {
        // The usual handle length for approximating a quarter circle by one cubic curve; a radius
        // of 20 gives handles of about 11.05.
        const float k = 0.5522847f * r;
        auto path = std::make_unique<PathShape>();
        const Point2 pts[4] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
        // Directions of travel for a counter-clockwise circle. C0 is placed ahead of the vertex
        // and C1 the same distance behind it, so the arcs join smoothly.
        const Point2 tangent[4] = {{0, k}, {-k, 0}, {0, -k}, {k, 0}};
        for (int i = 0; i < 4; ++i) {
            PathVertex v = PathVertex::Line(pts[i]);
            v.SetC0(Point2(pts[i].x + tangent[i].x, pts[i].y + tangent[i].y));
            v.SetC1(Point2(pts[i].x - tangent[i].x, pts[i].y - tangent[i].y));
            path->AddVertex(v);
        }
        for (int i = 0; i < 4; ++i)
            path->AddPrim(PathPrim::BezierType, i, (i + 1) % 4);
        // Both circles of a test share layer 0, which is what lets a test follow the layer's use
        // count.
        path->layer = GetCutSetting(0, false);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), true);
        return raw;
    }

    // The selection is set before the mode changes because the tool takes its sources from it on
    // starting. Returns null if the canvas ends up with another tool, so callers assert on the
    // result.
    ShapeMakerTool* Start(const QVector<Shape*>& selection)
    {
        host.SetSelection(selection);
        host.SetToolMode(17);
        return dynamic_cast<ShapeMakerTool*>(canvas->Tool());
    }
    // Leaving for tool 1 is what commits the kept faces or puts the sources back. Read anything
    // needed from the shape maker before this call, as the canvas then holds another tool.
    void End() { host.SetToolMode(1); }

    // Writes the shapes in document order, so equal bytes mean the same order as well as the same
    // content.
    QByteArray DocumentBytes() const
    {
        QVector<Shape*> all;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            all << s;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        state.document->WriteShapes(&buffer, all);
        return buffer.data();
    }
    QVector<Shape*> DocumentShapes() const
    {
        QVector<Shape*> all;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            all << s;
        return all;
    }
    static int KeptCount(ShapeMakerTool* tool)
    {
        int n = 0;
        for (const ShapeMakerFace& f : tool->Faces())
            n += f.kept ? 1 : 0;
        return n;
    }
    // The face whose outline holds the point, null when none does.
    static PathShape* FaceAt(ShapeMakerTool* tool, float x, float y)
    {
        // The first match wins, which is enough because the faces cut from the outlines do not
        // overlap.
        for (const ShapeMakerFace& f : tool->Faces())
            if (f.shape->ContainsPoint(Point2(x, y)))
                return f.shape;
        return nullptr;
    }
    // The list must not be empty. The first point is visited before the press and again with the
    // button down, so a list of one point acts as a click.
    void Sweep(std::initializer_list<Point2> points)
    {
        const Point2 first = *points.begin();
        driver.Move(At(first.x, first.y));
        driver.Press(At(first.x, first.y));
        Point2 last = first;
        for (const Point2& p : points) {
            driver.Move(At(p.x, p.y), Qt::LeftButton);
            last = p;
        }
        driver.Release(At(last.x, last.y));
    }
    // Every face has finite points and a finite area, below zero as traced.
    static void ExpectSoundFaces(ShapeMakerTool* tool)
    {
        for (const ShapeMakerFace& f : tool->Faces()) {
            // A fatal check ends only this helper, not the test that called it, and is allowed
            // here because the function returns void.
            ASSERT_NE(f.shape, nullptr);
            for (const PathVertex& v : f.shape->verts)
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.c0x) && std::isfinite(v.c0y)
                            && std::isfinite(v.c1x) && std::isfinite(v.c1y));
            const float area = f.shape->GetSignedArea();
            EXPECT_TRUE(std::isfinite(area));
            // Merged or clicked faces are exempt from the sign check; for them a finite area is
            // all that is asked.
            if (!f.kept) {
                EXPECT_LT(area, 0.0f);
            }
        }
    }
};

TEST_F(ShapeMaker, TwoOverlappingCirclesGiveALensAndTwoCrescentsOfClippersAreas)
{
    PathShape* a = AddCircle(100, 100, 20);
    PathShape* b = AddCircle(120, 100, 15);
    // Measured before the tool starts, while the circles are still untouched in the document.
    const ClipperLib::Paths pa = SmClipperPaths(a), pb = SmClipperPaths(b);
    const double lens = SmClip(ClipperLib::ctIntersection, pa, pb);
    const double crescentA = SmClip(ClipperLib::ctDifference, pa, pb);
    const double crescentB = SmClip(ClipperLib::ctDifference, pb, pa);
    // Switched on so that the test can see the tool turn it off and restore it at the end.
    prefs().FilledView = true;

    ShapeMakerTool* tool = Start({a, b});
    ASSERT_NE(tool, nullptr);
    EXPECT_STREQ(tool->GetName(), "ShapeMaker");
    // The centres are 20 apart, which is more than the difference of the radii (5) and less than
    // their sum (35), so the circles cross twice, at x = 114.375 and about 13.9 above and below
    // the centre line.
    EXPECT_EQ(tool->Crossings().size(), 2);
    ASSERT_EQ(tool->Faces().size(), 3);
    ExpectSoundFaces(tool);
    // Each sample point lies in exactly one face. (112, 100) is 12 and 8 from the centres, so
    // inside both circles; (85, 100) is 15 and 35 away, inside the first only; (130, 100) is 30
    // and 10 away, inside the second only.
    const struct {
        const char* name;
        float x, y;
        double area;
    } cases[] = {{"lens", 112, 100, lens}, {"crescent of the first", 85, 100, crescentA},
                 {"crescent of the second", 130, 100, crescentB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathShape* face = FaceAt(tool, c.x, c.y);
        ASSERT_NE(face, nullptr);
        const double area = SmArea(SmClipperPaths(face));
        EXPECT_TRUE(SmNear(area, c.area)) << area << " against " << c.area;
    }
    // The sources are out of the document and out of the selection; the
    // faces stand in it; the canvas draws outlines meanwhile.
    EXPECT_FALSE(state.document->ContainsShape(a));
    EXPECT_FALSE(state.document->ContainsShape(b));
    EXPECT_EQ(DocumentShapes().size(), 3);
    EXPECT_TRUE(host.selection.Shapes().isEmpty());
    EXPECT_FALSE(prefs().FilledView);

    // A face under the pointer is drawn red, and only while it is there.
    MoveTo(112, 100);
    const QRgb hover = canvas->grab().toImage().pixel(At(112, 100));
    // This point is about 32 from the second centre and further from the first, so no face is
    // under the pointer. The same pixel is read again, now without the highlight.
    MoveTo(140, 125);
    const QRgb away = canvas->grab().toImage().pixel(At(112, 100));
    EXPECT_GT(qRed(hover), qGreen(hover) + 40);
    EXPECT_LT(std::abs(qRed(away) - qGreen(away)), 20);

    End();
    EXPECT_TRUE(prefs().FilledView);
}

TEST_F(ShapeMaker, ASweepMergesAlongSharedEdgesAndTheEndIsOneUndoStepRoundTrippingTheDocument)
{
    PathShape* a = AddCircle(100, 100, 20);
    PathShape* b = AddCircle(120, 100, 15);
    const double circleA = SmArea(SmClipperPaths(a));
    const QByteArray before = DocumentBytes();
    const int steps = state.undoList->GetUndoCount();
    CutSetting* layer = GetCutSetting(0, false);
    // One use per circle. This is the baseline for the counts after the merge and after the undo.
    ASSERT_EQ(layer->useCount, 2);

    ShapeMakerTool* tool = Start({a, b});
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->Faces().size(), 3);
    ClipperLib::Paths crescent = SmClipperPaths(FaceAt(tool, 85, 100));
    ClipperLib::Paths lens = SmClipperPaths(FaceAt(tool, 112, 100));
    const double unionArea = SmClip(ClipperLib::ctUnion, crescent, lens);
    // Checks the reference itself: the first crescent and the lens together make up the whole
    // first circle.
    EXPECT_TRUE(SmNear(unionArea, circleA));

    // The path passes from the crescent into the lens over their common arc, which meets the
    // centre line at x = 105. The two become one kept face, and the second crescent remains as it
    // was.
    Sweep({{85, 100}, {100, 100}, {112, 100}});
    ASSERT_EQ(tool->Faces().size(), 2);
    ASSERT_EQ(KeptCount(tool), 1);
    PathShape* merged = nullptr;
    for (const ShapeMakerFace& f : tool->Faces())
        if (f.kept)
            merged = f.shape;
    ASSERT_NE(merged, nullptr);
    EXPECT_TRUE(state.document->ContainsShape(merged));
    EXPECT_TRUE(SmNear(SmArea(SmClipperPaths(merged)), unionArea)) << SmArea(SmClipperPaths(merged));
    EXPECT_TRUE(merged->IsClosed());

    End();
    // Only the merged shape is left; it replaced both sources in one step.
    ASSERT_EQ(DocumentShapes(), QVector<Shape*>{merged});
    // The second crescent was not kept, so it is gone from the document, and the new selection
    // holds the merged shape alone.
    EXPECT_EQ(host.selection.Shapes(), QVector<Shape*>{merged});
    EXPECT_EQ(state.undoList->GetUndoCount(), steps + 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Shape Maker");
    // Two sources gave up their use of the layer and one merged shape took it, hence 2 - 2 + 1.
    EXPECT_EQ(layer->useCount, 1);
    const QByteArray after = DocumentBytes();

    state.undoList->Undo();
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(layer->useCount, 2);
    // Compares pointers, so undo must put the original objects back, in their old order, and not
    // copies of them. They have to stay alive while they are out of the document.
    EXPECT_EQ(DocumentShapes(), (QVector<Shape*>{a, b}));
    // The selection after an undo must not refer to the merged shape, which has left the document.
    for (Shape* s : host.selection.Shapes())
        EXPECT_TRUE(state.document->ContainsShape(s));
    state.undoList->Redo();
    EXPECT_EQ(DocumentBytes(), after);
}

TEST_F(ShapeMaker, AClickKeepsOneFaceAClickOutsideChangesNothingAndFacesAcrossAGapStaySeparate)
{
    PathShape* a = AddCircle(100, 100, 20);
    PathShape* b = AddCircle(120, 100, 15);
    ShapeMakerTool* tool = Start({a, b});
    ASSERT_NE(tool, nullptr);

    // A click on the lens marks it as kept without merging it, so the number of faces stays at
    // three.
    Sweep({{112, 100}});
    EXPECT_EQ(tool->Faces().size(), 3);
    EXPECT_EQ(KeptCount(tool), 1);
    // The point lies outside both circles, so there is nothing to keep, and the lens keeps its
    // mark.
    Sweep({{145, 125}});
    EXPECT_EQ(tool->Faces().size(), 3);
    EXPECT_EQ(KeptCount(tool), 1);

    // Round the lens from one crescent to the other: the two touch only at
    // the crossings and share no edge.
    Sweep({{85, 100}, {100, 124}, {130, 100}});
    // Both crescents are now kept along with the lens from the first click. Still three faces
    // means that being swept together is not enough to merge; a shared edge is needed.
    EXPECT_EQ(tool->Faces().size(), 3);
    EXPECT_EQ(KeptCount(tool), 3);

    // A kept face is drawn in its own tint.
    MoveTo(140, 125);
    // The pointer has been parked outside the faces first, so the hover colour does not cover the
    // tint being read.
    const QRgb kept = canvas->grab().toImage().pixel(At(85, 100));
    EXPECT_GT(qBlue(kept), qRed(kept) + 10);

    End();
    // Three kept faces replace the two sources, each as a shape of its own.
    EXPECT_EQ(DocumentShapes().size(), 3);
    EXPECT_FALSE(state.document->ContainsShape(a));
}

TEST_F(ShapeMaker, AwkwardOutlinesGiveSoundFacesAndNothingKeptLeavesTheDocumentAsItWas)
{
    struct Case {
        const char* name;
        int faces;  // -1: any number
        // A function and not a ready list, because the shapes have to be created after the
        // document has been cleared for their case.
        std::function<QVector<Shape*>()> make;
    };
    // Outlines that merely touch or coincide are expected to give no faces. In the case of two
    // lines across a circle the lines reach from 80 to 120 and the circle from 88 to 112, so the
    // four quarters are faces and the line ends outside enclose nothing.
    const Case cases[] = {
        {"touching circles", 0, [this] { return QVector<Shape*>{AddCircle(100, 100, 20), AddCircle(140, 100, 20)}; }},
        {"coincident circles", 0, [this] { return QVector<Shape*>{AddCircle(100, 100, 20), AddCircle(100, 100, 20)}; }},
        {"coincident squares", 0,
         [this] {
             return QVector<Shape*>{AddPath({{80, 80}, {120, 80}, {120, 120}, {80, 120}}, true),
                                    AddPath({{80, 80}, {120, 80}, {120, 120}, {80, 120}}, true)};
         }},
        {"squares sharing an edge", 2,
         [this] {
             return QVector<Shape*>{AddPath({{80, 80}, {100, 80}, {100, 120}, {80, 120}}, true),
                                    AddPath({{100, 80}, {120, 80}, {120, 120}, {100, 120}}, true)};
         }},
        {"three pieces through one point", -1,
         [this] {
             return QVector<Shape*>{AddPath({{80, 100}, {120, 100}}), AddPath({{100, 80}, {100, 120}}),
                                    AddPath({{85, 85}, {115, 115}}), AddCircle(100, 100, 12)};
         }},
        {"two lines across a circle", 4,
         [this] {
             return QVector<Shape*>{AddPath({{80, 100}, {120, 100}}), AddPath({{100, 80}, {100, 120}}),
                                    AddCircle(100, 100, 12)};
         }},
        {"an open piece across a circle", 2,
         [this] { return QVector<Shape*>{AddCircle(100, 100, 15), AddPath({{75, 95}, {125, 103}})}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDocument();
        state.undoList->Clear();
        const QVector<Shape*> shapes = c.make();
        // Must be taken between making the shapes and starting the tool, since the tool takes its
        // sources out of the document.
        const QByteArray before = DocumentBytes();
        ShapeMakerTool* tool = Start(shapes);
        ASSERT_NE(tool, nullptr);
        if (c.faces >= 0) {
            EXPECT_EQ(tool->Faces().size(), c.faces);
        }
        ExpectSoundFaces(tool);
        // Clicks anywhere neither crash nor make broken faces.
        Sweep({{100, 100}});
        // Crosses the middle of most figures diagonally, over the points where several pieces
        // meet, so merging is tried there as well.
        Sweep({{92, 108}, {108, 92}});
        ExpectSoundFaces(tool);
        // Whether something was kept depends on the case, so it is read from the tool while the
        // tool still exists and decides which outcome is checked.
        const bool anyKept = KeptCount(tool) > 0;
        End();
        if (!anyKept) {
            EXPECT_EQ(DocumentBytes(), before);
            // Ending with nothing kept must not leave an empty step behind, besides leaving the
            // bytes unchanged.
            EXPECT_EQ(state.undoList->GetUndoCount(), 0);
        } else {
            EXPECT_EQ(state.undoList->GetUndoCount(), 1);
            state.undoList->Undo();
            // Here the document did change, and a single undo has to bring back the same bytes,
            // open outlines included.
            EXPECT_EQ(DocumentBytes(), before);
        }
    }
}

}  // namespace
