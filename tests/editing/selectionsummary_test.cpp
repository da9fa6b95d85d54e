// Which editing actions a small selection enables: a table of selections
// (kinds, locks, owner arrays, text on a path, crop pairs) against the
// actions they must and must not enable, with and without a tool that
// forbids edit commands.
#include <gtest/gtest.h>

#include <QMap>

#include <functional>
#include <memory>
#include <vector>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "editing/selectionsummary.h"

namespace summary_test {

// The single primitive runs from vertex 0 to vertex 1 and none leads back, so the path is open.
// The rows about closing, joining and mirroring rely on this through Pool::Open().
std::unique_ptr<PathShape> Line(float x0, float y0, float x1, float y1)
{
    auto p = std::make_unique<PathShape>();
    p->AddVertex(PathVertex::Line(x0, y0));
    p->AddVertex(PathVertex::Line(x1, y1));
    p->AddPrim(PathPrim::LineType, 0, 1);
    return p;
}

// A curve from (0,0) to (10,0) whose handles leave the chord by `bulge`.
std::unique_ptr<PathShape> Curve(float bulge)
{
    auto p = std::make_unique<PathShape>();
    PathVertex a = PathVertex::Line(0, 0);
    PathVertex b = PathVertex::Line(10, 0);
    // Both handles sit at height `bulge`, so the curve's height is 3t(1-t) * bulge and peaks
    // halfway along at three quarters of it: 0.225 for the 0.3 row, which must still count as a
    // line, and 2.25 for the 3.0 row, which must not.
    a.SetC0(Point2(3, bulge));
    b.SetC1(Point2(7, bulge));
    p->AddVertex(a);
    p->AddVertex(b);
    p->AddPrim(PathPrim::BezierType, 0, 1);
    return p;
}

// One shape made of two closed loops, each 10 by 10 with a gap of 10 between them. The weld rows
// need it: a single path with two loops must enable welding, while a single rectangle must not.
std::unique_ptr<PathShape> TwoSquares()
{
    auto p = std::make_unique<PathShape>();
    for (float ox : {0.0f, 20.0f}) {
        const int base = p->verts.Size();
        for (const Point2& q : {Point2(ox, 0), Point2(ox + 10, 0), Point2(ox + 10, 10), Point2(ox, 10)})
            p->AddVertex(PathVertex::Line(q));
        // Indices count through the whole path, hence `base`, and the modulo closes the loop: for
        // the second square base is 4 and the edges are 4-5, 5-6, 6-7 and 7-4.
        for (int i = 0; i < 4; ++i)
            p->AddPrim(PathPrim::LineType, base + i, base + (i + 1) % 4);
    }
    return p;
}

// Owns every shape a case builds.
struct Pool
{
    std::vector<std::unique_ptr<Shape>> shapes;
    std::vector<std::unique_ptr<CutSetting>> layers;
    // Takes the raw pointer before the move, because `s` is null afterwards. It stays good when
    // the vector grows, since the unique_ptrs move but the shapes do not. It is valid only as long
    // as the pool lives.
    template <class T> T* Keep(std::unique_ptr<T> s)
    {
        T* raw = s.get();
        shapes.push_back(std::move(s));
        return raw;
    }
    RectShape* Rect() { return Keep(std::make_unique<RectShape>(5.0f, 5.0f)); }
    PathShape* Open() { return Keep(Line(0, 0, 10, 10)); }
    BitmapShape* Bitmap() { return Keep(std::make_unique<BitmapShape>(5.0f, 5.0f)); }
    TextShape* Text() { return Keep(std::make_unique<TextShape>()); }
    GroupShape* GroupOf(int rects)
    {
        auto g = std::make_unique<GroupShape>();
        for (int i = 0; i < rects; ++i)
            g->AddChild(std::make_unique<RectShape>(2.0f, 2.0f), false);
        return Keep(std::move(g));
    }
    // Makes a new array at each call, so two calls give two different owners. The cases use it as
    // an arrayOwner and leave it out of the selection.
    ArrayShape* Array() { return Keep(std::make_unique<ArrayShape>()); }
};

// One row of the table. The lists are samples: an action in neither list is not checked while the
// tool allows edits, though the second pass still covers it when the tool forbids them.
struct Case
{
    const char* name;
    // Returns the selection in order, and the order counts: a straight line mirrors when it comes
    // last and not when it comes first.
    std::function<QVector<Shape*>(Pool&)> build;
    QStringList on;   // must be enabled (tool allows)
    QStringList off;  // must be disabled (tool allows)
};

QMap<QString, bool> States(const QVector<Shape*>& sel, bool tool)
{
    QMap<QString, bool> m;
    for (const auto& p : SelectionActionStates(ComputeSelectionSummary(sel), tool))
        m.insert(p.first, p.second);
    return m;
}


TEST(SelectionSummary, EnablingTableFollowsTheSelection)
{
    const std::vector<Case> cases = {
        {"empty", [](Pool&) { return QVector<Shape*>{}; }, {"actionFrame_Selection"},
         {"actionCopy", "actionDelete", "actionGroup", "actionLock_Selected_Shapes", "actionUnlock_Selected_Shapes",
          "actionMove_Laser_to_Selection_Center", "actionWeld_Shapes", "actionFlip_Horizontal", "actionOffset"}},
        {"two free shapes group", [](Pool& p) { return QVector<Shape*>{p.Rect(), p.Rect()}; },
         {"actionGroup", "actionUnion", "actionSubtract", "actionIntersection", "actionWeld_Shapes", "actionCut_Shapes",
          "actionAlign_Left", "actionCopy_Along_Path"},
         {"actionDistribute_Horizontal_Spaced", "actionUngroup", "actionMirror_Across_Line", "actionTrace_Image"}},
        {"free shape with array source does not group",
         [](Pool& p) {
             Shape* a = p.Rect();
             a->arrayOwner = p.Array();
             return QVector<Shape*>{a, p.Rect()};
         },
         {}, {"actionGroup"}},
        {"two sources of one array group",
         [](Pool& p) {
             ArrayShape* arr = p.Array();
             Shape* a = p.Rect();
             Shape* b = p.Rect();
             a->arrayOwner = arr;
             b->arrayOwner = arr;
             return QVector<Shape*>{a, b};
         },
         {"actionGroup"}, {}},
        {"sources of two arrays do not group",
         [](Pool& p) {
             Shape* a = p.Rect();
             Shape* b = p.Rect();
             // Two calls to Array() give two owners, so both shapes are owned but not by the same
             // array. That is the only change from the row above.
             a->arrayOwner = p.Array();
             b->arrayOwner = p.Array();
             return QVector<Shape*>{a, b};
         },
         {}, {"actionGroup"}},
        {"locked plus unlocked",
         [](Pool& p) {
             Shape* a = p.Rect();
             // With one shape of each kind, both locking and unlocking have something to act on,
             // and flipping stays on. The next row drops the unlocked shape, and flipping and
             // locking go off.
             a->locked = 1;
             return QVector<Shape*>{a, p.Rect()};
         },
         {"actionLock_Selected_Shapes", "actionUnlock_Selected_Shapes", "actionFlip_Horizontal"}, {"actionGroup"}},
        {"all locked cannot move",
         [](Pool& p) {
             Shape* a = p.Rect();
             a->locked = 1;
             return QVector<Shape*>{a};
         },
         {"actionCopy", "actionDelete", "actionUnlock_Selected_Shapes", "actionMove_Laser_to_Selection_Center"},
         {"actionFlip_Horizontal", "actionMove_to_Page_Center", "actionResize_Slots", "actionLock_Selected_Shapes",
          "actionBreak_apart"}},
        {"text on its path",
         [](Pool& p) {
             Shape* t = p.Text();
             Shape* path = p.Open();
             // The link is set by hand at both ends: the text says it uses another shape, and the
             // path says it is used and by which one. The next two rows leave these fields alone,
             // and there the path can be applied.
             t->usesOther = 1;
             path->usedByOther = 1;
             path->usedBy = t;
             return QVector<Shape*>{t, path};
         },
         {"actionFlip_Horizontal"}, {"actionGroup", "actionApply_Path_to_Text"}},
        {"text then free path applies", [](Pool& p) { return QVector<Shape*>{p.Text(), p.Open()}; },
         {"actionApply_Path_to_Text"}, {}},
        {"path then text applies", [](Pool& p) { return QVector<Shape*>{p.Open(), p.Text()}; },
         {"actionApply_Path_to_Text"}, {}},
        {"straight line last mirrors", [](Pool& p) { return QVector<Shape*>{p.Rect(), p.Open()}; },
         {"actionMirror_Across_Line"}, {"actionUnion", "actionWeld_Shapes"}},
        {"straight line first does not mirror", [](Pool& p) { return QVector<Shape*>{p.Open(), p.Rect()}; }, {},
         {"actionMirror_Across_Line"}},
        {"nearly straight curve last mirrors",
         [](Pool& p) { return QVector<Shape*>{p.Rect(), p.Keep(Curve(0.3f))}; }, {"actionMirror_Across_Line"}, {}},
        {"bent curve last does not mirror", [](Pool& p) { return QVector<Shape*>{p.Rect(), p.Keep(Curve(3.0f))}; },
         {}, {"actionMirror_Across_Line"}},
        {"open paths close and join", [](Pool& p) { return QVector<Shape*>{p.Open(), p.Open()}; },
         {"actionClose_Path", "actionAuto_Join_selected_shapes", "actionBreak_apart"}, {"actionUnion"}},
        {"one open path closes but does not join", [](Pool& p) { return QVector<Shape*>{p.Open(), p.Rect()}; },
         {"actionClose_Path"}, {"actionAuto_Join_selected_shapes"}},
        {"one bitmap", [](Pool& p) { return QVector<Shape*>{p.Bitmap()}; },
         {"actionTrace_Image", "actionAdjust_Image", "actionSave_Processed_Bitmap", "actionReplace_Image"},
         {"actionOffset", "actionResize_Slots", "actionConvert_to_Path", "actionBreak_apart"}},
        {"bitmap and free rectangle crop", [](Pool& p) { return QVector<Shape*>{p.Bitmap(), p.Rect()}; },
         {"actionApply_Crop_Path_to_Image", "actionCrop_Image", "actionOffset"},
         {"actionUnion", "actionTrace_Image", "actionAdjust_Image"}},
        {"bitmap with a crop already does not crop",
         [](Pool& p) {
             Shape* b = p.Bitmap();
             // Sets the flag alone, without a linked crop shape. That must be enough to refuse a
             // second crop, even though the same pair of kinds was accepted in the row before.
             b->usesOther = 1;
             return QVector<Shape*>{b, p.Rect()};
         },
         {}, {"actionApply_Crop_Path_to_Image"}},
        {"bitmap and open line do not crop", [](Pool& p) { return QVector<Shape*>{p.Bitmap(), p.Open()}; }, {},
         {"actionApply_Crop_Path_to_Image"}},
        {"group of closed shapes", [](Pool& p) { return QVector<Shape*>{p.GroupOf(2), p.Rect()}; },
         {"actionUngroup", "actionUnion"}, {"actionBreak_apart"}},
        {"one path of two loops welds", [](Pool& p) { return QVector<Shape*>{p.Keep(TwoSquares())}; },
         {"actionWeld_Shapes", "actionSelect_Contained_Shapes", "actionSelect_shapes_smaller_than_selected"},
         {"actionCut_Shapes"}},
        {"one rectangle does not weld", [](Pool& p) { return QVector<Shape*>{p.Rect()}; },
         {"actionSet_First_Target_Position", "actionConvert_to_Path"}, {"actionWeld_Shapes"}},
        {"three shapes distribute", [](Pool& p) { return QVector<Shape*>{p.Rect(), p.Rect(), p.Rect()}; },
         {"actionDistribute_Vertical_Centered"}, {"actionUnion", "actionSet_First_Target_Position"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pool per row keeps owners and flags from leaking into the next one. It is declared
        // before `sel`, whose pointers refer to it.
        Pool pool;
        const QVector<Shape*> sel = c.build(pool);
        const QMap<QString, bool> allowed = States(sel, true);
        for (const QString& n : c.on) {
            ASSERT_TRUE(allowed.contains(n)) << n.toStdString();
            EXPECT_TRUE(allowed.value(n)) << n.toStdString();
        }
        for (const QString& n : c.off) {
            // QMap::value() gives false for a missing key, so without this check a misspelt name
            // in the `off` list would pass. A missing name ends the whole test; a wrong state is
            // recorded and the loop goes on.
            ASSERT_TRUE(allowed.contains(n)) << n.toStdString();
            EXPECT_FALSE(allowed.value(n)) << n.toStdString();
        }
        // A tool that forbids edit commands leaves only the rules that do
        // not consult it.
        const QMap<QString, bool> busy = States(sel, false);
        static const QStringList untouched = {"actionCopy", "actionLock_Selected_Shapes",
                                              "actionUnlock_Selected_Shapes", "actionFrame_Selection",
                                              "actionMove_Laser_to_Selection_Center"};
        for (auto it = busy.begin(); it != busy.end(); ++it) {
            // These must equal the first pass, not simply be true: with an empty selection
            // actionCopy is off both times and actionFrame_Selection on both times.
            if (untouched.contains(it.key()) || it.key().startsWith(QLatin1String("actionMove_Laser_to_")))
                EXPECT_EQ(it.value(), allowed.value(it.key())) << it.key().toStdString();
            else
                EXPECT_FALSE(it.value()) << it.key().toStdString();
        }
    }
}

TEST(SelectionSummary, SplitByOwner)
{
    Pool p;
    ArrayShape* a1 = p.Array();
    ArrayShape* a2 = p.Array();
    Shape* owned1 = p.Rect();
    Shape* owned2 = p.Rect();
    Shape* other = p.Rect();
    Shape* free = p.Rect();
    owned1->arrayOwner = a1;
    owned2->arrayOwner = a1;
    other->arrayOwner = a2;

    OwnerSplit all = SplitByOwner({owned1, owned2});
    EXPECT_TRUE(all.allOwned && all.anyOwned && !all.mixed);
    EXPECT_EQ(all.owner, a1);
    EXPECT_EQ(all.shapes, (QVector<Shape*>{owned1, owned2}));

    OwnerSplit mixed = SplitByOwner({free, owned1});
    EXPECT_TRUE(mixed.mixed && mixed.anyOwned && !mixed.allOwned);
    EXPECT_EQ(mixed.shapes, QVector<Shape*>{free});

    OwnerSplit two = SplitByOwner({owned1, free, other});
    // With two different owners all flags stay false, though two of the shapes are owned. So a
    // false anyOwned does not prove that nothing in the selection has an owner.
    EXPECT_FALSE(two.anyOwned || two.mixed || two.allOwned);
    EXPECT_TRUE(two.shapes.isEmpty());

    OwnerSplit none = SplitByOwner({free});
    EXPECT_FALSE(none.anyOwned || none.allOwned);
    // The list is empty although a shape was passed in, so an empty `shapes` must not be read as
    // an empty selection.
    EXPECT_TRUE(none.shapes.isEmpty());
}

TEST(SelectionSummary, ImageCropQueries)
{
    Pool p;
    Shape* bitmap = p.Bitmap();
    Shape* crop = p.Rect();
    EXPECT_FALSE(InvolvesImageCrop({bitmap}));
    EXPECT_FALSE(InvolvesImageCrop({bitmap, crop}));
    bitmap->usesOther = 1;
    crop->usedByOther = 1;
    crop->usedBy = bitmap;
    EXPECT_TRUE(InvolvesImageCrop({bitmap}));
    EXPECT_TRUE(InvolvesImageCrop({crop}));
    EXPECT_TRUE(InvolvesImageCrop({crop, bitmap}));
    // One unlinked shape is enough to turn the answer to false, even beside a shape that passes by
    // itself.
    EXPECT_FALSE(InvolvesImageCrop({crop, p.Rect()}));

    // An empty group has every outline closed but no closed descendant.
    GroupShape* empty = p.GroupOf(0);
    EXPECT_TRUE(AllOutlinesClosed(empty));
    EXPECT_FALSE(HasClosedDescendant(empty));
    EXPECT_TRUE(HasClosedDescendant(p.GroupOf(1)));
    // The empty group passes AllOutlinesClosed but has no outline to crop with, so that query
    // alone cannot decide whether a crop is possible.
    EXPECT_FALSE(CanApplyCropToImage({p.Bitmap(), empty}));
    EXPECT_TRUE(CanApplyCropToImage({p.GroupOf(1), p.Bitmap()}));
}

} // namespace summary_test
