// The taper warp dialog: the correction factor from the object's diameters,
// length and the design's extent; the warp shown in the document replaces
// the previous one; taking it back restores the shapes and the selection;
// pictures are warped with the shapes.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "machine/taperwarpdialog.h"
#include "services/preferences.h"
#include "undo/undogroup.h"
#include "undo/undolist.h"

namespace {

// A selection service that is nothing but a list, so a test can read what the dialog selected
// straight from the list member.
class ListSelection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        // The list is emptied first, so a call replaces the selection, and an empty vector leaves
        // nothing selected.
        list.Clear();
        for (Shape* s : shapes)
            list.Add(s);
    }
    ShapeList list;
};

class TaperWarpTest : public ::testing::Test
{
protected:
    TaperWarpTest()
    {
        // The dialogs under test are handed no document or selection; they work on the services
        // placed in this state, so all of them must be set before a dialog is built. The selection
        // is a plain pointer to the fixture's own member.
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        state.selection = &selection;
    }
    // Members are destroyed in reverse order, so selection goes before state. Clearing the pointer
    // here keeps state from holding the address of a destroyed object while it is torn down.
    ~TaperWarpTest() override { state.selection = nullptr; }

    RectShape* AddRect(float x, float y, float w, float h)
    {
        // The rectangle is built from half sizes around its own origin and then moved by its
        // centre, so x and y name the corner with the smaller coordinates. AddRect(0, 0, 100, 150)
        // gets halves 50 and 75, moves to (50, 75) and covers 0 to 100 by 0 to 150.
        auto rect = std::make_unique<RectShape>(w / 2.0f, h / 2.0f);
        rect->Translate(Point2(x + w / 2.0f, y + h / 2.0f));
        // The plain pointer has to be read before the move, which leaves rect empty. The document
        // owns the shape from then on.
        RectShape* raw = rect.get();
        state.document->AddShape(std::move(rect), false);
        return raw;
    }

    int TopLevelCount() const
    {
        // Follows the sibling links from the first shape, so the members of a group would not be
        // counted.
        int n = 0;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            ++n;
        return n;
    }

    template <class W>
    static W* Child(TaperWarpDialog& dialog, const char* name)
    {
        W* w = dialog.findChild<W*>(QString::fromLatin1(name));
        // An ASSERT cannot be used in a function that returns a value, so a missing widget is
        // reported by name and null is returned.
        EXPECT_TRUE(w) << name;
        return w;
    }

    AppState state;
    ListSelection selection;
};

TEST_F(TaperWarpTest, CorrectionFactorFollowsTheDiametersAndTheDesignsShareOfTheLength)
{
    struct Case {
        double top, bottom, length;
        float height;
        double factor;
        const char* label;
    };
    // The expected factor is 1 + (top / bottom - 1) * height / length. For 100 over 90 the full
    // length gives 1.11111, and a design of 75 on a length of 150 gets half of the excess,
    // 1.05556. Equal diameters give exactly 1.
    const Case cases[] = {
        {100, 90, 150, 150, 1.11111, "Correction: 111.111"},
        {100, 90, 150, 75, 1.05556, "Correction: 105.556"},
        {90, 90, 150, 150, 1.0, "Correction: 100"},
    };
    for (const Case& c : cases) {
        RectShape* r = AddRect(0, 0, 100, c.height);
        TaperWarpDialog dialog;
        // Rectangles of earlier cases are back in the document by now, but only the shapes passed
        // here count for the extent: the second case expects the factor for 75 although the one of
        // 150 is still there.
        dialog.SetShapes({r});
        Child<QDoubleSpinBox>(dialog, "sbTopDiam")->setValue(c.top);
        Child<QDoubleSpinBox>(dialog, "sbBotDiam")->setValue(c.bottom);
        Child<QDoubleSpinBox>(dialog, "sbLength")->setValue(c.length);
        EXPECT_NEAR(dialog.CorrectionFactor(), c.factor, 1e-5) << c.height;
        dialog.UpdateWarp();
        EXPECT_EQ(Child<QLabel>(dialog, "lblCorrection")->text(), c.label);
        // Taking the group hands the finished warp to the test, which undoes it so that the next
        // case starts without a warped copy.
        std::unique_ptr<UndoGroup> warp = dialog.TakePendingGroup();
        ASSERT_TRUE(warp);
        warp->Undo();
    }
}

TEST_F(TaperWarpTest, TheWarpReplacesTheShapesAndTakingItBackRestoresThem)
{
    RectShape* r = AddRect(0, 0, 100, 150);
    selection.SetSelection({r});
    // Filled by one dialog and read by the next, so it must outlive both of them.
    TaperWarpDialog::Values last;
    {
        TaperWarpDialog dialog(nullptr, &last);
        dialog.SetShapes({r});
        dialog.UpdateWarp();
        // Top orientation: the end at the smaller Y widens about its middle
        // by the factor 1.11111 (100 mm becomes 111.1 mm).
        EXPECT_FALSE(state.document->ContainsShape(r));
        ASSERT_EQ(TopLevelCount(), 1);
        Shape* copy = state.document->GetFirstShape();
        EXPECT_EQ(selection.list.Shapes(), QVector<Shape*>{copy});
        // The untouched defaults already give the factor 1.11111. The middle stays at x 50, so
        // half of 111.111 puts the left edge at -5.5556, while the height keeps its 150.
        const Rect2 b = copy->GetBounds();
        EXPECT_NEAR(b.x, 50.0 - 55.5556, 0.01);
        EXPECT_NEAR(b.w, 111.111, 0.01);
        EXPECT_NEAR(b.h, 150.0, 0.01);

        // A second change leaves one warped set, not two.
        Child<QDoubleSpinBox>(dialog, "sbBotDiam")->setValue(80.0);
        // No UpdateWarp call follows: changing the widgets is enough to bring the new values into
        // last.
        Child<QComboBox>(dialog, "cbOrientation")->setCurrentIndex(1);
        EXPECT_EQ(TopLevelCount(), 1);
        EXPECT_EQ(last.bottomDiameter, 80.0);
        EXPECT_EQ(last.orientation, 1);

        std::unique_ptr<UndoGroup> warp = dialog.TakePendingGroup();
        ASSERT_TRUE(warp);
        EXPECT_EQ(warp->GetName(), "Warp shapes");
        // One undo goes back to the original rectangle although the warp was changed in between.
        // The checks run after the block, so closing the dialog must not alter the document again.
        warp->Undo();
    }
    EXPECT_TRUE(state.document->ContainsShape(r));
    EXPECT_EQ(TopLevelCount(), 1);
    EXPECT_EQ(selection.list.Shapes(), QVector<Shape*>{r});

    // The next dialog starts with the values left by the last one.
    TaperWarpDialog next(nullptr, &last);
    EXPECT_EQ(Child<QDoubleSpinBox>(next, "sbBotDiam")->value(), 80.0);
    EXPECT_EQ(Child<QComboBox>(next, "cbOrientation")->currentIndex(), 1);
}

TEST_F(TaperWarpTest, PicturesAreWarpedWithTheShapesAndComeBackOnUndo)
{
    RectShape* r = AddRect(0, 0, 50, 50);
    QImage picture(40, 40, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled, here with opaque black.
    picture.fill(0xff000000u);
    auto bitmap = std::make_unique<BitmapShape>(10.0f, 10.0f);
    ASSERT_TRUE(bitmap->SetImage(picture, false, true, false));
    bitmap->SetTransform(Matrix2x3::FromTranslation(Point2(25, 25)));
    BitmapShape* b = bitmap.get();
    state.document->AddShape(std::move(bitmap), false);
    TaperWarpDialog dialog;
    dialog.SetShapes({r, b});
    Child<QDoubleSpinBox>(dialog, "sbBotDiam")->setValue(80.0);
    dialog.UpdateWarp();
    EXPECT_FALSE(state.document->ContainsShape(r));
    EXPECT_FALSE(state.document->ContainsShape(b));
    ASSERT_EQ(TopLevelCount(), 2);
    // The copies are looked up by type, so the test does not depend on their order in the
    // document.
    BitmapShape* warped = nullptr;
    for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
        if (s->GetType() == ShapeType::Bitmap)
            warped = static_cast<BitmapShape*>(s);
    ASSERT_TRUE(warped) << "the picture is warped, not refused";
    EXPECT_FALSE(warped->sourceImage.isNull());
    EXPECT_TRUE(Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(Child<QLabel>(dialog, "lblCorrection")->text().startsWith("Correction:"));
    std::unique_ptr<UndoGroup> warp = dialog.TakePendingGroup();
    ASSERT_TRUE(warp);
    // Shape and picture share one group, so a single undo returns both originals.
    warp->Undo();
    EXPECT_TRUE(state.document->ContainsShape(r));
    EXPECT_TRUE(state.document->ContainsShape(b));
    EXPECT_EQ(TopLevelCount(), 2);
}

TEST_F(TaperWarpTest, LockedShapesStayAsTheyAreAndGetNoCopy)
{
    RectShape* locked = AddRect(0, 0, 50, 50);
    locked->locked = true;
    RectShape* free = AddRect(100, 0, 50, 50);
    TaperWarpDialog dialog;
    dialog.SetShapes({locked, free});
    dialog.UpdateWarp();
    EXPECT_TRUE(state.document->ContainsShape(locked));
    EXPECT_FALSE(state.document->ContainsShape(free));
    // Two shapes before and two after: the free one is swapped for its copy, and the locked one is
    // the same object as before.
    EXPECT_EQ(TopLevelCount(), 2);  // the locked shape and one warped copy
    dialog.TakePendingGroup()->Undo();
    EXPECT_EQ(TopLevelCount(), 2);
    EXPECT_TRUE(state.document->ContainsShape(free));
}

} // namespace
