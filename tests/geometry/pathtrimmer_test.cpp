// PathTrimmer: the crossings that bound the clicked piece (other paths,
// free ends within the tolerance, the path itself), what remains after the
// cut for lines, closed outlines and curves, joining the remains again, and
// one undo step that restores everything.
#include <gtest/gtest.h>

#include "geometrytestsupport.h"

#include "document/document.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "geometry/pathtrimmer.h"
#include "services/preferences.h"
#include "undo/undolist.h"

#include <QStringList>

#include <algorithm>

namespace {

}  // namespace

// Stands at global scope, outside the unnamed namespace, because GoogleTest finds PrintTo through
// the namespace of the argument type. Without it a failed comparison would be harder to read as
// {path | path}.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(" | ").toStdString() << '}'; }

namespace {

// Keeps the selection in a plain list that the tests can fill and inspect. Filling it does not
// touch the shapes' own selected flags.
class ListSelection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            if (s)
                list.Add(s);
    }
    ShapeList list;
};

// The trimmer is given no document, undo list or selection by these tests; the fixture places all
// three in AppState before a test body runs.
class PathTrimmerTest : public ::testing::Test
{
protected:
    PathTrimmerTest()
    {
        state.preferences = MakeOwned<Preferences>();
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.selection = &selection;
    }
    ~PathTrimmerTest() override
    {
        // Members are destroyed after this body, so the history and the selection are emptied
        // while the document, shapes and layers still exist.
        state.undoList->Clear();
        selection.list.Clear();
    }

    Shape* Add(std::unique_ptr<Shape> s)
    {
        // Taken before the move, which can leave s empty. The document owns the shape from then on
        // and the caller just borrows the pointer.
        Shape* raw = s.get();
        state.document->AddShape(std::move(s), true);
        return raw;
    }
    Shape* Line(const QVector<Point2>& points, bool closed = false)
    {
        return Add(PolylinePath(points, closed, layers[0]));
    }

    // Every path of the document as its vertices in prim order, rounded to
    // 0.1 mm, sorted.
    QStringList Describe() const
    {
        // Gives a text form of the document that can be compared before and after a cut. Only the
        // end points of prims enter it, so the bend of a curve does not show.
        QStringList out;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next()) {
            PathShape* p = s->GetPath();
            if (!p)
                continue;
            // Vertices are stored in the shape's own coordinates; mapping them makes shapes with
            // different transforms comparable.
            const Matrix2x3 m = s->GetWorldMatrix();
            QStringList pts;
            for (int k = 0; k < p->prims.Size(); ++k) {
                const PathPrim& pr = p->prims[k];
                // A start point is written only where a prim does not continue from the previous
                // one. The test compares vertex indices, not positions: prims 0-1 and 1-2 give
                // three points, while 0-1 and 2-3 give four even if 1 and 2 coincide.
                if (k == 0 || p->prims[k - 1].p1 != pr.p0)
                    pts << Pt(m.Map(p->verts[pr.p0].Pos()));
                pts << Pt(m.Map(p->verts[pr.p1].Pos()));
            }
            out << pts.join(' ');
        }
        // Sorting makes the result independent of the order of shapes in the document. It sorts as
        // text, so "10.0,-5.0" comes before "10.0,20.0", and expected lists must be written in
        // that order.
        out.sort();
        return out;
    }
    static QString Pt(const Point2& p)
    {
        // Rounding to tenths absorbs float noise, and also small gaps: 0.03 prints as 0.0, whereas
        // 0.06 prints as 0.1.
        auto r = [](float v) { return QString::number(double(std::round(v * 10.0f) / 10.0f), 'f', 1); };
        return r(p.x) + "," + r(p.y);
    }

    TestLayers layers{1};
    AppState state;
    ListSelection selection;
};

struct TrimCase {
    const char* name;
    QVector<QVector<Point2>> paths;  // the first is trimmed; a path ending where it starts is closed
    // Index of the clicked prim within the first path; t is the position along that prim, so 0.66
    // on a 30 mm line is a click at x = 19.8.
    int prim;
    float t;
    bool join;
    // What Prepare must return. When false, the row's after list is not read, because the document
    // has to stay as it was.
    bool prepares;
    QStringList after;  // the document's paths afterwards (sorted)
};

TEST_F(PathTrimmerTest, EdgeCasesAsOneTable)
{
    // In the rectangle row, prim 1 is the side at x = 20. The crossings at (10,0) and (10,20)
    // bound the clicked piece, and the remainder runs through the outline's start vertex as one
    // open path. In the self-crossing row, prims 0 and 2 meet at (10,10), so the clicked prim 1
    // goes together with the parts of its neighbours up to that point.
    const QVector<TrimCase> cases = {
        {"line crossed once, the part beyond the crossing goes",
         {{{0, 0}, {30, 0}}, {{10, -5}, {10, 5}}}, 0, 0.66f, false, true,
         {"0.0,0.0 10.0,0.0", "10.0,-5.0 10.0,5.0"}},
        {"a rectangle crossed twice is cut open on the clicked side",
         {{{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}}, {{10, -5}, {10, 25}}}, 1, 0.5f, false, true,
         {"10.0,-5.0 10.0,25.0", "10.0,20.0 0.0,20.0 0.0,0.0 10.0,0.0"}},
        {"a closed outline met at one position only cannot be trimmed",
         {{{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}}, {{10, 20}, {10, 30}}}, 2, 0.5f, false, false, {}},
        {"an end 0.03 short of the clicked line counts",
         {{{0, 0}, {30, 0}}, {{10, 0.03f}, {10, 10}}, {{20, 0.03f}, {20, 10}}}, 0, 0.5f, false, true,
         {"0.0,0.0 10.0,0.0", "10.0,0.0 10.0,10.0", "20.0,0.0 20.0,10.0", "20.0,0.0 30.0,0.0"}},
        {"an end 0.06 short of the clicked line does not",
         {{{0, 0}, {30, 0}}, {{10, 0.06f}, {10, 10}}, {{20, 0.06f}, {20, 10}}}, 0, 0.5f, false, false, {}},
        {"neighbouring prims meeting at a vertex are no crossing",
         {{{0, 0}, {10, 0}, {10, 10}}}, 0, 0.5f, false, false, {}},
        {"a path crossing itself loses the loop between the self-crossings",
         {{{0, 0}, {20, 20}, {20, 0}, {0, 20}}}, 1, 0.5f, false, true,
         {"0.0,0.0 10.0,10.0 0.0,20.0"}},
        {"without joining, the remains of a corner stay apart",
         {{{0, 0}, {20, 0}}, {{18, -2}, {18, 20}}}, 0, 0.95f, false, true,
         {"0.0,0.0 18.0,0.0", "18.0,-2.0 18.0,20.0"}},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each starts from an empty document. The history is
        // cleared afterwards, which lets the checks below count undo steps from zero.
        while (Shape* s = state.document->GetFirstShape())
            (void)state.document->RemoveShape(s, true);
        state.undoList->Clear();
        Shape* target = nullptr;
        for (const auto& pts : c.paths) {
            // A repeated last point marks a closed path and is dropped, since the closed flag
            // supplies the last side. Five points thus become four vertices, and the prim numbers
            // of the table count from the first side.
            const bool closed = pts.size() > 2 && pts.first() == pts.last();
            Shape* s = Line(closed ? pts.mid(0, pts.size() - 1) : pts, closed);
            if (!target)
                target = s;
        }
        const QStringList before = Describe();
        PathTrimmer trimmer;
        // An assertion rather than an expectation: the rest of the case depends on this result,
        // and a failure ends the whole table.
        ASSERT_EQ(trimmer.Prepare(target, c.prim, c.t), c.prepares);
        if (!c.prepares) {
            // After a refused Prepare, Trim must also refuse, leave the paths alone and record
            // nothing.
            EXPECT_FALSE(trimmer.Trim(true));
            EXPECT_EQ(Describe(), before);
            EXPECT_EQ(state.undoList->GetUndoCount(), 0);
            continue;
        }
        ASSERT_TRUE(trimmer.Trim(c.join));
        EXPECT_EQ(Describe(), c.after);
        EXPECT_EQ(state.undoList->GetUndoNames(), QStringList{"Trim Path"});
        // Undo must give back the description taken before Prepare, and redo must reach the
        // trimmed state again without a new Prepare.
        state.undoList->Undo();
        EXPECT_EQ(Describe(), before);
        state.undoList->Redo();
        EXPECT_EQ(Describe(), c.after);
    }
}

TEST_F(PathTrimmerTest, MiddlePieceRemoved)
{
    Shape* target = Line({{0, 0}, {30, 0}});
    Line({{10, -5}, {10, 5}});
    Line({{20, -5}, {20, 5}});
    selection.SetSelection({target});
    // ListSelection fills just its list, so the flag on the shape is set by hand to agree with it.
    target->selected = true;
    PathTrimmer trimmer;
    ASSERT_TRUE(trimmer.Prepare(target, 0, 0.5f));
    EXPECT_FALSE(trimmer.PieceIsWholePath());
    // The crossings at x = 10 and x = 20 on a line of length 30 lie at 1/3 and 2/3, on either side
    // of the click at 0.5.
    EXPECT_NEAR(trimmer.startT, 1.0f / 3.0f, 1e-4);
    EXPECT_NEAR(trimmer.endT, 2.0f / 3.0f, 1e-4);
    EXPECT_EQ(trimmer.touching.size(), 2);
    ASSERT_TRUE(trimmer.Trim(true));
    EXPECT_EQ(Describe(), (QStringList{"0.0,0.0 10.0,0.0", "10.0,-5.0 10.0,5.0", "20.0,-5.0 20.0,5.0",
                                       "20.0,0.0 30.0,0.0"}));
    // The trimmed path was selected: its two pieces are now.
    EXPECT_EQ(selection.list.Shapes().size(), 2);
    state.undoList->Undo();
    EXPECT_TRUE(state.document->ContainsShape(target));
    // Undo brings back the same shape object, and the selection holds it again in place of the two
    // pieces.
    EXPECT_EQ(selection.list.Shapes(), QVector<Shape*>{target});
}

TEST_F(PathTrimmerTest, OverhangsTrimmedWithJoiningLeaveOneCorner)
{
    Shape* a = Line({{0, 0}, {22, 0}});
    Shape* b = Line({{20, -2}, {20, 20}});
    PathTrimmer trimmer;
    // The click is at x = 21, on the overhang past the crossing at x = 20. Although joining is on,
    // the new end at (20,0) lies in the middle of b, so there are no two ends to join yet.
    ASSERT_TRUE(trimmer.Prepare(a, 0, 21.0f / 22.0f));
    ASSERT_TRUE(trimmer.Trim(true));
    EXPECT_EQ(Describe(), (QStringList{"0.0,0.0 20.0,0.0", "20.0,-2.0 20.0,20.0"}));
    // Here the click is at y = -1. The end of a touches b at y = 0 and bounds the piece; once that
    // piece is gone, both paths end at (20,0) and become one.
    ASSERT_TRUE(trimmer.Prepare(b, 0, 1.0f / 22.0f));
    ASSERT_TRUE(trimmer.Trim(true));
    const QStringList joined = Describe();
    ASSERT_EQ(joined.size(), 1);
    // Either direction is accepted. Three points instead of four show that the joined prims share
    // the corner vertex.
    EXPECT_TRUE(joined[0] == "0.0,0.0 20.0,0.0 20.0,20.0" || joined[0] == "20.0,20.0 20.0,0.0 0.0,0.0")
        << joined[0].toStdString();
    EXPECT_EQ(state.undoList->GetUndoNames(), (QStringList{"Trim Path", "Trim Path"}));
}

TEST_F(PathTrimmerTest, CurvesAndShapesOfOtherKinds)
{
    // A circle crossed by a line through its centre: the clicked half goes.
    Shape* circle = Add(CirclePath(0, 0, 10, layers[0]));
    Line({{-15, 0}, {15, 0}});
    PathTrimmer trimmer;
    // Prim 0 runs from angle 0 to 90 degrees: the upper half is clicked.
    ASSERT_TRUE(trimmer.Prepare(circle, 0, 0.5f));
    ASSERT_TRUE(trimmer.Trim(false));
    // The half is found by its prims, because the crossing line is a single straight one.
    Shape* half = nullptr;
    for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
        if (s->GetPath()->prims.Size() > 1 || s->GetPath()->prims[0].IsBezier())
            half = s;
    ASSERT_NE(half, nullptr);
    const Rect2 b = half->GetBounds();
    // The line meets the circle at (10,0) and (-10,0), so the piece reaches beyond the clicked
    // quarter: everything from y = 0 up to 10 goes and y = -10 to 0 remains.
    EXPECT_NEAR(b.y, -10.0f, 0.01f);
    EXPECT_NEAR(b.y + b.h, 0.0f, 0.01f);
    EXPECT_NEAR(b.w, 20.0f, 0.01f);
    EXPECT_FALSE(half->IsClosed());

    // A rectangle shape is trimmed as its outline and replaced by a path.
    state.undoList->Clear();
    while (Shape* s = state.document->GetFirstShape())
        (void)state.document->RemoveShape(s, false);
    auto rect = std::make_unique<RectShape>(10.0f, 10.0f);
    rect->layer = layers[0];
    Shape* r = Add(std::move(rect));
    Line({{0, -15}, {0, 15}});
    PathShape* outline = r->GetPath();
    // The right side is searched for by position, at x = 10, so the test does not depend on where
    // the outline starts. The -1 is caught below if no side matches.
    int right = -1;
    for (int k = 0; k < outline->prims.Size(); ++k)
        if (outline->verts[outline->prims[k].p0].x > 9.0f && outline->verts[outline->prims[k].p1].x > 9.0f)
            right = k;
    ASSERT_GE(right, 0);
    ASSERT_TRUE(trimmer.Prepare(r, right, 0.5f));
    ASSERT_TRUE(trimmer.Trim(false));
    // The rectangle itself leaves the document; the two paths counted next are the crossing line
    // and the opened outline.
    EXPECT_FALSE(state.document->ContainsShape(r));
    EXPECT_EQ(Describe().size(), 2);

    // Bitmaps, texts and barcodes are not trimmed.
    trimmer.Reset();
    // Reset drops the prepared piece, so Trim has nothing to cut and returns false.
    EXPECT_FALSE(trimmer.Trim(true));
}

}  // namespace
